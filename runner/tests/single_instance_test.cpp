// One studio per user and display: the folder it keeps its lock and socket in, the lock, and the
// bounded hand-over message.
#include "runner/single_instance.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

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

}  // namespace
}  // namespace ondrel::runner
