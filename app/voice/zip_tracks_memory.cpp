#include "app/voice/zip_tracks_memory.hpp"

#include <zip.h>

#include <string>
#include <utility>

namespace ondrel::app {

std::shared_ptr<ZipArchive> openZipBytes(std::vector<std::uint8_t> bytes) {
    zip_error_t error;
    zip_error_init(&error);
    // The source reads the bytes where they are: the archive keeps them as long as it lives.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (source == nullptr) {
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError("cannot read the archive: " + reason);
    }
    ::zip* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (archive == nullptr) {
        zip_source_free(source);
        const std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ZipError("cannot open the archive: " + reason);
    }
    zip_error_fini(&error);
    // Moving the vector keeps its storage, so the source still points at the bytes.
    return std::shared_ptr<ZipArchive>(new ZipArchive(archive, std::move(bytes)));
}

}  // namespace ondrel::app
