// The simulated engine's 40 ms clock over virtual time: meters, tuner, looper tracks, players and
// the metronome.
#include "app/engine/mock_engine.hpp"
#include "app/engine/tests/mock_session.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ondrel::app {
namespace {

using testing::fuzzNetlist;
using testing::MockSession;
using testing::only;
using testing::seed;

// The first flag asks for meters and the second for the tuner. With meters on, each 40 ms tick
// sends one reading.
constexpr Watch meters{true, false, false, false, false};

// The demo assets, none of them in the rig.
std::vector<MockSeed> noRig() {
    std::vector<MockSeed> seeds = testing::demoSeeds();
    for (MockSeed& seed : seeds) seed.inRig = false;
    return seeds;
}

std::vector<MockSeed> oneFuzz() {
    return {seed(Format::netlist, "Fuzz", fuzzNetlist, true)};
}

// The expected signal before scaling: every 1.3 s it starts again and decays as e^(-2.5t), while a
// slow wobble scales it by 0.5 to 1.
double pluck(double t) {
    return std::exp(std::fmod(t, 1.3) * -2.5) * (0.75 + 0.25 * std::sin(7 * t));
}

// Distance in hundredths of a semitone; negative means flat of the reference.
double cents(double hertz, double reference) {
    return 1200 * std::log2(hertz / reference);
}

TEST(MockClock, runsOnlyWhileSomethingNeedsIt) {
    MockSession s(noRig());
    EXPECT_FALSE(s.engine.clockRunning());
    s.ok(meters);
    EXPECT_TRUE(s.engine.clockRunning());
    EXPECT_EQ(only<Meters>(s.wait(Millis(400))).size(), 10u);
    s.ok(Watch{false, false, false, false, false});
    EXPECT_FALSE(s.engine.clockRunning());
    EXPECT_TRUE(s.wait(Millis(400)).empty());
}

TEST(MockClock, theInputIsAPluckedStringEvery1300ms) {
    MockSession s(noRig());
    s.ok(meters);
    const std::vector<Meters> readings = only<Meters>(s.wait(Millis(3000)));
    ASSERT_EQ(readings.size(), 75u);
    double t = 0;
    for (std::size_t i = 0; i < readings.size(); ++i) {
        // The first reading belongs to 0.04 s, not 0, so time moves on before the comparison. 3000
        // ms make 75 readings.
        t += 0.04;
        EXPECT_NEAR(readings[i].inputPeak, 0.5 * pluck(t), 1e-12) << i;
        EXPECT_DOUBLE_EQ(readings[i].outputPeak, readings[i].inputPeak);  // no blocks, 0 dB
        EXPECT_DOUBLE_EQ(readings[i].load, 0.01);
        EXPECT_TRUE(readings[i].loops.empty());
        EXPECT_FALSE(readings[i].click || readings[i].latency || readings[i].guitar ||
                     readings[i].voicePosition);
    }
    // A new pluck at 1.3 s and 2.6 s: the level jumps from its tail back to between 0.25 and 0.5.
    for (const auto& [before, after] : {std::pair{31u, 32u}, std::pair{63u, 65u}}) {
        // Readings 31 and 32 lie at 1.28 and 1.32 s, either side of a pluck. Reading 64 falls on
        // 2.6 s itself, where rounding decides between old tail and new pluck, so the second pair
        // skips it and compares 2.56 with 2.64 s.
        EXPECT_LT(readings[before].inputPeak, 0.05);
        EXPECT_GT(readings[after].inputPeak, 0.25);
        EXPECT_LT(readings[after].inputPeak, 0.5);
    }
    // A clip that does not play is silence.
    s.ok(SetSource{ClipSource{assetIdOf(testing::silentWav(1.0))}});
    EXPECT_EQ(only<Meters>(s.wait(Millis(40))).at(0).inputPeak, 0.0);
}

TEST(MockClock, blocksShapeTheSignalAndTheLoad) {
    MockSession s(oneFuzz());
    s.ok(meters);
    Meters m = only<Meters>(s.wait(Millis(40))).at(0);
    // The block triples the signal, limits it at 1 and scales by 0.6. On the first tick the input
    // is about 0.37, so 3 × 0.37 already hits the limit and the output is 0.6.
    EXPECT_NEAR(m.outputPeak, std::min(3 * m.inputPeak, 1.0) * 0.6, 1e-12);
    EXPECT_NEAR(m.load, 0.01 + 0.02 + 0.008 * 3, 1e-12);

    s.ok(SetOversampling{1, 2});
    m = only<Meters>(s.wait(Millis(40))).at(0);
    // Oversampling doubles the block's share but not the base load: 0.01 + 2 × 0.044 = 0.098.
    EXPECT_NEAR(m.load, 0.098, 1e-12);

    s.ok(SetBypass{1, true});
    m = only<Meters>(s.wait(Millis(40))).at(0);
    EXPECT_DOUBLE_EQ(m.outputPeak, m.inputPeak);
    // A bypassed block costs nothing and leaves just the base load.
    EXPECT_DOUBLE_EQ(m.load, 0.01);
}

TEST(MockClock, aClippingOutputTurnsTheOutputLevelDown) {
    MockSession s(oneFuzz());
    s.ok(SetLevels{20, 12});
    s.ok(meters);
    const std::vector<Message> tick = s.wait(Millis(40));
    ASSERT_EQ(tick.size(), 2u);
    const RigState& lowered = std::get<StateMessage>(tick[0]).state;
    const Meters& m = std::get<Meters>(tick[1]);
    // 0.6 after the block, times +12 dB, is 2.39: 12 - 7.57 dB, down to a whole dB.
    EXPECT_EQ(lowered.rig.outputDb, 4.0);
    // The new state is sent ahead of the meters, but this reading still shows the clipped peak;
    // the lower level takes effect on the next tick.
    EXPECT_EQ(m.outputPeak, 1.0);
    const std::vector<Message> next = s.wait(Millis(40));
    // At 4 dB the peak is 0.6 × 1.585 = 0.95, below clipping, so no further state message comes
    // with the meters.
    ASSERT_EQ(next.size(), 1u);
    EXPECT_NEAR(std::get<Meters>(next[0]).outputPeak, 0.6 * std::pow(10.0, 4.0 / 20), 1e-12);
}

// Returns the tracks of the last reading in the wait. Meters must be watched and the wait must
// cover at least one tick, or back() has nothing to return.
std::vector<LoopMeter> tracksAfter(MockSession& s, Millis wait) {
    return only<Meters>(s.wait(wait)).back().loops;
}

TEST(MockClock, looperTracksMoveThroughTheirStates) {
    MockSession s({seed(Format::looper, "Looper", "looper", true)});
    s.ok(meters);
    EXPECT_EQ(tracksAfter(s, Millis(40)).size(), 4u);  // never used: four empty tracks
    s.ok(Loop{1, 0, LoopAction::record});
    std::vector<LoopMeter> loops = tracksAfter(s, Millis(2000));
    EXPECT_EQ(loops[0].state, LoopState::recording);
    EXPECT_NEAR(loops[0].seconds, 2.0, 1e-9);  // while recording, the seconds so far
    EXPECT_EQ(loops[1].state, LoopState::empty);

    struct Step {
        LoopAction action;
        LoopState state;
        double position;  // one tick after the action
    };
    // The second record closes the pass and plays from its start, hence 0.04 after one tick.
    // Overdub and undo let the position run on to 0.12, stop holds it there, and play begins again
    // from 0. The length stays 2 s throughout.
    const Step steps[] = {
        {LoopAction::record, LoopState::playing, 0.04}, {LoopAction::record, LoopState::overdubbing, 0.08},
        {LoopAction::undo, LoopState::playing, 0.12},   {LoopAction::stop, LoopState::stopped, 0.12},
        {LoopAction::play, LoopState::playing, 0.04},   {LoopAction::clear, LoopState::empty, 0.0}};
    for (const Step& step : steps) {
        s.ok(Loop{1, 0, step.action});
        loops = tracksAfter(s, Millis(40));
        EXPECT_EQ(loops[0].state, step.state) << wireOf(step.action);
        EXPECT_NEAR(loops[0].position, step.position, 1e-9) << wireOf(step.action);
        if (step.state != LoopState::empty) {
            EXPECT_NEAR(loops[0].seconds, 2.0, 1e-9);
        }
    }

    // Nothing recorded before the stop: the track stays empty.
    s.ok(Loop{1, 1, LoopAction::record});
    // Sent with no tick since the record, so the pass has no length to keep.
    s.ok(Loop{1, 1, LoopAction::stop});
    EXPECT_EQ(tracksAfter(s, Millis(40))[1].state, LoopState::empty);

    // A pass closes by itself at 30 s.
    s.ok(Loop{1, 2, LoopAction::record});
    // 30 s are 750 ticks; the two extra leave room for the closing tick to come late through
    // rounding, and the 0.05 tolerance below covers one tick of overshoot.
    loops = tracksAfter(s, Millis(30080));
    EXPECT_EQ(loops[2].state, LoopState::playing);
    EXPECT_NEAR(loops[2].seconds, 30.0, 0.05);
}

struct Clicked {
    double due;  // clock time the click was due
    Click click;
};

// Collects each click once and works out when it was due. Time counts from the call, by meter
// readings, so call it right after the metronome is switched on and with meters watched.
std::vector<Clicked> clicks(MockSession& s, Millis over) {
    std::vector<Clicked> out;
    double t = 0;
    for (const Message& m : s.wait(over)) {
        const Meters* meter = std::get_if<Meters>(&m);
        if (meter == nullptr) continue;
        t += 0.04;
        // A reading repeats the latest click until the next one, so only a new count marks a new
        // click. At 120 bpm the second is seen on the tick at 0.52 s with `ago` 0.02, which gives
        // 0.5.
        if (meter->click && (out.empty() || out.back().click.count != meter->click->count))
            out.push_back({t - meter->click->ago.value(), *meter->click});
    }
    return out;
}

TEST(MockClock, metronomeClicksOnItsBeats) {
    struct Case {
        double bpm;
        std::int64_t beats;
        std::int64_t unit;
        double every;
    };
    // The tempo counts quarter notes, so the gap is 60 / bpm × 4 / unit: 120 bpm in 6/8 gives 0.5
    // × 4 / 8 = 0.25 s.
    for (const Case& c : {Case{120, 4, 4, 0.5}, Case{120, 6, 8, 0.25}, Case{90, 3, 4, 60.0 / 90}}) {
        MockSession s(noRig());
        s.ok(meters);
        s.ok(SetMetronome{Metronome{true, c.bpm, c.beats, c.unit, 0.5, 0, true}});
        const std::vector<Clicked> heard = clicks(s, Millis(4000));
        ASSERT_GE(heard.size(), 6u);
        EXPECT_EQ(heard[0].click.count, 1);
        EXPECT_EQ(heard[0].click.beat, 0);
        EXPECT_NEAR(heard[0].click.ago.value(), 0.04, 1e-12);  // the first click falls on the first tick
        for (std::size_t i = 0; i < heard.size(); ++i) {
            EXPECT_NEAR(heard[i].due, i * c.every, 1e-9) << c.bpm << " " << i;
            EXPECT_EQ(heard[i].click.beat, static_cast<std::int64_t>(i) % c.beats);
            EXPECT_TRUE(heard[i].click.heard);
            EXPECT_GE(heard[i].click.ago.value(), 0.0);
        }
    }
}

TEST(MockClock, droppedClicksKeepTheFirstBeat) {
    MockSession s(noRig());
    s.ok(meters);
    s.ok(SetMetronome{Metronome{true, 240, 4, 4, 0.5, 1, true}});
    const std::vector<Clicked> heard = clicks(s, Millis(4000));
    ASSERT_GE(heard.size(), 12u);
    // Dropped clicks are still reported and counted, only with `heard` false, so the beat numbers
    // run on unbroken.
    for (const Clicked& c : heard) EXPECT_EQ(c.click.heard, c.click.beat == 0) << c.click.count;
    s.ok(SetMetronome{Metronome{false, 240, 4, 4, 0.5, 1, true}});
    EXPECT_FALSE(only<Meters>(s.wait(Millis(40))).at(0).click);
}

TEST(MockClock, aClipPlaysToItsEnd) {
    MockSession s(noRig());
    s.ok(SetSource{ClipSource{assetIdOf(testing::silentWav(1.0))}});
    s.ok(SetPlayer{true, false});
    // No meters are watched here: the playing clip alone keeps the clock going, and 24 ticks (960
    // ms) pass without a message.
    EXPECT_TRUE(s.wait(Millis(960)).empty());
    const std::vector<Message> end = s.wait(Millis(40));  // the 25th tick
    ASSERT_EQ(end.size(), 1u);
    EXPECT_FALSE(std::get<StateMessage>(end[0]).state.io.playing);
    EXPECT_FALSE(s.engine.clockRunning());

    s.ok(SetPlayer{true, true});
    // With the second flag set the clip repeats: 3 s take it past its end without a state message.
    EXPECT_TRUE(s.wait(Millis(3000)).empty());
    EXPECT_TRUE(s.engine.state().io.playing);
}

TEST(MockClock, aBackingTrackLoopsBetweenItsBounds) {
    MockSession s(noRig());
    s.ok(meters);
    s.ok(PlayBacking{assetIdOf(testing::silentWav(6.0)), std::nullopt, 2, 4, 2});
    const std::vector<Meters> readings = only<Meters>(s.wait(Millis(2400)));
    double expected = 2;
    for (const Meters& m : readings) {
        expected += 0.08;
        // Double speed moves 0.08 s per tick, so the 2 s stretch wraps after about 25 ticks. The
        // overshoot past 4 is carried over to keep the pace even.
        if (expected >= 4) expected = 2 + (expected - 4);
        EXPECT_NEAR(m.backingPosition.value(), expected, 1e-9);
        EXPECT_GE(*m.backingPosition, 2.0);
        EXPECT_LT(*m.backingPosition, 4.0);
    }
}

TEST(MockClock, theTunerFollowsTheOpenStrings) {
    MockSession s(noRig());
    s.ok(Watch{false, true, false, false, false});
    const std::vector<Tuner> readings = only<Tuner>(s.wait(Millis(6000)));
    ASSERT_EQ(readings.size(), 150u);
    EXPECT_NEAR(cents(readings[0].hertz.value(), 82.41), -33.7, 0.1);
    double t = 0;
    for (const Tuner& r : readings) {
        t += 0.04;
        EXPECT_EQ(r.hertz.has_value(), r.level > 0.02) << t;
        EXPECT_FALSE(r.strike);
        if (!r.hertz) continue;
        // The low E (82.41 Hz) starts about 35 cents flat and has settled to within 2 by 2.5 s.
        // From 4 s the reading moves to the A at 110 Hz and starts flat again.
        if (t >= 2.5 && t < 4) {
            EXPECT_LE(std::abs(cents(*r.hertz, 82.41)), 2.0) << t;
        } else if (t >= 4) {
            EXPECT_LE(std::abs(cents(*r.hertz, 110.0)), 37.0) << t;  // 35 flat at most, wavering by 2
        }
    }
    // 0.5 × pluck(1.28) is about 0.018, just under the 0.02 below which no pitch is given.
    EXPECT_FALSE(readings[31].hertz);  // the tail of the first pluck, at 1.28 s
}

}  // namespace
}  // namespace ondrel::app
