/*
 * Renders a backing track through BackingPlayer offline and checks the samples, pitch and reported
 * position that come out. Each test builds a sine with sine_track, hands it to play, drives the
 * player in 128-frame blocks through BackingRun, then looks at the collected output or at the
 * track the player gives back. Pitch is judged by timing zero crossings, which tells a stretched
 * track apart from a resampled one. Positions are in seconds of the track, while the spans given
 * to play and update are in frames.
 */
#include "ondrel-studio/backing.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

namespace ondrel::engine {
namespace {

// Mono, with a peak of 0.5. The length is cut to whole samples, and hz is relative to the given
// rate, so a 44100 Hz track holds the right tone when it is declared as 44100 to play.
SampleBuffer sine_track(double hz, double seconds, double rate = 48000) {
    auto buffer = std::make_shared<std::vector<float>>(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < buffer->size(); ++i)
        (*buffer)[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / rate));
    return buffer;
}

struct BackingRun {
    BackingPlayer player{48000};
    // Starts as the "no position" bit pattern, the same one the stop test expects to find again
    // afterwards.
    AtomicF32 position{std::bit_cast<float>(none_u32)};
    std::vector<float> left, right;
    std::vector<float> positions;

    void run(std::size_t frames) {
        std::vector<float> l(128), r(128);
        // Works in whole blocks, so a length that is no multiple of 128 is rounded up: run(4800)
        // renders 38 blocks, 4864 frames.
        for (std::size_t done = 0; done < frames; done += 128) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            player.render(l.data(), r.data(), 128, position);
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
            positions.push_back(position.load());
        }
    }
};

// Frequency from zero crossings over [from, to), interpolating each crossing.
double frequency(const std::vector<float>& x, std::size_t from, std::size_t to, double rate = 48000) {
    double first = -1, last = -1;
    int count = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (x[i - 1] < 0 && x[i] >= 0) {
            // The straight line between the two samples gives the crossing: -0.1 followed by 0.3
            // puts it a quarter of a sample after i - 1.
            const double at = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            if (first < 0) first = at;
            last = at;
            ++count;
        }
    }
    // n upward crossings enclose n - 1 periods, so the range must hold at least two of them.
    return (count - 1) * rate / (last - first);
}

TEST(BackingPlayer, AtSpeedOneFadesInThenPlaysSampleForSample) {
    BackingRun run;
    auto track = sine_track(440, 2);
    EXPECT_EQ(run.player.play(track, track->size(), 48000, 0, 96000, 1, 0), nullptr);
    run.run(48000);
    ASSERT_EQ(run.player.grain(), 720u);
    for (std::size_t k = 0; k < 720; k += 7) {
        // The fade is a squared sine over one grain of 720 frames: 0 at the start, 0.5 at k = 360
        // and 1 at 720, where the plain comparison below takes over.
        const double f = std::pow(std::sin(std::numbers::pi * k / 1440.0), 2);
        ASSERT_NEAR(run.left[k], f * (*track)[k], 1e-6) << k;
    }
    for (std::size_t i = 720; i < 48000; ++i) ASSERT_NEAR(run.left[i], (*track)[i], 1e-6) << i;
    EXPECT_EQ(run.left, run.right);
    EXPECT_NEAR(run.positions.back(), 1.0, 1e-3);
}

TEST(BackingPlayer, HalfSpeedLastsTwiceAsLongAtTheSamePitch) {
    BackingRun run;
    auto track = sine_track(440, 2);
    (void)run.player.play(track, track->size(), 48000, 0, 96000, 0.5, 0);
    run.run(96000);
    EXPECT_NEAR(run.positions.back(), 1.0, 1e-3);  // two seconds played one second of the track
    // The first 4800 samples are left out so that the fade-in does not count. The tolerance is 10
    // cents; resampling at half speed would be 1200 cents off.
    const double hz = frequency(run.left, 4800, 96000);
    EXPECT_NEAR(1200 * std::log2(hz / 440), 0, 10);
}

TEST(BackingPlayer, DoubleSpeedAndAnotherRateKeepThePitch) {
    BackingRun run;
    auto track = sine_track(330, 4, 44100);
    (void)run.player.play(track, track->size(), 44100, 0, 4 * 44100, 2, 0);
    run.run(48000);
    EXPECT_NEAR(run.positions.back(), 2.0, 2e-3);
    const double hz = frequency(run.left, 4800, 48000);
    EXPECT_NEAR(1200 * std::log2(hz / 330), 0, 10);
}

TEST(BackingPlayer, SpanLoopsAndPositionStaysInside) {
    BackingRun run;
    auto track = sine_track(220, 5);
    (void)run.player.play(track, track->size(), 48000, 2 * 48000, 4 * 48000, 1.5, 2 * 48000);
    run.run(5 * 48000);
    // Five seconds at speed 1.5 cover 7.5 s of track, so the 2 s span wraps three times.
    for (float p : run.positions) {
        ASSERT_GE(p, 2.0f);
        ASSERT_LE(p, 4.0f);
    }
    // Moving the span end before the position jumps back to the span start.
    run.player.update(0, 1 * 48000, 1);
    EXPECT_EQ(run.player.ideal(), 0.0);
}

TEST(BackingPlayer, StopFadesOutWithinTwoGrainsAndHandsTheTrackBack) {
    BackingRun run;
    auto track = sine_track(440, 2);
    (void)run.player.play(track, track->size(), 48000, 0, 96000, 1, 0);
    run.run(4800);
    run.player.stop();
    // 1536 frames are 12 blocks, just over the 1440 frames of two grains.
    run.run(1536);
    EXPECT_FALSE(run.player.has_track());
    EXPECT_EQ(run.position.bits(), none_u32);
    EXPECT_EQ(run.player.take_released(), track);
    // The stop takes effect at frame 4864 because run rounds up, so silence is asked for from 1376
    // frames after it.
    for (std::size_t i = 4800 + 1440; i < run.left.size(); ++i) ASSERT_EQ(run.left[i], 0.0f);
}

TEST(BackingPlayer, NewPlayReplacesTheTrackAtOnce) {
    BackingRun run;
    auto first = sine_track(440, 1);
    auto second = sine_track(220, 1);
    (void)run.player.play(first, first->size(), 48000, 0, 48000, 1, 0);
    run.run(1280);
    // The displaced track comes back from play itself, where the first test gets null because
    // nothing was loaded.
    EXPECT_EQ(run.player.play(second, second->size(), 48000, 0, 48000, 1, 0), first);
}

}  // namespace
}  // namespace ondrel::engine
