// The workout run on the simulated engine and virtual time.
#include "app/lessons/workout_run.hpp"
#include "app/lessons/tests/run_support.hpp"
#include "app/rig/tests/fake_engine.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <vector>

namespace ondrel::app::testing {
namespace {

// One bar of four clicks, so positions run 0 to 3 and the click at 4 ends a rep.
const char* const fourFour = R"({"tempo":120,"bars":["6.0 6.0 6.0 6.0"]})";
// Six bars of four clicks: bar n starts at position 4n, so bar 2 starts at 8, bar 5 at 20, and the
// tab ends at 24.
const char* const sixBars =
    R"({"tempo":120,"bars":["6.0 6.0 6.0 6.0","6.1 6.1 6.1 6.1","6.2 6.2 6.2 6.2","6.3 6.3 6.3 6.3","6.4 6.4 6.4 6.4","6.5 6.5 6.5 6.5"]})";

// Runs here share the base fixture's rig and virtual clock, so nothing happens between calls
// unless a test advances the clock.
class WorkoutRunTest : public OnMockEngine {
  protected:
    // The helper takes scale before latency, while the constructor wants latency first, so the two
    // swap places in the call. The last argument, 0.0, is the drop. No clock is passed, which
    // leaves the run on the controller's own clock.
    std::unique_ptr<WorkoutRun> runOf(std::vector<Exercise> exercises, RunClock on, int countInBars = 1,
                                      std::optional<BackingTrack> track = std::nullopt, double scale = 1,
                                      double latency = 0) {
        return std::make_unique<WorkoutRun>(*rig, std::move(exercises), std::move(track), on, countInBars, latency,
                                            scale, 0.0);
    }

    // Advances virtual time in steps of 1 ms until the condition holds (at most `limit` ms).
    bool runUntil(const std::function<bool()>& done, int limit = 120000) {
        // The condition is tested before each step, so one that already holds costs no time. It is
        // evaluated once more for the return value, so it must have no side effects, and one that
        // comes true on the last step still counts.
        for (int i = 0; i < limit && !done(); ++i) clock.advance(Millis{1});
        return done();
    }
};

TEST_F(WorkoutRunTest, aCountInOfTwoBarsOfThreeFourMarksSixClicksBeforeTheStart) {
    for (RunClock on : {RunClock::click, RunClock::free}) {
        SCOPED_TRACE(on == RunClock::click ? "click" : "free");
        auto run = runOf({exerciseOf(R"({"tempo":120,"beats":3,"bars":["6.0 6.0 6.0"]})")}, on, 2);
        // A run is in the starting phase even before start() is called.
        EXPECT_EQ(run->phase(), RunPhase::starting);
        startTask(run->start(0, 0));
        ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::countIn; }));
        // Two bars of three beats make 2 * 3 = 6 clicks.
        EXPECT_EQ(run->countIn(), 6);
        ASSERT_TRUE(runUntil([&] { return run->clickClock().marks().size() == 6; }));
        // The sixth click still belongs to the count-in. Only the seventh sets a position and
        // turns the phase to playing.
        EXPECT_EQ(run->phase(), RunPhase::countIn);
        EXPECT_FALSE(run->position());
        ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::playing; }));
        std::vector<double> marked;
        for (const auto& mark : run->clickClock().marks()) marked.push_back(mark.position);
        // Count-in click n lies at start - 6 + n - 1, so from start 0 the first is at -6 and the
        // last at -1. The seventh mark is the start itself.
        EXPECT_EQ(marked, (std::vector<double>{-6, -5, -4, -3, -2, -1, 0}));
        EXPECT_EQ(run->position(), 0.0);
        // The clicks are half a second apart at 120.
        const auto& marks = run->clickClock().marks();
        // From the first count-in click to the start there are six gaps of 0.5 s. The tolerance
        // leaves room for clicks that are noticed a little late.
        EXPECT_NEAR(marks.back().time - marks.front().time, 3.0, 0.045);
        startTask(run->stop());
        // The stop still has requests under way. This lets them finish before the next clock's run
        // begins on the same rig.
        clock.advance(Millis{50});
    }
}

