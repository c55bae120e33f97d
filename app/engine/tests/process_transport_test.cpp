#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/protocol/message.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <string>
#include <vector>

namespace ondrel::app {
namespace {

struct Recorded {
    std::vector<std::string> lines;
    std::vector<QString> log;
    bool ended = false;
};

// Writes an executable shell script (run directly by its #! line; the transport uses no shell).
QString writeScript(const QTemporaryDir& dir, const QString& name, const QByteArray& body) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

std::unique_ptr<ProcessTransport> startRecording(const QString& path, const QStringList& arguments, Recorded& out) {
    testing::ensureQtApp();
    auto transport = QCoro::waitFor(ProcessTransport::start(
        path, arguments, [&out](const QString& line) { out.log.push_back(line); }));
    QObject::connect(transport.get(), &Transport::incoming, [&out](const std::string& line) { out.lines.push_back(line); });
    QObject::connect(transport.get(), &Transport::ended, [&out] { out.ended = true; });
    return transport;
}

// Runs the event loop until the transport's lines end (a real child process: no fake clock).
void waitForEnd(Transport& transport, Recorded& out) {
    if (out.ended) return;
    QEventLoop loop;
    QObject::connect(&transport, &Transport::ended, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_TRUE(out.ended);
}

TEST(ProcessTransport, splitsOutputAtEveryLineEndAndLogsErrorsAndExit) {
    QTemporaryDir dir;
    // Echoes its first input line (so the argument and the send both arrive), then writes
    // a CRLF, a bare CR, an LF, an empty line and a last line without an end.
    const QString path = writeScript(dir, "fake-host",
                                     "read line\n"
                                     "printf 'arg=%s in=%s\\n' \"$1\" \"$line\"\n"
                                     "printf 'a\\r\\nb\\rc\\n\\nd'\n"
                                     "printf 'oops\\r\\nsecond\\n' >&2\n"
                                     "exit 3\n");
    Recorded out;
    auto transport = startRecording(path, {QStringLiteral("--deferred-audio")}, out);
    EXPECT_EQ(transport->description(), "fake-host");
    transport->send(R"({"id":1,"type":"hello"})");
    waitForEnd(*transport, out);

    const std::vector<std::string> expected = {R"(arg=--deferred-audio in={"id":1,"type":"hello"})", "a", "b", "c", "", "d"};
    EXPECT_EQ(out.lines, expected);
    const std::vector<QString> log = {"engine: oops", "engine: second", "engine: stopped (3)"};
    EXPECT_EQ(out.log, log);
    EXPECT_TRUE(transport->exited());
    transport->send("dropped after the exit");  // neither written nor an error
}

TEST(ProcessTransport, cleanExitLogsNothingAndBadUtf8MakesNoLine) {
    QTemporaryDir dir;
    const QString path = writeScript(dir, "quiet-host", "printf 'ok\\n\\377\\376bad\\nlast\\r'\nexit 0\n");
    Recorded out;
    auto transport = startRecording(path, {}, out);
    waitForEnd(*transport, out);
    EXPECT_EQ(out.lines, (std::vector<std::string>{"ok", "last"}));
    EXPECT_TRUE(out.log.empty());
}

TEST(ProcessTransport, findEnginePrefersTheNameWithoutExtension) {
    QTemporaryDir dir;
    EXPECT_FALSE(findEngine(dir.path()));
    writeScript(dir, "ondrel-studio-host.exe", "");
    EXPECT_EQ(findEngine(dir.path()), dir.filePath("ondrel-studio-host.exe"));
    writeScript(dir, "ondrel-studio-host", "");
    EXPECT_EQ(findEngine(dir.path()), dir.filePath("ondrel-studio-host"));
}

TEST(ProcessTransport, realHostAnswersHelloWithWelcomeAndDone) {
    const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
    if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
    Recorded out;
    auto transport = startRecording(path, {QStringLiteral("--silent")}, out);
    QEventLoop loop;
    QObject::connect(transport.get(), &Transport::incoming, &loop, [&](const std::string& line) {
        if (line.find("\"done\"") != std::string::npos) loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    transport->send(R"({"id":7,"type":"hello","protocol":1,"client":"test"})");
    loop.exec();
    ASSERT_EQ(out.lines.size(), 2u);
    const Message welcome = Message::fromLine(out.lines[0]);
    ASSERT_TRUE(std::holds_alternative<Welcome>(welcome)) << out.lines[0];
    EXPECT_EQ(std::get<Welcome>(welcome).protocol, 1);
    const Message done = Message::fromLine(out.lines[1]);
    ASSERT_TRUE(std::holds_alternative<Done>(done)) << out.lines[1];
    EXPECT_EQ(std::get<Done>(done).request, 7);
}

}  // namespace
}  // namespace ondrel::app
