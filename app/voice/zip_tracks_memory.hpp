#pragma once
// Archives decoded from bytes in memory: a picked file that comes without a path.
#include "app/voice/zip_tracks_io.hpp"

#include <cstdint>
#include <memory>
#include <vector>

namespace ondrel::app {

// The archive in the bytes, which it keeps for as long as it lives. Throws ZipError when they are
// not a ZIP archive.
std::shared_ptr<ZipArchive> openZipBytes(std::vector<std::uint8_t> bytes);

}  // namespace ondrel::app
