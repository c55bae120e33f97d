#pragma once
// Asset ids: the 64-bit FNV-1a hash of an asset's text (its UTF-8 bytes, after JSON escapes are
// decoded), written as 16 lower-case hexadecimal digits with leading zeros kept. The app computes
// the same function, so both sides name an asset without exchanging its id. Ids are compared byte
// for byte: nothing upper-cases, trims or pads one.
#include <cstdint>
#include <string>
#include <string_view>

namespace ondrel::protocol {

// The raw 64-bit FNV-1a hash (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
std::uint64_t fnv1a64(std::string_view text);

// The asset id of a text; any text, the empty one included, has one. Pure; any thread.
std::string asset_id(std::string_view text);

}  // namespace ondrel::protocol
