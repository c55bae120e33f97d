#include "runner/single_instance.hpp"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace ondrel::runner {
namespace {

// How long a connection may take to send its message before it is dropped.
constexpr int handOverLimitMs = 5000;

QString keyOf(const QString& display) {
    QString key = display.isEmpty() ? QStringLiteral("none") : display;
    for (QChar& c : key)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != QLatin1Char('.') && c != QLatin1Char('-')) c = QLatin1Char('_');
    return key;
}

// Whether a folder is the user's own, a real folder, and closed to everyone else.
bool ownClosedFolder(const QByteArray& path) {
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

// Connects to the socket: the descriptor, or -1.
int connectTo(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends the message and reads the answer line, within the deadline.
std::optional<QByteArray> exchange(int fd, const QByteArray& message, const QDeadlineTimer& deadline) {
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t n = ::send(fd, message.constData() + sent, static_cast<std::size_t>(message.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        sent += n;
    }
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < 64) {
        pollfd waiting{fd, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, static_cast<int>(std::max<qint64>(0, deadline.remainingTime())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return std::nullopt;
        char buffer[64];
        const ssize_t n = ::read(fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        answer.append(buffer, n);
    }
    return answer.left(answer.indexOf('\n'));
}

// Whether the peer of a connection runs as this user.
bool sameUser(qintptr fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

}  // namespace

std::optional<InstancePlace> instancePlace(const QString& runtimeFolder, const QString& display, QString& error) {
    if (runtimeFolder.isEmpty()) {
        error = QStringLiteral("there is no runtime folder");
        return std::nullopt;
    }
    const QString folder = QDir(runtimeFolder).absoluteFilePath(QStringLiteral("ondrel-studio"));
    const QByteArray path = QFile::encodeName(folder);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        error = QStringLiteral("%1 cannot be made: %2").arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
        return std::nullopt;
    }
    if (!ownClosedFolder(path)) {
        error = QStringLiteral("%1 is not a folder of this user's alone").arg(folder);
        return std::nullopt;
    }
    const QString key = keyOf(display);
    return InstancePlace{folder + QStringLiteral("/studio-") + key + QStringLiteral(".lock"),
                         folder + QStringLiteral("/studio-") + key + QStringLiteral(".socket")};
}

std::optional<InstancePlace> ownInstancePlace(QString& error) {
    const QString display = qEnvironmentVariableIsSet("DISPLAY") ? qEnvironmentVariable("DISPLAY")
                                                                  : qEnvironmentVariable("WAYLAND_DISPLAY");
    return instancePlace(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation), display, error);
}

QByteArray handOverMessage(const QStringList& arguments) {
    QByteArray message;
    for (const QString& argument : arguments)
        if (!argument.isEmpty()) message += QUrl::toPercentEncoding(argument) + '\n';
    return message + '\n';
}

ReadMessage readHandOver(const QByteArray& received) {
    ReadMessage read;
    qsizetype from = 0;
    for (;;) {
        const qsizetype end = received.indexOf('\n', from);
        if (end < 0) break;
        if (end == from) {
            read.complete = true;
            break;
        }
        if (read.arguments.size() == mostArguments) {
            read.error = QStringLiteral("more than %1 arguments").arg(mostArguments);
            return read;
        }
        read.arguments << QUrl::fromPercentEncoding(received.mid(from, end - from));
        from = end + 1;
    }
    if (!read.complete && received.size() >= longestMessage)
        read.error = QStringLiteral("a message longer than %1 bytes").arg(longestMessage);
    if (!read.complete) read.arguments.clear();
    return read;
}

InstanceLock::InstanceLock(const InstancePlace& place) : path_(place.lock) {
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

bool InstanceLock::take() {
    if (!held_ && fd_ >= 0) held_ = ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
    return held_;
}

std::optional<bool> handOver(const InstancePlace& place, InstanceLock& lock, const QStringList& arguments,
                             int waitMs, QString& error) {
    const QByteArray socket = QFile::encodeName(place.socket);
    const QByteArray message = handOverMessage(arguments);
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        // The first studio listens a moment after it took the lock, and stops a moment before
        // it lets go of it: until one or the other, try again.
        const int fd = connectTo(socket);
        if (fd >= 0) {
            const std::optional<QByteArray> answer = exchange(fd, message, deadline);
            ::close(fd);
            if (answer) return *answer == "taken";
            error = QStringLiteral("the studio already running did not answer");
            return std::nullopt;
        }
        if (lock.take()) {
            error.clear();
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            error = QStringLiteral("the studio already running does not listen at %1").arg(place.socket);
            return std::nullopt;
        }
        QThread::msleep(50);
    }
}

InstanceServer::InstanceServer(Receiver receiver, QObject* parent) : QObject(parent), receiver_(std::move(receiver)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

bool InstanceServer::listen(const QString& socket, QString& error) {
    QLocalServer::removeServer(socket);
    if (server_.listen(socket)) return true;
    error = server_.errorString();
    return false;
}

void InstanceServer::accept() {
    while (QLocalSocket* connection = server_.nextPendingConnection()) {
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        if (!sameUser(connection->socketDescriptor())) {
            std::fprintf(stderr, "ondrel_studio: a connection of another user was refused\n");
            connection->abort();
            continue;
        }
        auto* limit = new QTimer(connection);
        limit->setSingleShot(true);
        connect(limit, &QTimer::timeout, connection, [connection] {
            std::fprintf(stderr, "ondrel_studio: a hand-over that did not end in time was dropped\n");
            connection->abort();
        });
        limit->start(handOverLimitMs);
        auto* received = new QByteArray;
        connect(connection, &QObject::destroyed, [received] { delete received; });
        connect(connection, &QLocalSocket::readyRead, this, [this, connection, received, limit] {
            if (!limit->isActive()) return;
            received->append(connection->read(longestMessage - received->size()));
            const ReadMessage read = readHandOver(*received);
            if (!read.error.isEmpty()) {
                std::fprintf(stderr, "ondrel_studio: a hand-over was dropped: %s\n", qPrintable(read.error));
                limit->stop();
                connection->abort();
                return;
            }
            if (!read.complete) return;
            limit->stop();
            connection->write(receiver_(read.arguments) ? "taken\n" : "none\n");
            connection->disconnectFromServer();
        });
    }
}

}  // namespace ondrel::runner
