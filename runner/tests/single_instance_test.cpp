// One studio per user and display: the folder it keeps its lock and socket in, the lock, and the
// bounded hand-over message.
#include "runner/single_instance.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

namespace ondrel::runner {
namespace {

TEST(SingleInstance, thePlaceIsAFolderOfTheUsersAloneKeyedByTheDisplay) {
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QString error;
    const std::optional<InstancePlace> place = instancePlace(runtime.path(), QStringLiteral(":53"), error);
    ASSERT_TRUE(place) << error.toStdString();
    const QString folder = runtime.filePath(QStringLiteral("ondrel-studio"));
    EXPECT_EQ(place->socket, folder + QStringLiteral("/studio-_53.socket"));
    EXPECT_EQ(place->lock, folder + QStringLiteral("/studio-_53.lock"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Another display, another studio; a display name cannot lead out of the folder.
    EXPECT_NE(instancePlace(runtime.path(), QStringLiteral(":54"), error)->socket, place->socket);
    EXPECT_EQ(instancePlace(runtime.path(), QStringLiteral("../../x"), error)->socket,
              folder + QStringLiteral("/studio-.._.._x.socket"));

    // A folder that others may enter, or a link in its place, is not taken.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    EXPECT_FALSE(instancePlace(runtime.path(), QStringLiteral(":53"), error));
    EXPECT_FALSE(error.isEmpty());
    QTemporaryDir other;
    const QString linked = other.filePath(QStringLiteral("ondrel-studio"));
    ASSERT_TRUE(QDir().mkdir(linked));
    ASSERT_TRUE(QFile::link(linked, folder + QStringLiteral("-elsewhere")));
    ASSERT_TRUE(QDir().rmdir(folder));
    ASSERT_TRUE(QFile::rename(folder + QStringLiteral("-elsewhere"), folder));
    EXPECT_FALSE(instancePlace(runtime.path(), QStringLiteral(":53"), error));
    EXPECT_FALSE(instancePlace(QString(), QStringLiteral(":53"), error));
}

TEST(SingleInstance, theLockIsHeldByOneAndComesFreeWhenItsHolderGoes) {
    QTemporaryDir runtime;
    QString error;
    const std::optional<InstancePlace> place = instancePlace(runtime.path(), QStringLiteral(":1"), error);
    ASSERT_TRUE(place);
    auto first = std::make_unique<InstanceLock>(*place);
    InstanceLock second(*place);
    EXPECT_TRUE(first->take());
    EXPECT_FALSE(second.take());
    EXPECT_FALSE(second.held());

    // A later start that waits for the first one to answer becomes the first when that one ends.
    std::thread ending([&] { first.reset(); });
    const std::optional<bool> answer = handOver(*place, second, {QStringLiteral("x")}, 60000, error);
    ending.join();
    EXPECT_FALSE(answer);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(second.held());
}

TEST(SingleInstance, aHandOverIsReadWhenCompleteAndWithinItsBounds) {
    const QStringList arguments{QStringLiteral("ondrelstudio://invite?code=ABCDE-FGHJK"), QStringLiteral("a\nb"),
                                QString(), QStringLiteral("é %")};
    const QByteArray message = handOverMessage(arguments);
    EXPECT_EQ(message.count('\n'), arguments.size());  // nothing of an argument breaks a line
    ReadMessage read = readHandOver(message);
    EXPECT_TRUE(read.complete);
    EXPECT_TRUE(read.error.isEmpty());
    // The empty argument is left out.
    EXPECT_EQ(read.arguments, (QStringList{arguments[0], arguments[1], arguments[3]}));
    EXPECT_EQ(readHandOver(handOverMessage({})).arguments, QStringList());
    EXPECT_TRUE(readHandOver(handOverMessage({})).complete);

    // Not yet complete: nothing is taken.
    read = readHandOver(message.left(message.size() - 1));
    EXPECT_FALSE(read.complete);
    EXPECT_TRUE(read.arguments.isEmpty());
    EXPECT_TRUE(read.error.isEmpty());

    QStringList many;
    for (int i = 0; i <= mostArguments; ++i) many << QStringLiteral("a");
    EXPECT_FALSE(readHandOver(handOverMessage(many)).error.isEmpty());
    EXPECT_FALSE(readHandOver(QByteArray(longestMessage, 'a')).error.isEmpty());
}

// Runs the work on a thread of its own while this thread's event loop serves the socket.
template <typename Work>
auto whileServing(Work work) {
    decltype(work()) result{};
    std::atomic<bool> done = false;
    std::thread worker([&] {
        result = work();
        done = true;
    });
    const QDeadlineTimer limit(60000);  // against a hang only
    while (!done && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker.join();
    return result;
}

TEST(SingleInstance, theFirstStudioGetsTheArgumentsOfALaterStartAndAnswers) {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "ondrel_runner_tests";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
    QTemporaryDir runtime;
    QString error;
    const std::optional<InstancePlace> place = instancePlace(runtime.path(), QStringLiteral(":1"), error);
    ASSERT_TRUE(place);
    InstanceLock first(*place);
    ASSERT_TRUE(first.take());
    std::vector<QStringList> received;
    InstanceServer server([&](const QStringList& arguments) {
        received.push_back(arguments);
        return arguments.contains(QStringLiteral("take me"));
    });
    ASSERT_TRUE(server.listen(place->socket, error)) << error.toStdString();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(place->socket).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u) << "the socket is open to others";

    InstanceLock later(*place);
    auto handOverOf = [&](QStringList arguments) {
        return whileServing([&, arguments] {
            QString why;
            return handOver(*place, later, arguments, 60000, why);
        });
    };
    EXPECT_EQ(handOverOf({QStringLiteral("take me"), QStringLiteral("-x")}), std::optional<bool>(true));
    EXPECT_EQ(handOverOf({QStringLiteral("leave me")}), std::optional<bool>(false));
    EXPECT_EQ(handOverOf({}), std::optional<bool>(false));
    EXPECT_FALSE(later.held());
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], (QStringList{QStringLiteral("take me"), QStringLiteral("-x")}));
    EXPECT_TRUE(received[2].isEmpty());

    // A message past the bound is dropped unanswered and reaches nobody.
    const bool answered = whileServing([&] {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(place->socket);
        std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) return true;
        const QByteArray flood(longestMessage + 1, 'a');
        (void)::send(fd, flood.constData(), static_cast<std::size_t>(flood.size()), MSG_NOSIGNAL);
        char c = 0;
        const bool gotAnswer = ::read(fd, &c, 1) > 0;  // the end of the connection, not an answer
        ::close(fd);
        return gotAnswer;
    });
    EXPECT_FALSE(answered);
    EXPECT_EQ(received.size(), 3u);
}

}  // namespace
}  // namespace ondrel::runner