TEST_F(WorkoutRunTest, theTempoRampsPerRepAndTheMetronomeKeepsWithinItsRange) {
    // One click a bar, so every click ends a rep.
    auto run = runOf({exerciseOf(R"({"tempo":60,"beats":1,"bars":["6.0"]})", {60, 100, 10, 2}, 12)}, RunClock::click);
    std::map<std::int64_t, double> bpmOfRep;
    QObject::connect(run.get(), &WorkoutRun::changed, [&] {
        // The map keeps the first tempo seen for a rep, since emplace ignores a key it already
        // holds. Signals from the count-in are left out because rep 0 is not yet playing.
        if (run->phase() == RunPhase::playing) bpmOfRep.emplace(run->rep(), run->bpm());
    });
    const std::size_t before = sentCount();
    startTask(run->start(0, 0));
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::done; }));
    EXPECT_TRUE(run->finished());
    std::vector<double> bpms;
    for (const auto& [rep, bpm] : bpmOfRep) bpms.push_back(bpm);
    // The ramp starts at 60 and gains 10 every 2 reps until it meets 100 at rep 8, where it stays
    // for the last four of the 12.
    EXPECT_EQ(bpms, (std::vector<double>{60, 60, 70, 70, 80, 80, 90, 90, 100, 100, 100, 100}));
    // The metronome is told one click ahead, and only when the tempo changes.
    std::vector<double> sentBpms;
    // Messages that switch the metronome off are skipped; the first roll sends one just before it
    // switches the metronome on.
    for (const Json& j : sentSince(before))
        if (j["type"] == "set_metronome" && j["metronome"]["on"] == true) sentBpms.push_back(j["metronome"]["bpm"]);
    EXPECT_EQ(sentBpms, (std::vector<double>{60, 70, 80, 90, 100}));
    // Each finished rep records its tempo if it beats the best so far, so the entry ends at the
    // highest one played.
    EXPECT_EQ(*run->reached().find(0), 100.0);

    // At scale 1.5 the same ramp runs 1.5 times faster, and a tempo over 400 goes out as 400.
    auto fast = runOf({exerciseOf(R"({"tempo":60,"beats":1,"bars":["6.0"]})", {60, 300, 240, 1}, 3)}, RunClock::click,
                      1, std::nullopt, 1.5);
    const std::size_t from = sentCount();
    startTask(fast->start(0, 0));
    ASSERT_TRUE(runUntil([&] { return fast->phase() == RunPhase::playing; }));
    // 60 * 1.5 = 90, well inside the metronome's range.
    EXPECT_EQ(fast->bpm(), 90.0);
    ASSERT_TRUE(runUntil([&] { return fast->rep() == 1; }));
    // The second rep asks for 300 * 1.5 = 450, which is cut to 400.
    EXPECT_EQ(fast->bpm(), 400.0);
    std::vector<double> fastBpms;
    for (const Json& j : sentSince(from))
        if (j["type"] == "set_metronome" && j["metronome"]["on"] == true) fastBpms.push_back(j["metronome"]["bpm"]);
    EXPECT_EQ(fastBpms, (std::vector<double>{90, 400}));
    startTask(fast->stop());
    clock.advance(Millis{50});
}

