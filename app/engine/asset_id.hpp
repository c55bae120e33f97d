#pragma once
// The id under which the engine keeps an asset (a capture, circuit, schematic or WAV text): the
// 64-bit FNV-1a hash of the text's UTF-8 bytes as 16 lower-case hexadecimal digits. The engine
// host computes the same id, so the app can name an asset before (or without) sending it.
#include <string>
#include <string_view>

namespace ondrel::app {

// utf8 is the asset text's UTF-8 encoding. Pure; never fails.
std::string assetIdOf(std::string_view utf8);

}  // namespace ondrel::app
