/*
 * Drives the tuner and the strike detector with synthetic signals and checks what they report.
 * Samples go into a ring by absolute sample number, so expected pitches and strike positions
 * follow from arithmetic on that number. Both detectors must be prepared for a rate before they
 * read the ring. The tuner is asked once the signal is in place, while the strike detector is
 * updated tick by tick and carries its history from one update to the next.
 */
#include "ondrel-studio/tuner.hpp"

#include "shifter_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace ondrel::engine {
namespace {

// The input ring as the audio thread leaves it: 32768 samples and the count written so far.
struct TestRing {
    // Sample n lives at n % 32768, so only the newest 32768 samples can be read back. Asking for
    // an older n gives the newer sample that took its place, with no sign of it.
    static constexpr std::size_t length = 32768;
    std::vector<float> data = std::vector<float>(length, 0.0f);
    std::uint64_t count = 0;

    std::uint64_t written() const { return count; }
    float sample(std::uint64_t n) const { return data[n % length]; }
    // The old count picks the slot and is then raised, so the newest sample is number written() -
    // 1.
    void push(float x) { data[count++ % length] = x; }
    template <class F>
    void push_for(std::size_t samples, F&& signal) {
        // The signal gets the running count, not i. A second push_for therefore goes on where the
        // first stopped: after 40000 samples the next signal starts at n = 40000.
        for (std::size_t i = 0; i < samples; ++i) push(signal(count));
    }
};

// A xorshift generator, so a seed gives the same noise on every run. The seed must not be 0, as
// shifts and exclusive-ors of 0 stay 0 and the output would be a constant -1. Results lie in -1 to
// 1.
struct TunerNoise {
    std::uint32_t state;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

auto tuner_sine(double hz, double rate, double amplitude) {
    return [=](std::uint64_t n) {
        // The phase of 0.3 makes sample 0 nonzero (0.148 at amplitude 0.5). The angle is worked
        // out in double, so a large n does not blur the pitch by rounding.
        return static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(n) / rate + 0.3));
    };
}

TEST(Tuner, AnalysisLengthFollowsTheRate) {
    const struct {
        double rate;
        // From 48000 to 192000 Hz the length grows with the rate and spans about 85 ms. At 384000
        // Hz it stays at 16384, half of TestRing, and spans about 43 ms.
        std::size_t size;
    } cases[] = {{8000, 1024}, {44100, 4096}, {48000, 4096}, {96000, 8192}, {192000, 16384}, {384000, 16384}};
    for (const auto& c : cases) {
        TunerState tuner;
        tuner.prepare(c.rate);
        EXPECT_EQ(tuner.size(), c.size) << c.rate;
    }
}

TEST(Tuner, ReadsPureTonesAcrossTheGuitarToWithinHalfACent) {
    const double tones[] = {41.2, 55.0, 61.74, 82.41, 110.0, 146.83, 196.0, 246.94,
                            329.63, 440.0, 659.26, 880.0, 987.77, 1174.66, 1318.5};
    for (double rate : {44100.0, 48000.0, 96000.0}) {
        TunerState tuner;
        tuner.prepare(rate);
        double worst = 0.0;
        for (double hz : tones) {
            TestRing ring;
            // The extra 1000 samples make the newest size() samples start at number 1000 rather
            // than at the ring's first. The largest push here, 8192 + 1000, still fits the ring
            // without wrapping.
            ring.push_for(tuner.size() + 1000, tuner_sine(hz, rate, 0.5));
            const TunerReading reading = tuner.detect(ring);
            ASSERT_TRUE(reading.hertz) << hz << " at " << rate;
            EXPECT_LT(std::abs(test::cents(*reading.hertz, hz)), 0.5)
                << hz << " at " << rate << " read " << *reading.hertz;
            // The level is on the scale of the sine's amplitude, not its RMS, which would be 0.354
            // here.
            EXPECT_NEAR(reading.level, 0.5f, 0.01f) << hz;
            // Kept only for the printed line; the limit of half a cent is enforced above, tone by
            // tone.
            worst = std::max(worst, std::abs(test::cents(*reading.hertz, hz)));
        }
        std::printf("tuner at %.0f Hz: worst error %.4f cent over 41.2 to 1318.5 Hz\n", rate, worst);
    }
}

