#include "app/rig/bounded_read.hpp"

#include <QFile>

#include <fmt/format.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ondrel::app {
namespace {

[[noreturn]] void fail(const char* what, const std::string& path, int error) {
    throw SystemFileError(std::string(what) + ": " + std::strerror(error), path, error);
}

// Reads the file at the native path into bytes (a container of chars or bytes with resize and
// data). The size the system tells is only a first answer: a file that is not regular (a pipe, a
// device) or grows while read is still stopped one byte past the largest.
template <class Bytes>
Bytes readWhole(const char* native, const std::string& shown, std::uint64_t largest) {
    const int fd = ::open(native, O_RDONLY | O_CLOEXEC);
    if (fd < 0) fail("cannot open", shown, errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) fail("cannot read", shown, errno);
    const bool regular = S_ISREG(info.st_mode);
    if (regular && static_cast<std::uint64_t>(info.st_size) > largest) throw FileTooLarge(shown, largest);
    Bytes bytes;
    std::size_t held = 0;
    std::size_t room = regular ? static_cast<std::size_t>(info.st_size) + 1 : 65536;
    for (;;) {
        if (held == room) room = static_cast<std::size_t>(std::min<std::uint64_t>(largest + 1, room * 2ull));
        bytes.resize(static_cast<decltype(bytes.size())>(room));
        const ssize_t got = ::read(fd, reinterpret_cast<char*>(bytes.data()) + held, room - held);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            fail("cannot read", shown, errno);
        }
        held += static_cast<std::size_t>(got);
        if (held > largest) throw FileTooLarge(shown, largest);
    }
    bytes.resize(static_cast<decltype(bytes.size())>(held));
    return bytes;
}

}  // namespace

FileTooLarge::FileTooLarge(std::string path, std::uint64_t largest_)
    : FileSystemError(fmt::format("the file is larger than the {} MB the app reads of it", megabytesOf(largest_)),
                      std::move(path)),
      largest(largest_) {}

std::uint64_t megabytesOf(std::uint64_t bytes) { return bytes >> 20; }

std::string readBounded(const QString& path, std::uint64_t largest) {
    return readWhole<std::string>(QFile::encodeName(path).constData(), path.toStdString(), largest);
}

QByteArray readBoundedBytes(const QString& path, std::uint64_t largest) {
    return readWhole<QByteArray>(QFile::encodeName(path).constData(), path.toStdString(), largest);
}

std::vector<std::uint8_t> readBoundedSound(const std::filesystem::path& path, std::uint64_t largest) {
    return readWhole<std::vector<std::uint8_t>>(path.c_str(), path.string(), largest);
}

std::vector<std::uint8_t> readBoundedSound(const QString& path, std::uint64_t largest) {
    return readWhole<std::vector<std::uint8_t>>(QFile::encodeName(path).constData(), path.toStdString(), largest);
}

}  // namespace ondrel::app
