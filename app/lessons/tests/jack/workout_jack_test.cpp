// Workout runs against the real engine host on a JACK server (dummy driver, 48000 Hz, 128 frames):
// the engine's metronome as the run's clock, and listening to a take of the engine's own guitar
// played into the host's inputs by a JACK client that starts it on the metronome's first click.
// The engine's headers come before Qt's, whose `slots` keyword they would meet as a name.
#include "app/lessons/tests/guitar_take.hpp"

#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/engine/wav.hpp"
#include "app/l10n/strings.hpp"
#include "app/lessons/listening.hpp"
#include "app/lessons/tests/run_support.hpp"
#include "app/lessons/workout_run.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/rig/tests/host_on_jack.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/tests/studio/studio_jack_player.hpp"

#include <gtest/gtest.h>

#include <QFile>

#include <sstream>

namespace ondrel::app::testing {
namespace {

// Runs the event loop until done holds, for at most `seconds`.
bool waitFor(const std::function<bool()>& done, int seconds) {
    QDeadlineTimer deadline(seconds * 1000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

class OnJack : public HostOnJack {};

TEST_F(OnJack, theEnginesMetronomeCountsInAndCarriesTheRunThroughTwoReps) {
    WorkoutRun run(*rig, {exerciseOf(R"({"tempo":120,"bars":["6.0 6.0 6.0 6.0"]})", {120}, 2)}, std::nullopt,
                   RunClock::click, 1, 0.0, 1.0, 0.0);
    std::vector<RunPhase> phases;
    std::vector<std::int64_t> reps;
    QObject::connect(&run, &WorkoutRun::changed, [&] {
        if (phases.empty() || phases.back() != run.phase()) phases.push_back(run.phase());
        if (run.phase() == RunPhase::playing && (reps.empty() || reps.back() != run.rep())) reps.push_back(run.rep());
    });
    auto started = startTask(run.start(0, 0));
    ASSERT_TRUE(waitFor([&] { return run.phase() == RunPhase::done; }, 30));
    EXPECT_TRUE(*started);
    EXPECT_TRUE(run.finished());
    EXPECT_EQ(phases, (std::vector<RunPhase>{RunPhase::starting, RunPhase::countIn, RunPhase::playing, RunPhase::done}));
    EXPECT_EQ(reps, (std::vector<std::int64_t>{0, 1}));
    ASSERT_TRUE(run.reached().find(0));
    EXPECT_EQ(*run.reached().find(0), 120.0);
    // Count-in and two reps of a bar of 4 at 120: 6 s of practice.
    EXPECT_NEAR(run.practised(), 6.0, 0.5);
    // The engine's metronome is put back as it was (off).
    ASSERT_TRUE(waitUntil([&] { return !rig->state().metronome.on; }));
}

TEST_F(OnJack, listensToTheEnginesGuitarBarByBar) {
    ASSERT_TRUE(rig->capabilities()->strikes);
    studio_testing::JackGuitar guitar;
    ASSERT_TRUE(guitar.ready());
    ASSERT_GT(guitar.plugIn(), 0);
    ASSERT_GT(guitar.listen(), 0);

    Exercise exercise = exerciseOf(takeTab, {60}, 1);
    WorkoutRun run(*rig, {exercise}, std::nullopt, RunClock::click, 1, 0.0, 1.0, 0.0);
    RunListening listening(run);
    EXPECT_TRUE(listening.watching());
    int notified = 0;
    QObject::connect(&listening, &RunListening::changed, [&] { ++notified; });
    // What the engine heard, by the run's cursor, for a failure to show.
    std::ostringstream heardLog;
    std::uint64_t told = rig->tunerReceived();
    QObject::connect(rig.get(), &RigController::changed, [&] {
        if (rig->tunerReceived() == told) return;
        told = rig->tunerReceived();
        const Tuner& t = rig->lastTuner();
        if (!t.clock || (!t.hertz && !t.strike)) return;
        const std::optional<double> at = run.cursorAtAudio(*t.clock);
        if (!at) return;
        heardLog << "\n  at " << *at << ": " << (t.hertz ? *t.hertz : 0.0) << " Hz, level " << t.level;
        if (t.strikeClock) {
            if (const auto s = run.cursorAtAudio(*t.strikeClock)) heardLog << ", struck at " << *s;
        }
    });
    const std::uint64_t readings = rig->tunerReceived();
    ASSERT_TRUE(waitUntil([&] { return rig->tunerReceived() > readings + 3; }));
    // The engine tells where on its audio clock it heard each reading.
    EXPECT_TRUE(rig->lastTuner().clock);
    EXPECT_TRUE(rig->meters().clock);

    // The take starts on the metronome's first click, in the frame the engine sent it out: its
    // silent first bar is the run's count-in, and its notes fall on the clicks by the engine's own
    // clock, whenever the app comes to read them.
    guitar.playOnClick(guitarTake());
    startTask(run.start(0, 0));
    ASSERT_TRUE(waitFor([&] { return run.phase() == RunPhase::done; }, 40));
    EXPECT_FALSE(guitar.waitingForClick());
    EXPECT_TRUE(run.finished());
    EXPECT_GE(notified, 2);

    const TabListening& heard = listening.heard();
    ASSERT_TRUE(heard.bars().contains(0));
    ASSERT_TRUE(heard.bars().contains(1));
    const BarHeard& first = heard.bars().at(0);
    const BarHeard& second = heard.bars().at(1);
    std::ostringstream texts;
    texts << first << " " << second << heardLog.str() << "\nthe guitar missed " << guitar.missed() << " of "
          << guitar.frames() << " frames; the host said:\n"
          << hostLines.join(QStringLiteral("\n")).toStdString();
    EXPECT_TRUE(first.clean()) << texts.str();
    EXPECT_EQ(first.right(), 4) << texts.str();
    EXPECT_EQ(second.wrong(), 1) << texts.str();
    EXPECT_EQ(second.off(), 1) << texts.str();
    EXPECT_EQ(second.missed(), 1) << texts.str();
    EXPECT_EQ(second.right(), 1) << texts.str();
    EXPECT_EQ(heard.lastBar(), 1);
    EXPECT_EQ(S(false).heardBar(1, first).toStdString(), "Bar 1: 4 of 4 notes right.");
    listening.dispose();
    EXPECT_FALSE(rig->tunerWatched());
}

}  // namespace
}  // namespace ondrel::app::testing
