/*
 * Reads ZIP archives through libzip, turning the failures it meets into ZipError. Opening one
 * lists its directory once, and a position in that list is also libzip's own entry index, so what
 * find returns can go straight to read. A read inflates one entry piece by piece under the
 * archive's mutex and counts the bytes against the limit as they arrive. loadEntry does the same
 * on a worker thread, sharing ownership of the archive until the read is done.
 */
#include "app/voice/zip_tracks_io.hpp"

#include "app/voice/voice_store_io.hpp"

#include <QFile>

#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <utility>

namespace ondrel::app {

namespace {

// Regular files only: a name ending in "/" is a folder, and Unix attributes may name a link.
bool isRegularFile(::zip* archive, zip_uint64_t index, const std::string& name) {
    if (name.empty() || name.back() == '/') return false;
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    // For entries made on Unix the file mode sits in the upper 16 bits: attributes 0x81A40000 give
    // mode 0x81A4, whose type bits 0x8000 are S_IFREG, while a link's 0xA1FF gives 0xA000 and is
    // refused. A mode without type bits passes as a file.
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) == 0 && system == ZIP_OPSYS_UNIX) {
        const zip_uint32_t type = (attributes >> 16) & S_IFMT;
        if (type != 0 && type != S_IFREG) return false;
    }
    return true;
}

std::string errorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The text belongs to the error object, so it is copied before the object is released.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

}  // namespace

ZipArchive::ZipArchive(::zip* archive, std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)), archive_(archive) {
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive_, index, 0, &stat) != 0 || stat.name == nullptr) {
            // A placeholder keeps the later entries at their libzip index; skipping this one would
            // make read open the wrong entry.
            entries_.push_back(ZipEntry{"", false, 0});
            continue;
        }
        std::string name = stat.name;
        const bool file = isRegularFile(archive_, index, name);
        entries_.push_back(ZipEntry{std::move(name), file, (stat.valid & ZIP_STAT_SIZE) ? stat.size : 0});
    }
}

ZipArchive::~ZipArchive() {
    // Closes the archive without writing anything back.
    if (archive_ != nullptr) zip_discard(archive_);
}

std::shared_ptr<ZipArchive> openZipFile(const QString& path) {
    int code = 0;
    ::zip* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &code);
    if (archive == nullptr) throw ZipError("cannot open the archive: " + errorText(code));
    return std::shared_ptr<ZipArchive>(new ZipArchive(archive, {}));
}

// Searches linearly; of entries with the same name the first is found.
std::optional<std::size_t> ZipArchive::find(std::string_view name) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const ZipEntry& e) { return e.name == name; });
    if (found == entries_.end()) return std::nullopt;
    return static_cast<std::size_t>(found - entries_.begin());
}

std::vector<std::uint8_t> ZipArchive::read(std::size_t index, std::uint64_t limit) const {
    // Held until the return, so the error text fetched from the shared archive belongs to this
    // read.
    const std::lock_guard<std::mutex> lock(reading_);
    if (index >= entries_.size()) throw ZipError("no such entry");
    zip_file_t* file = zip_fopen_index(archive_, index, 0);
    if (file == nullptr) throw ZipError(std::string("cannot read the entry: ") + zip_strerror(archive_));
    std::vector<std::uint8_t> bytes;
    // The directory's size is only a hint: never reserve much on its word.
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(entries_[index].size, std::uint64_t{64} << 20)));
    std::vector<std::uint8_t> buffer(std::size_t{1} << 16);
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer.data(), buffer.size());
        if (got < 0) {
            const std::string reason = zip_error_strerror(zip_file_get_error(file));
            zip_fclose(file);
            throw ZipError("cannot read the entry: " + reason);
        }
        if (got == 0) break;
        // Checked before appending, so the result never grows past the limit; an entry of exactly
        // limit bytes passes.
        if (bytes.size() + static_cast<std::uint64_t>(got) > limit) {
            zip_fclose(file);
            throw ZipError("the entry is larger than " + std::to_string(limit) + " bytes");
        }
        bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    zip_fclose(file);
    return bytes;
}

QCoro::Task<std::vector<std::uint8_t>> loadEntry(std::shared_ptr<ZipArchive> archive, std::size_t index) {
    QCoro::Task<std::vector<std::uint8_t>> reading =
        offThread<std::vector<std::uint8_t>>([archive, index] { return archive->read(index); });
    std::vector<std::uint8_t> bytes = co_await reading;
    co_return bytes;
}

}  // namespace ondrel::app