TEST_F(WorkoutRunTest, theBackingPlaysAtTheRepsTempoOverTheTracksWithinItsSpeeds) {
    // The exercise's tempo and the playback speed expected of a track recorded at 100.
    struct Case {
        double tempo;
        double speed;
    };
    // 250 / 100 = 2.5 is cut to 2, 20 / 100 = 0.2 is raised to 0.25, and 150 / 100 = 1.5 passes
    // unchanged.
    for (const Case c : {Case{250, 2.0}, Case{20, 0.25}, Case{150, 1.5}}) {
        SCOPED_TRACE(c.tempo);
        const BackingTrack track("Track", silentTrack(20), 20, 1.0, 100);
        auto run = runOf({exerciseOf(R"({"tempo":100,"bars":["6.0 6.0 6.0 6.0"]})", {c.tempo})}, RunClock::backing, 1,
                         track);
        // The metronome is off here, so no set_metronome comes between the upload and the
        // playback, and the two messages can be checked by index.
        const std::size_t before = sentCount();
        startTask(run->start(0, 0));
        ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::countIn; }));
        const std::vector<Json> sent = sentSince(before);
        ASSERT_GE(sent.size(), 2u);
        EXPECT_EQ(sent[0]["type"], "put_asset");
        EXPECT_EQ(sent[0]["asset"], track.asset());
        EXPECT_EQ(sent[0]["format"], "wav");
        EXPECT_EQ(sent[1]["type"], "play_backing");
        EXPECT_EQ(sent[1]["speed"].get<double>(), c.speed);
        // The tempo shown follows the limited speed, not the exercise: for 250 it is 200.
        EXPECT_EQ(run->bpm(), c.speed * 100);
        // The count-in starts one bar before the track's first bar (clamped to its beginning).
        const double period = 60.0 / 100 * 1;  // a click of the track at its own tempo
        // A click lasts 0.6 s, so four clicks before second 1.0 would be -1.4, which becomes 0.
        EXPECT_NEAR(sent[1]["at"].get<double>(), std::max(0.0, 1.0 - 4 * period), 1e-9);
        EXPECT_NEAR(sent[1]["from"].get<double>(), 1.0, 1e-9);
        // The range covers the single bar, from 1.0 to 1.0 + 4 * 0.6 = 3.4. These are seconds of
        // the recording, so the speed does not alter them.
        EXPECT_NEAR(sent[1]["to"].get<double>(), 1.0 + 4 * period, 1e-9);
        startTask(run->stop());
        clock.advance(Millis{50});
    }
}

TEST_F(WorkoutRunTest, theBackingClockFollowsThePlaybackAndSkipsClicksBeforeTheTrack) {
    // A lead-in of 1 s at 60 (a click a second) holds one count-in click of four.
    const BackingTrack track("Track", silentTrack(20), 20, 1.0, 60);
    auto run = runOf({exerciseOf(R"({"tempo":60,"bars":["6.0 6.0 6.0 6.0"]})", {60}, 2)}, RunClock::backing, 1, track);
    startTask(run->start(0, 0));
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::countIn; }));
    ASSERT_TRUE(runUntil([&] { return !run->clickClock().marks().empty(); }));
    // The count-in would need to begin at -3 s. Playback begins at 0 s instead, which is click -1,
    // so the clicks at -4, -3 and -2 are never marked.
    EXPECT_EQ(run->clickClock().marks().front().position, -1.0);
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::playing; }));
    EXPECT_EQ(run->position(), 0.0);
    ASSERT_TRUE(runUntil([&] { return run->rep() == 1; }));
    EXPECT_EQ(run->position(), 0.0);  // wrapped with the playback to the start of the range
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::done; }));
    EXPECT_TRUE(run->finished());
}

// The rep is credited only when the click after its last one arrives, so a bar broken off on its
// last click does not count.
TEST_F(WorkoutRunTest, aRepEndsOnTheClickPastTheEnd) {
    auto run = runOf({exerciseOf(fourFour, {120, 140, 20, 1}, 2)}, RunClock::free);
    startTask(run->start(0, 0));
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::playing; }));
    // Position 3 is the bar's last click: the rep is still running and no tempo has been recorded.
    ASSERT_TRUE(runUntil([&] { return run->position() == 3.0; }));
    EXPECT_EQ(run->rep(), 0);
    EXPECT_FALSE(run->reached().find(0));
    ASSERT_TRUE(runUntil([&] { return run->position() != 3.0; }));
    EXPECT_EQ(run->position(), 0.0);
    EXPECT_EQ(run->rep(), 1);
    // The click that would be position 4 wraps to 0, records 120 for the rep just ended and begins
    // rep 1 at 140.
    EXPECT_EQ(*run->reached().find(0), 120.0);
    EXPECT_EQ(run->bpm(), 140.0);
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::done; }));
    EXPECT_TRUE(run->finished());
    // The last rep gets its tempo recorded before the run stops.
    EXPECT_EQ(*run->reached().find(0), 140.0);
}