TEST(Tuner, GivesNoPitchForSilenceNoiseQuietAndTooLittleInput) {
    TunerState tuner;
    tuner.prepare(48000);

    TestRing short_ring;
    // One sample short of the 4096 needed at 48000 Hz, so even the level stays 0 although the
    // input is loud.
    short_ring.push_for(4095, tuner_sine(110, 48000, 0.5));
    EXPECT_FALSE(tuner.detect(short_ring).hertz);
    EXPECT_EQ(tuner.detect(short_ring).level, 0.0f);

    TestRing silence;
    silence.push_for(8000, [](std::uint64_t) { return 0.0f; });
    EXPECT_FALSE(tuner.detect(silence).hertz);
    EXPECT_EQ(tuner.detect(silence).level, 0.0f);

    TestRing quiet;
    quiet.push_for(8000, tuner_sine(110, 48000, 0.001));
    // Level and pitch are separate answers: a signal too faint for a pitch still has its level
    // measured.
    const TunerReading faint = tuner.detect(quiet);
    EXPECT_FALSE(faint.hertz);
    EXPECT_NEAR(faint.level, 0.001f, 0.0001f);

    for (std::uint32_t seed : {1u, 77u, 12345u, 0xDEADBEEFu}) {
        TunerNoise noise{seed};
        TestRing ring;
        ring.push_for(8000, [&](std::uint64_t) { return 0.5f * noise.next(); });
        const TunerReading reading = tuner.detect(ring);
        EXPECT_FALSE(reading.hertz) << seed << " read " << reading.hertz.value_or(0);
        // The level shows that the noise was loud enough to be heard, so the missing pitch comes
        // from the lack of a period and not from quietness.
        EXPECT_GT(reading.level, 0.3f);
    }
}

TEST(Tuner, PitchesOutsideItsRange) {
    TunerState tuner;
    tuner.prepare(48000);
    TestRing low;
    low.push_for(8000, tuner_sine(20, 48000, 0.5));  // its period of 2400 lies beyond the longest lag
    EXPECT_FALSE(tuner.detect(low).hertz);
    TestRing high;
    high.push_for(8000, tuner_sine(2000, 48000, 0.5));  // its period of 24 lies below the shortest lag
    const TunerReading reading = tuner.detect(high);
    ASSERT_TRUE(reading.hertz);
    // A wave that repeats every 24 samples also repeats every 48, which is within range, so the
    // answer is 48000 / 48 = 1000 Hz, an octave low.
    EXPECT_NEAR(*reading.hertz, 1000.0f, 0.5f);
}

TEST(Tuner, ReadsTheNewestSamplesOfAWrappedRing) {
    TunerState tuner;
    tuner.prepare(48000);
    TestRing ring;
    ring.push_for(40000, tuner_sine(440, 48000, 0.5));
    // The count ends at 45000, so the ring has wrapped. The newest 4096 samples start at 40904,
    // past the change at 40000, and hold the 196 Hz tone alone, while older 440 Hz samples are
    // still in the ring.
    ring.push_for(5000, tuner_sine(196, 48000, 0.5));
    const TunerReading reading = tuner.detect(ring);
    ASSERT_TRUE(reading.hertz);
    EXPECT_LT(std::abs(test::cents(*reading.hertz, 196)), 0.5);
}

