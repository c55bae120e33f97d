#pragma once
// ZIP archives picked for import (stem archives and voice corpora), read through libzip: the
// directory is read once when the archive opens; an entry is decoded only when it is read, and
// nothing decoded is kept, so reading stems one after another holds one at a time. Entry names
// are only matched, never used as paths.
//
// An archive is opened from a file (read through the file as entries are needed, here) or from
// bytes in memory (zip_tracks_memory). Reads may come from any thread, one at a time.
#include <QCoroTask>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace ondrel::app {

// Not a ZIP archive, a damaged entry, or an entry past the size limit.
struct ZipError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The most an entry may inflate to, counted while inflating (so a false size in the directory
// does not matter): a larger entry fails its read instead of exhausting memory.
inline constexpr std::uint64_t zipEntryLimit = std::uint64_t{1} << 30;

struct ZipEntry {
    std::string name;        // the full name inside the archive, "/" between folders
    bool file = true;        // a regular file (not a folder, not a link)
    std::uint64_t size = 0;  // the uncompressed size the directory gives
};

class ZipArchive {
  public:
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // In archive order.
    const std::vector<ZipEntry>& entries() const { return entries_; }
    // The index of the entry with exactly this name.
    std::optional<std::size_t> find(std::string_view name) const;
    // The entry's bytes, decoded now. Throws ZipError for a damaged entry or one that inflates past
    // limit. Blocks: call it off the UI thread.
    std::vector<std::uint8_t> read(std::size_t index, std::uint64_t limit = zipEntryLimit) const;

  private:
    friend std::shared_ptr<ZipArchive> openZipFile(const QString& path);
    friend std::shared_ptr<ZipArchive> openZipBytes(std::vector<std::uint8_t> bytes);
    ZipArchive(::zip* archive, std::vector<std::uint8_t> bytes);

    std::vector<std::uint8_t> bytes_;  // an archive read from memory; before archive_, which uses it
    ::zip* archive_ = nullptr;
    std::vector<ZipEntry> entries_;
    mutable std::mutex reading_;  // libzip's archive serves one reader at a time
};

// The archive in the file, read through the file as entries are needed. Throws ZipError when the
// file cannot be opened or is not a ZIP archive. Blocks: call it off the UI thread.
std::shared_ptr<ZipArchive> openZipFile(const QString& path);

// The entry's bytes, read on a worker thread; completes on the caller's thread. Throws ZipError.
QCoro::Task<std::vector<std::uint8_t>> loadEntry(std::shared_ptr<ZipArchive> archive, std::size_t index);

}  // namespace ondrel::app
