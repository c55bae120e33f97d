#pragma once
// Reading a file whole when what it holds came from outside the app: a file of the store (a
// hand-edited or hostile preset, the session, a data record), a preset file or a sound offered for
// import, the kept lessons catalogue. Each kind has a largest size far above any real file of it;
// a file beyond it is refused before anything of it is read, so that no file can make the app
// spend seconds parsing it or hold hundreds of megabytes for the rest of the run.
#include "app/rig/store_failures.hpp"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ondrel::app {

// A preset, the session, a preset file offered for import: the assets a rig keeps (captures,
// impulse responses, circuits) come to a few megabytes at most.
inline constexpr std::uint64_t presetFileLargest = 32ull << 20;
// A data record: the downloaded captures' record holds the text of every capture downloaded.
inline constexpr std::uint64_t recordFileLargest = 128ull << 20;
// The lessons catalogue as kept from the server.
inline constexpr std::uint64_t catalogueFileLargest = 32ull << 20;

// A file larger than the most the app reads of its kind; what() is the English.
struct FileTooLarge : FileSystemError {
    FileTooLarge(std::string path, std::uint64_t largest);
    std::uint64_t largest;
};

// The file's bytes, read whole when it holds at most `largest` bytes. Throws FileTooLarge for a
// larger file (one that grows past it while read included), SystemFileError when it cannot be
// opened or read.
std::string readBounded(const QString& path, std::uint64_t largest);
QByteArray readBoundedBytes(const QString& path, std::uint64_t largest);
std::vector<std::uint8_t> readBoundedSound(const std::filesystem::path& path, std::uint64_t largest);
std::vector<std::uint8_t> readBoundedSound(const QString& path, std::uint64_t largest);

// The size told in a refusal: whole megabytes (2^20 bytes), as a user reads them.
std::uint64_t megabytesOf(std::uint64_t bytes);

}  // namespace ondrel::app