TEST_F(WorkoutRunTest, loopsJumpsAndSteps) {
    auto run = runOf({exerciseOf(sixBars)}, RunClock::free);
    startTask(run->start(0, 0));
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::playing; }));
    // Bars 2 to 5 from either order; bar 0 lies outside, so the run jumps with a new count-in.
    startTask(run->setLoop(5, 2));
    EXPECT_EQ(run->loop(), (std::pair<std::int64_t, std::int64_t>{2, 5}));
    // On the free clock with the metronome off nothing has to be awaited, so the phase is already
    // the count-in when setLoop returns.
    EXPECT_EQ(run->phase(), RunPhase::countIn);
    // The bounds are put in order first, so the jump goes to bar 2, which starts at 2 * 4 = 8. The
    // cursor then stands four clicks earlier.
    EXPECT_EQ(run->startPosition(), 8.0);
    EXPECT_EQ(run->cursor(), 4.0);  // the first count-in click
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::playing; }));
    // Bar 5 is the loop's last bar, positions 20 to 23. The next click reaches the loop's end at
    // 24 and goes back to 8.
    ASSERT_TRUE(runUntil([&] { return run->bar() == 5; }));
    ASSERT_TRUE(runUntil([&] { return run->bar() != 5; }));
    EXPECT_EQ(run->position(), 8.0);  // back to the loop's first bar
    // A jump outside the loop removes it.
    startTask(run->jumpTo(1));
    EXPECT_FALSE(run->loop());
    EXPECT_EQ(run->startPosition(), 4.0);

    // Steps only while paused, wrapping around the tab.
    startTask(run->jumpTo(0));
    startTask(run->step(1));
    // The step is ignored because the run is not paused, so the start stays where jumpTo(0) put
    // it.
    EXPECT_EQ(run->startPosition(), 0.0);
    startTask(run->pause());
    EXPECT_EQ(run->phase(), RunPhase::paused);
    startTask(run->step(-1));
    // One bar back from bar 0 wraps to the last of the six bars.
    EXPECT_EQ(run->bar(), 5);
    // While paused the cursor rests on the start position, 5 * 4 = 20, with no count-in taken off.
    EXPECT_EQ(run->cursor(), 20.0);
    startTask(run->step(2));
    // Two bars on from bar 5 is 7, which wraps to bar 1.
    EXPECT_EQ(run->bar(), 1);
    EXPECT_EQ(run->phase(), RunPhase::paused);
    startTask(run->resume());
    EXPECT_EQ(run->phase(), RunPhase::countIn);
    EXPECT_EQ(run->startPosition(), 4.0);
    startTask(run->stop());
}

TEST_F(WorkoutRunTest, restsCountDownAndAZeroRestGoesStraightOn) {
    // The numbers after each tempo are the reps and the rest in seconds. With one click to the bar
    // and one rep, an exercise ends on the second click after its count-in.
    auto run = runOf({exerciseOf(R"({"tempo":120,"beats":1,"bars":["6.0"]})", {120}, 1, 2),
                      exerciseOf(R"({"tempo":120,"beats":1,"bars":["6.0"]})", {120}, 1, 0),
                      exerciseOf(R"({"tempo":120,"beats":1,"bars":["6.0"]})", {120}, 1)},
                     RunClock::free);
    startTask(run->start(0, 0));
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::resting; }));
    // The exercise index moves on only when the rest is over, so during the rest it still names
    // the exercise just finished.
    EXPECT_EQ(run->exercise(), 0);
    EXPECT_NEAR(run->restLeft(), 2.0, 0.005);
    // The stopwatch is halted as the rest begins, so this figure must stay the same while the rest
    // counts down.
    const double practised = run->practised();
    clock.advance(Millis{1000});
    EXPECT_NEAR(run->restLeft(), 1.0, 0.005);
    EXPECT_EQ(run->practised(), practised);  // rests do not count
    ASSERT_TRUE(runUntil([&] { return run->phase() != RunPhase::resting; }));
    EXPECT_EQ(run->exercise(), 1);
    EXPECT_EQ(run->restLeft(), 0.0);
    // The second exercise rests 0 s: the third follows at once.
    ASSERT_TRUE(runUntil([&] { return run->exercise() == 2; }));
    EXPECT_NE(run->phase(), RunPhase::resting);
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::done; }));
    EXPECT_TRUE(run->finished());
}

