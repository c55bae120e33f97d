// The registration of the program as the handler of invite links (scripts/register-links, which
// scripts/run calls with the build it starts), in a home folder of the test's own: the desktop's
// own tools then name the entry and start the program with the link.
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include "test_build.hpp"

namespace ondrel::runner {
namespace {

struct Ran {
    int exitCode = -1;
    QString output;
};

Ran runIn(const QString& home, const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP",
                             "DESKTOP_SESSION", "BROWSER"})
        env.remove(QString::fromLatin1(name));
    // xdg-open looks for a handler only where there is a display; the program started here opens none.
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    Ran ran;
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) return ran;
    ran.exitCode = process.exitCode();
    ran.output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError()).trimmed();
    return ran;
}

TEST(LinkHandler, theRegisteredEntryIsTheSchemesDefaultAndTheDesktopStartsItWithTheLink) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // A program that keeps the arguments it was started with.
    const QString program = home.filePath(QStringLiteral("studio"));
    const QString got = home.filePath(QStringLiteral("got"));
    {
        QFile script(program);
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1.part' && mv '%1.part' '%1'\n").arg(got).toUtf8());
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    const Ran registered = runIn(home.path(), QStringLiteral(ONDREL_SOURCE_DIR "/scripts/register-links"), {program});
    ASSERT_EQ(registered.exitCode, 0) << registered.output.toStdString();

    const Ran handler = runIn(home.path(), QStringLiteral("xdg-mime"),
                              {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/ondrelstudio")});
    EXPECT_EQ(handler.output, QStringLiteral("ondrel-studio.desktop")) << "is xdg-utils installed (scripts/install-deps)?";
    QFile entry(home.filePath(QStringLiteral(".local/share/applications/ondrel-studio.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(entry.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=") + program + QStringLiteral(" %u\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nMimeType=x-scheme-handler/ondrelstudio;\n"))) << text.toStdString();

    const QString link = QStringLiteral("ondrelstudio://invite?code=ABCDE-FGHJK");
    const Ran opened = runIn(home.path(), QStringLiteral("xdg-open"), {link});
    EXPECT_EQ(opened.exitCode, 0) << opened.output.toStdString();
    const QDeadlineTimer limit(30000);  // against a hang only
    while (!QFile::exists(got) && !limit.hasExpired()) QThread::msleep(50);
    QFile arguments(got);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly)) << "the program was not started";
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()), link + QLatin1Char('\n'));
}

TEST(LinkHandler, aPathTheEntryCannotHoldIsNotRegistered) {
    QTemporaryDir home;
    const Ran registered =
        runIn(home.path(), QStringLiteral(ONDREL_SOURCE_DIR "/scripts/register-links"), {QStringLiteral("/a/b$c/studio")});
    EXPECT_EQ(registered.exitCode, 0);
    EXPECT_TRUE(registered.output.contains(QStringLiteral("not registered"))) << registered.output.toStdString();
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral(".local/share/applications/ondrel-studio.desktop"))));
}

}  // namespace
}  // namespace ondrel::runner
