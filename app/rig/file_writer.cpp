#include "app/rig/file_writer.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/store_failures.hpp"

#include <QFile>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace ondrel::app {

namespace {

[[noreturn]] void fail(const std::string& path, int code) {
    throw SystemFileError("cannot write " + path + ": " + std::strerror(code), path, code);
}

// Writes all the bytes to an open file; the error number of the write that failed, or 0.
int writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

// A device or a pipe: there is nothing to put beside it, so its bytes go straight to it. Opened
// without waiting (a pipe nobody reads fails at once), then written waiting as usual.
void writeInPlace(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fail(path, errno);
    const int flags = ::fcntl(fd, F_GETFL);
    int failure = flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ? errno : 0;
    if (failure == 0) failure = writeAll(fd, bytes);
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
    if (failure != 0) fail(path, failure);
}

// A new file beside target, made with the usual rights (the process's file mask applies); its
// descriptor, or the error number.
int createBeside(const std::string& target, std::string& temporary) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        temporary = target + "." + std::to_string(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFFFull) + ".tmp";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd >= 0 ? fd : -errno;
    }
    return -EEXIST;
}

}  // namespace

void writeUserFile(const QString& path, std::string_view bytes) {
    std::string target = QFile::encodeName(path).toStdString();
    struct stat found {};
    bool exists = false;
    if (::stat(target.c_str(), &found) == 0) {
        exists = true;
        if (S_ISDIR(found.st_mode)) fail(target, EISDIR);
        if (!S_ISREG(found.st_mode)) return writeInPlace(target, bytes);
        // A link keeps linking: the file it names is the one replaced.
        if (char* real = ::realpath(target.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    } else if (errno != ENOENT) {
        fail(target, errno);
    }

    std::string temporary;
    const int fd = createBeside(target, temporary);
    if (fd < 0) fail(target, -fd);
    // A file written over keeps its rights; a refusal to set them (a disk without them) is no failure.
    if (exists) (void)::fchmod(fd, found.st_mode & 07777);
    int failure = writeAll(fd, bytes);
    if (failure == 0 && ::fsync(fd) != 0 && errno != EINVAL) failure = errno;
    if (::close(fd) != 0 && failure == 0 && errno != EINTR) failure = errno;
    if (failure == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        fail(target, failure);
    }
}

void writeUserFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    writeUserFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

QString writeFailureReason(const std::exception& failure, const S& texts) {
    if (const int code = systemErrorOf(failure); code != 0) return texts.fileWriteReason(code);
    return QString::fromUtf8(failure.what());
}

}  // namespace ondrel::app
