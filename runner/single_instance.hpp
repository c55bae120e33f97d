#pragma once
// One studio per user and display. The first program started holds a lock in a folder of the
// user's own under the runtime folder ($XDG_RUNTIME_DIR/ondrel-studio, mode 0700) and listens on
// a local socket beside it; a later start finds the lock held and hands its arguments to that
// studio instead of opening a window (the desktop starts the program with an invite link as its
// argument). The socket takes connections of the same user only, and reads a bounded message:
// each argument percent-encoded on a line of its own, then an empty line; it answers one line,
// "taken" when the studio took one of them, else "none".
//
// The display is part of the key: a studio on another display cannot show a link on this one.
#include <QByteArray>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace ondrel::runner {

// The lock and socket paths of one user and display.
struct InstancePlace {
    QString lock;
    QString socket;
};

// The place in the runtime folder, made when missing; none, with the reason in error, when the
// folder cannot be made or is not the user's own with no access for anyone else.
std::optional<InstancePlace> instancePlace(const QString& runtimeFolder, const QString& display, QString& error);
// The place of this process: the runtime folder that the desktop names, this display.
std::optional<InstancePlace> ownInstancePlace(QString& error);

// Bounds of one hand-over.
inline constexpr int mostArguments = 16;
inline constexpr qsizetype longestMessage = 64 * 1024;

// The message that hands these arguments over (an empty argument carries nothing and is left out).
QByteArray handOverMessage(const QStringList& arguments);
// The arguments of a message read so far: none while it is not complete; complete is set once the
// empty line has come, and an error is set when the message breaks a bound.
struct ReadMessage {
    bool complete = false;
    QString error;
    QStringList arguments;
};
ReadMessage readHandOver(const QByteArray& received);

// The lock of the first studio: held by this process (and released when it ends), or held by
// another.
class InstanceLock {
public:
    explicit InstanceLock(const InstancePlace& place);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Takes the lock when it is free; whether this process holds it.
    bool take();
    bool held() const { return held_; }

private:
    QString path_;
    int fd_ = -1;
    bool held_ = false;
};

// Hands the arguments to the studio that holds the lock, waiting for it to listen and answer as
// long as it holds the lock (at most waitMs): whether it took one of them, or none when there is
// no answer (the reason in error). When the lock comes free meanwhile, lock holds it and the
// answer is none with an empty error: this process is the first after all.
std::optional<bool> handOver(const InstancePlace& place, InstanceLock& lock, const QStringList& arguments,
                             int waitMs, QString& error);

// The first studio's end of the socket: each complete hand-over goes to the receiver, whose answer
// (whether it took an argument) goes back.
class InstanceServer final : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<bool(const QStringList& arguments)>;
    InstanceServer(Receiver receiver, QObject* parent = nullptr);
    // Listens at the socket path (a stale socket there is removed: the lock is held); whether it does.
    bool listen(const QString& socket, QString& error);

private:
    void accept();

    Receiver receiver_;
    QLocalServer server_;
};

}  // namespace ondrel::runner
