#include "ondrel-studio/input_analysers.hpp"

#include "shifter_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace ondrel::engine {
namespace {

using C = p::Command;

p::Request watch_tuner(std::uint32_t id, bool on) {
    return p::Request{id, p::Command{C::Watch{.meters = false, .tuner = on, .mute = false, .voice = false}}};
}

// Writes samples into the engine's input ring as the audio thread does, in device-sized pieces.
void feed_analysers(Engine& e, const std::vector<float>& samples) {
    for (std::size_t at = 0; at < samples.size(); at += 128) {
        const std::size_t n = std::min<std::size_t>(128, samples.size() - at);
        e.shared()->input.push(std::span<const float>(samples.data() + at, n));
    }
}

p::Tuner reading(Engine& e) {
    auto m = e.tuner();
    EXPECT_TRUE(m);
    if (!m) return {};
    return std::get<p::Tuner>(*m);
}

TEST(InputAnalysers, TheEngineReadsPitchAndLevelOfTheInputAndFollowsARateChange) {
    Engine e(48000, make_input_analysers());
    EXPECT_FALSE(e.tuner()) << "no reading while the tuner is not watched";
    (void)e.handle(watch_tuner(1, true));
    EXPECT_EQ(reading(e).hertz, std::nullopt) << "no input yet";

    for (const double rate : {48000.0, 44100.0, 96000.0}) {
        if (rate != 48000.0) (void)e.set_format(rate);
        for (const double hz : {82.407, 110.0, 440.0}) {
            feed_analysers(e, test::sine(hz, rate, 16384, 0.5));
            const p::Tuner t = reading(e);
            ASSERT_TRUE(t.hertz) << hz << " Hz at " << rate;
            EXPECT_LT(std::abs(test::cents(*t.hertz, hz)), 0.1)
                << *t.hertz << " for " << hz << " Hz at " << rate;
            EXPECT_NEAR(t.level, 0.5, 0.01);
        }
        feed_analysers(e, std::vector<float>(16384, 0.0f));
        const p::Tuner quiet = reading(e);
        EXPECT_EQ(quiet.hertz, std::nullopt);
        EXPECT_EQ(quiet.level, 0.0f);
    }
}

TEST(InputAnalysers, StrikesCountFromWhenTheTunerIsWatched) {
    Engine e(48000, make_input_analysers());
    // A loud note before the tuner is watched is history, not a strike.
    feed_analysers(e, test::sine(110, 48000, 4800, 0.5));
    e.shared()->input.enabled.store(true);
    feed_analysers(e, test::sine(110, 48000, 4800, 0.5));
    (void)e.handle(watch_tuner(1, true));
    feed_analysers(e, std::vector<float>(4800, 0.0f));
    EXPECT_EQ(reading(e).strike, std::nullopt);

    // Silence, then a pluck: one strike, as old as the samples after its first block.
    std::vector<float> pluck = test::sine(110, 48000, 2400, 0.5);
    feed_analysers(e, pluck);
    const p::Tuner struck = reading(e);
    ASSERT_TRUE(struck.strike);
    EXPECT_NEAR(*struck.strike, 2400.0 / 48000.0, 48.0 / 48000.0);
    // The note rings on at its level: no new strike.
    feed_analysers(e, test::sine(110, 48000, 4800, 0.5));
    EXPECT_EQ(reading(e).strike, std::nullopt);
}

TEST(InputAnalysers, ReadingsAndStrikesTellWhereOnTheFrameClockTheyWereHeard) {
    Engine e(48000, make_input_analysers());
    e.shared()->input.enabled.store(true);
    (void)e.handle(watch_tuner(1, true));
    // Input sample n came in with output frame 96000 + n (the ring was enabled two seconds in).
    e.shared()->input_origin.store(96000);
    feed_analysers(e, std::vector<float>(9600, 0.0f));
    const p::Tuner quiet = reading(e);
    ASSERT_TRUE(quiet.clock);
    // The middle of the newest 4096 samples.
    EXPECT_DOUBLE_EQ(*quiet.clock, (96000.0 + 9600 - 2048) / 48000.0);
    EXPECT_FALSE(quiet.strike_clock);

    feed_analysers(e, test::sine(110, 48000, 2400, 0.5));
    const p::Tuner struck = reading(e);
    ASSERT_TRUE(struck.strike && struck.strike_clock);
    EXPECT_NEAR(*struck.strike_clock, (96000.0 + 9600) / 48000.0, 48.0 / 48000.0);
    // The age and the moment agree: the strike is as old as the ring's newest sample is past it.
    EXPECT_NEAR(*struck.strike_clock + *struck.strike, (96000.0 + 12000) / 48000.0, 1e-6);
    EXPECT_DOUBLE_EQ(*struck.clock, (96000.0 + 12000 - 2048) / 48000.0);
}

}  // namespace
}  // namespace ondrel::engine