TEST_F(WorkoutRunTest, theFreeClockCursorIgnoresTheLatency) {
    for (RunClock on : {RunClock::free, RunClock::click}) {
        auto run = runOf({exerciseOf(fourFour)}, on, 1, std::nullopt, 1, 0.25);
        startTask(run->start(0, 0));
        ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::playing; }));
        // Clicks come every 0.5 s at 120, so 0.25 s after the newest mark is half a click.
        const auto& newest = run->clickClock().marks().back();
        const double t = newest.time + 0.25;
        // The free clock uses no latency, so the cursor has moved on by 0.25 / 0.5 = 0.5. On the
        // engine's metronome the 0.25 s of latency cancels the 0.25 s that passed, and the cursor
        // is right on the mark.
        const double expected = on == RunClock::free ? newest.position + 0.5 : newest.position;
        EXPECT_NEAR(*run->cursorAt(t), expected, 1e-9);
        startTask(run->stop());
        clock.advance(Millis{50});
    }
}

TEST_F(WorkoutRunTest, stoppingTwiceSendsNothingMoreAndAStoppedRunIsNotFinished) {
    // Gives the player's metronome a known state before the run, because start() saves whatever it
    // finds for stop() to bring back.
    rig->setMetronome(Metronome{.on = true, .bpm = 90});
    clock.advance(Millis{300});
    ASSERT_TRUE(rig->state().metronome.on);
    auto run = runOf({exerciseOf(fourFour)}, RunClock::click);
    startTask(run->start(0, 0));
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::playing; }));
    const std::size_t before = sentCount();
    startTask(run->stop());
    clock.advance(Millis{20});
    EXPECT_EQ(run->phase(), RunPhase::done);
    EXPECT_FALSE(run->finished());
    const std::vector<Json> sent = sentSince(before);
    ASSERT_EQ(sent.size(), 2u);
    // The saved metronome comes back: switched off, then as it was.
    EXPECT_EQ(sent[0]["metronome"]["on"], false);
    EXPECT_EQ(sent[1]["metronome"]["on"], true);
    EXPECT_EQ(sent[1]["metronome"]["bpm"], 90.0);
    const std::size_t after = sentCount();
    // The phase is already done, so the call returns at once: it sends nothing and cannot turn a
    // stopped run into a finished one.
    startTask(run->stop(true));
    clock.advance(Millis{20});
    EXPECT_EQ(sentCount(), after);
    EXPECT_FALSE(run->finished());
}

// An engine that ends mid-bar clicks and hears nothing more: the run pauses where that bar
// starts, stays paused whatever time passes, and plays on from the bar when asked.
TEST_F(WorkoutRunTest, anEngineThatEndsPausesTheRunAtTheStartOfItsBar) {
    for (RunClock on : {RunClock::click, RunClock::free}) {
        SCOPED_TRACE(on == RunClock::click ? "click" : "free");
        rig = std::make_unique<RigController>(line, clock);  // a live engine for each clock
        clock.advance(Millis{10});
        ASSERT_TRUE(rig->engineLive());
        auto run = runOf({exerciseOf(sixBars)}, on);
        startTask(run->start(0, 0));
        // Positions on clicks are whole numbers, so this waits for position 6, the third click of
        // bar 1.
        ASSERT_TRUE(runUntil([&] { return run->position() && *run->position() > 5.5; }));
        emit line.ended();
        ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::paused; }, 100));
        // Ten clicks' worth of time at 120, enough to show that no timer still drives the run.
        clock.advance(Millis{5000});
        EXPECT_EQ(run->phase(), RunPhase::paused);
        // The position is dropped on pausing. The bar is then read from the start position, which
        // was moved back from 6 to 4, the start of bar 1.
        EXPECT_FALSE(run->position());
        EXPECT_EQ(run->bar(), 1);
        startTask(run->stop());
        clock.advance(Millis{50});
    }
}

