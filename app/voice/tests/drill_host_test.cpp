// The drills' guitar notes played by the real engine host (--silent): the wire form that
// Drill.plan and InTime.plan write is a performance the engine takes.
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/protocol/message.hpp"
#include "app/protocol/request.hpp"
#include "app/voice/drill.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace ondrel::app::testing {
namespace {

// Sends a hello and three performances to the host process and expects each performance to be
// accepted, so a change to the planned notes that the engine refuses fails here.
TEST(DrillOnHost, theEnginePlaysDrillAndInTimeNotes) {
    const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
    if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
    ensureQtApp();
    std::unique_ptr<ProcessTransport> transport =
        QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));

    // Every answer to a request, by its id.
    std::map<std::int64_t, Message> answers;
    // Declared after the answers and used as the connection's context, so the connection ends with
    // the loop while the map the lambda fills still exists.
    QEventLoop loop;
    QObject::connect(transport.get(), &Transport::incoming, &loop, [&](const std::string& line) {
        const Message message = Message::fromLine(line);
        if (const auto* done = std::get_if<Done>(&message)) answers.emplace(done->request, message);
        if (const auto* refused = std::get_if<Refused>(&message)) answers.emplace(refused->request, message);
        // The map holds one answer per request id, so a repeated answer cannot end the wait early.
        if (answers.size() == 4) loop.quit();
    });
    // Ends the wait after 20 s if answers are missing; the size check below then fails.
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);

    // A fixed seed, so each run sends the same melody.
    SeededRandom random(3);
    const std::vector<int> notes = phrase(random, 55);
    const TimedMelody melody = timed(notes, rhythmOf(random, 4));
    const auto play = [](std::int64_t bpm, std::vector<Json> notes) {
        PlayGuitar command;
        command.bpm = bpm;
        command.notes = std::move(notes);
        return command;
    };
    // The pitches 30 and 100 lie outside the range that Drill::plan clamps to (40 to 88).
    const std::vector<Request> requests{
        {1, Hello{1, "ondrel_studio 1.0.0"}},
        {2, play(120, Drill::plan(figureFrom(Figure::majorScale, 48), 2))},
        {3, play(120, Drill::plan({30, 52, 100}, 3))},
        {4, play(80, InTime::plan(melody))},
    };
    for (const Request& request : requests) transport->send(request.toLine());
    loop.exec();

    ASSERT_EQ(answers.size(), 4u);
    // Starts at 2 because the hello only has to be answered. A refusal prints its detail.
    for (std::int64_t id = 2; id <= 4; ++id) {
        const Message& answer = answers.at(id);
        EXPECT_TRUE(std::holds_alternative<Done>(answer))
            << id << ": " << (std::holds_alternative<Refused>(answer) ? std::get<Refused>(answer).detail : "");
    }
}

}  // namespace
}  // namespace ondrel::app::testing