// A plucked string: harmonics of a 110 Hz note, decaying from the pluck at sample `at`.
auto pluck(std::uint64_t at, double amplitude, double floor_noise = 0.001) {
    // The noise generator is captured by value and advanced by each call, hence `mutable`. A copy
    // of the lambda carries its own generator.
    return [=, noise = TunerNoise{99}](std::uint64_t n) mutable {
        float x = static_cast<float>(floor_noise) * noise.next();
        if (n >= at) {
            const double t = static_cast<double>(n - at) / 48000.0;
            // Harmonic h starts at amplitude / h and decays h times as fast as the first. With
            // amplitude 0.5 the six add up to about 0.59 at the first sample, a sharp step from
            // the noise before it.
            for (int h = 1; h <= 6; ++h) {
                x += static_cast<float>(amplitude / h * std::exp(-t * 3.0 * h) *
                                        std::sin(2 * std::numbers::pi * 110.0 * h * t + 0.5));
            }
        }
        return x;
    };
}

struct Strikes {
    std::vector<std::uint64_t> at;  // sample numbers of the strikes found, from the ages reported
};

// Ticks of 33 ms (1584 samples) over `samples` of `signal`.
template <class F>
void play(TestRing& ring, StrikeDetector& detector, std::size_t samples, F signal, Strikes& found) {
    // Only whole ticks are pushed, so the count can pass `samples`: 48000 takes 31 ticks, or 49104
    // samples.
    for (std::size_t done = 0; done < samples; done += 1584) {
        // push_for takes the signal by reference, so the state of a mutable signal carries over
        // from tick to tick.
        ring.push_for(1584, signal);
        if (auto age = detector.update(ring)) {
            // The age is in seconds before the newest sample. Rounding to whole samples removes
            // the float error, and the factor holds only for a detector prepared at 48000 Hz.
            found.at.push_back(ring.count - static_cast<std::uint64_t>(std::llround(*age * 48000.0)));
        }
    }
}

TEST(StrikeDetector, SizesFollowTheRate) {
    StrikeDetector detector;
    detector.prepare(48000);
    // At 48000 Hz a block is 1 ms, the history 30 blocks and the shortest gap between strikes 50
    // ms. At 4000 Hz, 1 ms would be 4 samples, but the block is 8.
    EXPECT_EQ(detector.block(), 48u);
    EXPECT_EQ(detector.history_length(), 30u);
    EXPECT_EQ(detector.recent(), 8u);
    EXPECT_EQ(detector.min_gap(), 2400u);
    detector.prepare(4000);
    EXPECT_EQ(detector.block(), 8u);
}

TEST(StrikeDetector, FiresOnceOnAPluckedNote) {
    TestRing ring;
    StrikeDetector detector;
    detector.prepare(48000);
    Strikes found;
    const std::uint64_t at = 24000 + 10;  // the pluck starts 10 samples into a block
    play(ring, detector, 96000, pluck(at, 0.5), found);
    ASSERT_EQ(found.at.size(), 1u);
    // Strikes are placed at the start of their block: 24010 / 48 * 48 = 24000. The decay of about
    // 1.5 s after it must add none.
    EXPECT_EQ(found.at[0], at / 48 * 48);
    EXPECT_EQ(detector.last_strike(), at / 48 * 48);
}

TEST(StrikeDetector, AStrikeTooSoonAfterAnotherIsIgnoredAndALaterOneCounts) {
    TestRing ring;
    StrikeDetector detector;
    detector.prepare(48000);
    Strikes found;
    // A quiet note from `first`; 30 ms later a loud click of one block; 300 ms later a loud pluck.
    const std::uint64_t first = 9600, click = first + 1440, later = first + 14400;
    auto signal = [quiet = tuner_sine(110, 48000, 0.05),
                   loud = pluck(later, 0.4, 0.0)](std::uint64_t n) mutable {
        // `first` is 9600, `click` 11040 and `later` 24000, all multiples of 48, so the click
        // fills exactly one block. It comes 1440 samples after the first strike, inside the gap of
        // 2400. The loud pluck has no floor noise and adds exactly 0 until it starts.
        if (n < first) return 0.0f;
        if (n >= click && n < click + 48) return 0.8f;
        return quiet(n) + loud(n);
    };
    play(ring, detector, 48000, signal, found);
    ASSERT_EQ(found.at.size(), 2u);
    EXPECT_EQ(found.at[0], first);
    EXPECT_EQ(found.at[1], later / 48 * 48);
}