// The commands of each clock, in the order the run sends them.
TEST_F(WorkoutRunTest, theRequestsFollowTheClock) {
    rig->setMetronome(Metronome{.on = true, .bpm = 90});
    clock.advance(Millis{300});
    struct Case {
        RunClock on;
        std::vector<std::string> started;  // start until the count-in
        std::vector<std::string> paused;
        std::vector<std::string> resting;  // after the first exercise
        std::vector<std::string> stopped;
    };
    // The click clock switches the metronome off and on to restart its count. The other two only
    // silence a metronome that is on. Stopping restores the saved one with two messages, and the
    // free clock sends nothing on a pause or a rest.
    const Case cases[] = {
        {RunClock::click, {"set_metronome", "set_metronome"}, {"set_metronome"}, {"set_metronome"},
         {"set_metronome", "set_metronome"}},
        {RunClock::free, {"set_metronome"}, {}, {}, {"set_metronome", "set_metronome"}},
        {RunClock::backing, {"put_asset", "set_metronome", "play_backing"}, {"stop_backing"},
         {"stop_backing", "set_metronome"}, {"stop_backing", "set_metronome", "set_metronome"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.on));
        // The free and backing cases expect a message that silences the metronome, and it is sent
        // only if the metronome is on. Each stop must therefore have restored it before the next
        // case.
        ASSERT_TRUE(rig->state().metronome.on);
        const BackingTrack track("Track", silentTrack(20), 20, 2.0, 120);
        // A rest needs another exercise after it, hence two. Its 5 s outlast the few milliseconds
        // the test spends in it.
        auto run = runOf({exerciseOf(R"({"tempo":120,"beats":1,"bars":["6.0"]})", {120}, 1, 5),
                          exerciseOf(R"({"tempo":120,"beats":1,"bars":["6.0"]})", {120}, 1)},
                         c.on, 1, track);
        std::size_t from = sentCount();
        startTask(run->start(0, 0));
        ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::countIn; }));
        EXPECT_EQ(typesSince(from), c.started);
        from = sentCount();
        startTask(run->pause());
        clock.advance(Millis{10});
        EXPECT_EQ(typesSince(from), c.paused);
        startTask(run->resume());
        ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::resting; }));
        // The resting commands went out as the rest began, last.
        const std::vector<std::string> all = typesSince(0);
        // How many commands come before the rest depends on the clock, so only the tail of the
        // whole list is compared.
        EXPECT_EQ(std::vector<std::string>(all.end() - static_cast<std::ptrdiff_t>(c.resting.size()), all.end()),
                  c.resting);
        clock.advance(Millis{10});
        from = sentCount();
        startTask(run->stop());
        clock.advance(Millis{10});
        EXPECT_EQ(typesSince(from), c.stopped);
        clock.advance(Millis{10});
        ASSERT_TRUE(rig->state().metronome.on);
    }
}

TEST_F(WorkoutRunTest, aRefusedBackingEndsTheRunWithTheEnginesReason) {
    const std::string notSound = "not a sound";
    // The upload's answer does not end the run. The refusal that counts is the one to
    // play_backing.
    const BackingTrack track("Noise", std::vector<std::uint8_t>(notSound.begin(), notSound.end()), 20, 0, 120);
    auto run = runOf({exerciseOf(fourFour)}, RunClock::backing, 1, track);
    startTask(run->start(0, 0));
    ASSERT_TRUE(runUntil([&] { return run->phase() == RunPhase::done; }, 1000));
    // A refusal goes through stop() with its default, so the run is done but not finished.
    EXPECT_FALSE(run->finished());
    ASSERT_TRUE(run->error());
    EXPECT_NE(run->error()->find("Noise is not sound"), std::string::npos) << *run->error();
}

}  // namespace
}  // namespace ondrel::app::testing
