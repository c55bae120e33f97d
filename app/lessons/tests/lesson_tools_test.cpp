// Audio examples, pitch checks and the cursor calibration.
#include "app/lessons/audio_example.hpp"
#include "app/lessons/cursor_calibration.hpp"
#include "app/lessons/pitch_check.hpp"
#include "app/lessons/tests/run_support.hpp"
#include "app/rig/tests/controller_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace ondrel::app::testing {
namespace {

// ---- PitchCheck ----

TEST(PitchCheck, aSingCheckTakesAnyOctaveAndAPlayCheckDoesNot) {
    for (const bool sing : {true, false}) {
        PitchCheck check({57}, 25, sing);
        check.hear(440.0, 0.0);
        ASSERT_TRUE(check.cents());
        EXPECT_NEAR(*check.cents(), sing ? 0.0 : 1200.0, 1e-9);
        check.hear(440.0, 0.3);
        EXPECT_EQ(check.complete(), sing);
    }
    // The nearest octave: half a semitone more than an octave low reads 50 cents flat.
    PitchCheck folded({69}, 100, true);
    folded.hear(440.0 * std::pow(2.0, -12.5 / 12.0), 0.0);
    EXPECT_NEAR(*folded.cents(), -50.0, 1e-9);
}

TEST(PitchCheck, theHoldMustNotBreak) {
    PitchCheck check({60, 62}, 20, false);
    const double c4 = 440.0 * std::pow(2.0, -9.0 / 12.0);
    const double d4 = 440.0 * std::pow(2.0, -7.0 / 12.0);
    check.hear(c4, 0.0);
    check.hear(c4, 0.2);
    check.hear(c4 * 1.05, 0.25);  // 84 cents sharp: the hold breaks
    EXPECT_FALSE(check.since());
    check.hear(c4, 0.3);
    EXPECT_EQ(check.since(), 0.3);
    check.hear(c4, 0.5);
    EXPECT_EQ(check.index(), 0u);
    check.hear(std::nullopt, 0.55);  // no pitch breaks it too
    EXPECT_FALSE(check.cents());
    check.hear(c4, 0.6);
    check.hear(c4, 0.9);
    EXPECT_EQ(check.index(), 1u);
    EXPECT_FALSE(check.cents());
    check.hear(d4, 1.0);
    check.hear(d4, 1.3);
    EXPECT_TRUE(check.complete());
    check.hear(c4, 1.4);  // nothing once complete
    EXPECT_FALSE(check.cents());
}

// ---- CursorCalibration ----

class CalibrationTest : public ControllerTest {
  protected:
    std::string metersLine(std::int64_t count) {
        return line({{"type", "meters"},
                     {"input_peak", 0.0},
                     {"output_peak", 0.0},
                     {"load", 0.1},
                     {"click", {{"count", count}, {"beat", (count - 1) % 4}, {"heard", true}, {"ago", 0.01}}}});
    }
    // Starts the calibration, the engine answering both metronome commands.
    void startCalibration(CursorCalibration& calibration) {
        greet();
        startTask(calibration.start());
        ASSERT_EQ(transport.last()["type"], "set_metronome");
        EXPECT_EQ(transport.last()["metronome"]["on"], false);
        answerLast();
        EXPECT_EQ(transport.last()["metronome"]["on"], true);
        EXPECT_EQ(transport.last()["metronome"]["bpm"], 60.0);
        answerLast();
    }
};

TEST_F(CalibrationTest, theMedianOfTheNewestEightTapsIsTheLatency) {
    CursorCalibration calibration(*rig, &clock);
    // A meters message from before the restart is never taken for a click.
    transport.deliver(metersLine(7));
    startCalibration(calibration);
    EXPECT_EQ(calibration.clicks(), 0);
    calibration.tap();  // no click yet
    EXPECT_TRUE(calibration.offsets().empty());
    EXPECT_EQ(calibration.cursor(0), 0.0);

    const auto click = [&](std::int64_t count) { transport.deliver(metersLine(count)); };
    const double taps[] = {0.10, 0.12, 0.14, 0.30};
    std::int64_t count = 1;
    for (std::size_t i = 0; i < 4; ++i, ++count) {
        click(count);
        clock.advance(Millis{static_cast<int>(std::lround(taps[i] * 1000))});
        calibration.tap();
        if (i == 2) {
            EXPECT_FALSE(calibration.measured());  // three taps
        }
        clock.advance(Millis{1000 - static_cast<int>(std::lround(taps[i] * 1000))});
    }
    EXPECT_EQ(calibration.clicks(), 4);
    ASSERT_TRUE(calibration.measured());
    EXPECT_NEAR(*calibration.measured(), 0.13, 1e-9);
    // The same click again is no new click; a tap just before the next click is early.
    click(count - 1);
    EXPECT_EQ(calibration.clicks(), 4);
    // The cursor: click 4 was marked 1 s ago at position 3.
    EXPECT_NEAR(calibration.cursor(0.5), 3.5, 1e-9);

    // Eight taps are kept: the ninth pushes out the first.
    for (int i = 0; i < 5; ++i, ++count) {
        click(count);
        clock.advance(Millis{900});
        calibration.tap();  // 0.1 s early
        clock.advance(Millis{100});
    }
    ASSERT_EQ(calibration.offsets().size(), 8u);
    EXPECT_NEAR(calibration.offsets().front(), 0.12, 1e-9);
    EXPECT_NEAR(calibration.offsets().back(), -0.1, 1e-9);

    // Stopping puts the saved metronome back (it was off: switched off only).
    const std::size_t before = transport.sent.size();
    startTask(calibration.stop());
    ASSERT_EQ(transport.sent.size(), before + 1);
    EXPECT_EQ(transport.last()["metronome"]["on"], false);
    EXPECT_EQ(transport.last()["metronome"]["bpm"], 100.0);
    answerLast();
    click(count);
    EXPECT_FALSE(calibration.running());
}

// ---- AudioExample ----

class AudioExampleTest : public OnMockEngine {
  protected:
    bool runUntil(const std::function<bool()>& done, int limit = 20000) {
        for (int i = 0; i < limit && !done(); ++i) clock.advance(Millis{1});
        return done();
    }
    std::optional<double> lastPlayedAt() const {
        std::optional<double> at;
        for (const Json& j : sentSince(0))
            if (j["type"] == "play_backing") at = j["at"].get<double>();
        return at;
    }
};

TEST_F(AudioExampleTest, speedsStayWithinHalfAndWhole) {
    AudioExample example(*rig, "Lesson · Sound", silentTrack(2));
    EXPECT_DOUBLE_EQ(example.seconds(), 2.0);
    example.setSpeed(2);
    EXPECT_EQ(example.speed(), 1.0);
    example.setSpeed(0.25);
    EXPECT_EQ(example.speed(), 0.5);
    example.setSpeed(0.75);
    EXPECT_EQ(example.speed(), 0.75);
}

TEST_F(AudioExampleTest, playsToTheEndPausesAndContinues) {
    AudioExample example(*rig, "Lesson · Sound", silentTrack(6));
    example.setLoop(false);
    startTask(example.play());
    ASSERT_TRUE(runUntil([&] { return example.playing(); }));
    std::size_t puts = 0;
    for (const Json& j : sentSince(0)) puts += j["type"] == "put_asset" ? 1 : 0;
    EXPECT_EQ(puts, 1u);
    EXPECT_EQ(lastPlayedAt(), 0.0);
    // Paused on the way, and played again from where it stood.
    ASSERT_TRUE(runUntil([&] { return example.position() >= 3.2; }));
    const double paused = example.position();
    startTask(example.pause());
    clock.advance(Millis{100});
    EXPECT_FALSE(example.playing());
    EXPECT_EQ(example.position(), paused);
    startTask(example.play());
    clock.advance(Millis{10});
    EXPECT_EQ(lastPlayedAt(), paused);
    // Played to the end without the loop: it stops at the end, and the next play starts at 0.
    ASSERT_TRUE(runUntil([&] { return !example.playing(); }));
    EXPECT_EQ(example.position(), 6.0);
    startTask(example.play());
    clock.advance(Millis{10});
    EXPECT_EQ(lastPlayedAt(), 0.0);
    puts = 0;
    for (const Json& j : sentSince(0)) puts += j["type"] == "put_asset" ? 1 : 0;
    EXPECT_EQ(puts, 1u);  // the asset is put once
    // With the loop on, the engine's repetition goes on past the end.
    example.setLoop(true);
    clock.advance(Millis{7000});
    EXPECT_TRUE(example.playing());
    EXPECT_LT(example.position(), 6.0);
    example.dispose();
    clock.advance(Millis{10});
    EXPECT_FALSE(example.playing());
}

TEST_F(AudioExampleTest, aRefusalStopsTheExampleWithTheEnginesReason) {
    const std::string notSound = "no sound";
    AudioExample example(*rig, "Broken", std::vector<std::uint8_t>(notSound.begin(), notSound.end()));
    EXPECT_EQ(example.seconds(), 0.0);
    startTask(example.play());
    clock.advance(Millis{20});
    EXPECT_FALSE(example.playing());
    ASSERT_TRUE(example.error());
    EXPECT_NE(example.error()->find("not sound"), std::string::npos) << *example.error();
}

TEST_F(CalibrationTest, anExampleNeedsABackingPlayerAndALeftExampleDoesNotStart) {
    AudioExample example(*rig, "Sound", silentTrack(1));
    greet();  // an engine without a backing player
    const std::size_t before = transport.sent.size();
    startTask(example.play());
    EXPECT_EQ(transport.sent.size(), before);

    Json capabilities = capabilitiesJson();
    capabilities["backing"] = true;
    transport.deliver(line({{"type", "welcome"},
                            {"protocol", 1},
                            {"engine", "test engine"},
                            {"capabilities", capabilities},
                            {"state", stateJson(0)}}));
    startTask(example.play());
    ASSERT_EQ(transport.last()["type"], "put_asset");
    EXPECT_EQ(transport.last()["asset"], example.asset());
    // The screen goes while the asset is on its way: no playback is asked for.
    example.leave();
    answerLast();
    EXPECT_EQ(transport.last()["type"], "put_asset");
    EXPECT_FALSE(example.playing());
}

}  // namespace
}  // namespace ondrel::app::testing