TEST(StrikeDetector, SteadyPlayingStrikesOnlyAfterAReset) {
    TestRing ring;
    StrikeDetector detector;
    detector.prepare(48000);
    ring.push_for(5000, tuner_sine(110, 48000, 0.3));
    detector.reset(ring);
    Strikes found;
    play(ring, detector, 48000, tuner_sine(110, 48000, 0.3), found);
    // The history is empty right after the reset, so the first block is a strike; none after it.
    ASSERT_EQ(found.at.size(), 1u);
    // 5000 / 48 * 48 = 4992: blocks lie on multiples of 48 in the ring's count and are not counted
    // from the reset.
    EXPECT_EQ(found.at[0], 5000u / 48 * 48);

    // A gap of more than 28672 samples between updates: the detector starts afresh from the newest
    // 28672, whose first block strikes again.
    ring.push_for(30000, tuner_sine(110, 48000, 0.3));
    const auto age = detector.update(ring);
    ASSERT_TRUE(age);
    // The count is 5000 + 49104 + 30000 = 84104, so the first sample taken is 55432 and its block
    // starts at 55392. The age is then 28712 / 48000, about 0.598 s.
    const std::uint64_t first_taken = ring.count - StrikeDetector::max_catch_up;
    EXPECT_EQ(*detector.last_strike(), first_taken / 48 * 48);
    EXPECT_NEAR(*age, static_cast<float>(ring.count - first_taken / 48 * 48) / 48000.0f, 1e-5f);
}

TEST(StrikeDetector, QuietInputAndBrokenSamplesNeverStrike) {
    TestRing ring;
    StrikeDetector detector;
    detector.prepare(48000);
    Strikes found;
    // Below 0.004, with a sample that is not a number now and then.
    play(ring, detector, 48000,
         [](std::uint64_t n) { return n % 100 == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.003f; }, found);
    // Even the first block must not fire, though an empty history lets a louder one strike at
    // once.
    EXPECT_TRUE(found.at.empty());
}

TEST(StrikeDetector, ARiseToOneAndAHalfTimesTheFloorStrikes) {
    // Every block of an alternating signal peaks at its level exactly.
    for (const auto& [rise, strikes] : {std::pair{1.49f, false}, std::pair{1.51f, true}}) {
        TestRing ring;
        StrikeDetector detector;
        detector.prepare(48000);
        // Each 48-sample block peaks at 0.1, so the rises give 0.149 and 0.151, either side of
        // 0.15.
        ring.push_for(10000, [](std::uint64_t n) { return n % 2 ? 0.1f : -0.1f; });
        detector.reset(ring);
        Strikes found;
        play(ring, detector, 9504, [](std::uint64_t n) { return n % 2 ? 0.1f : -0.1f; }, found);
        ASSERT_EQ(found.at.size(), 1u);  // the first block after the reset
        // The count is 19504 here, in the block that starts at 19488. That block has 16 samples at
        // the old level and 32 at the new, and its peak is already the new one. The earlier strike
        // at 9984 is far more than 2400 samples back.
        const std::uint64_t step = ring.count;
        play(ring, detector, 9504, [rise](std::uint64_t n) { return (n % 2 ? 0.1f : -0.1f) * rise; }, found);
        EXPECT_EQ(found.at.size(), strikes ? 2u : 1u) << rise;
        if (strikes && found.at.size() == 2) {
            EXPECT_EQ(found.at[1], step / 48 * 48);  // the block in which the level rose
        }
    }
}

}  // namespace
}  // namespace ondrel::engine
