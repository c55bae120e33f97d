#include "ondrel-studio/shifter.hpp"

#include "shifter_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace ondrel::engine {
namespace {

using test::cents;
using test::measure_tone;
using test::rms;
using test::sine;

struct ShifterStereo {
    std::vector<float> left;
    std::vector<float> right;
};

// Runs a mono signal through the block on both channels.
ShifterStereo run_harmonizer(Harmonizer& h, const std::vector<float>& x) {
    ShifterStereo out{x, x};
    h.process_block(out.left, out.right);
    return out;
}

// Harmonizer at the rate with every gain at 0 but the listed voice's (1 = octave down .. 4 = two
// octaves up), settled at its targets.
Harmonizer voice_only(double rate, std::size_t voice) {
    Harmonizer h;
    h.prepare(rate, FftEffort::estimate);
    for (std::size_t i = 0; i < 5; ++i) h.set_control(i, i == voice ? 1.0f : 0.0f);
    h.reset();
    return h;
}

TEST(PitchShifter, FrameSizeFollowsTheRate) {
    const struct {
        double rate;
        std::size_t n;
    } cases[] = {{48000, 4096}, {44100, 4096}, {88200, 8192}, {96000, 8192},
                 {22050, 2048}, {8000, 1024},  {6000, 512},   {4000, 512}};
    for (const auto& c : cases) {
        EXPECT_EQ(shifter_frame_size(c.rate), c.n) << c.rate;
        PitchShifter s;
        s.prepare(c.rate, Harmonizer::ratios, FftEffort::estimate);
        EXPECT_EQ(s.frame_size(), c.n);
        EXPECT_EQ(s.hop(), c.n / 4);
        EXPECT_EQ(s.latency(), c.n - 1);
    }
}

TEST(PitchShifter, HannWindowIsPeriodic) {
    const std::vector<float> w = hann_window(8);
    const float expected[] = {0.0f, 0.1464466f, 0.5f, 0.8535534f, 1.0f, 0.8535534f, 0.5f, 0.1464466f};
    for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(w[i], expected[i], 1e-6f) << i;
}

// Each voice of a steady 440 Hz sine comes out at its ratio to within a few cents, placed
// between the channels as the voice's fixed place says.
TEST(Harmonizer, ShiftsASteadyToneByEachVoicesInterval) {
    const double rate = 48000;
    const std::vector<float> x = sine(440, rate, 3 * 48000);
    const struct {
        std::size_t voice;
        double ratio;
        double left;
        double right;
    } cases[] = {{1, 0.5, 0.4, 1.0}, {2, 2.0, 1.0, 0.4}, {3, std::pow(2.0, 7.0 / 12), 0.7, 1.0}, {4, 4.0, 1.0, 0.7}};
    for (const auto& c : cases) {
        Harmonizer h = voice_only(rate, c.voice);
        const ShifterStereo out = run_harmonizer(h, x);
        const double expected = 440 * c.ratio;
        // Well past the frame latency: one second of the steady voice.
        const std::span<const float> left(out.left.data() + 48000, 48000);
        const std::span<const float> right(out.right.data() + 48000, 48000);
        const test::Tone l = measure_tone(left, rate, expected * 0.9, expected * 1.1);
        const test::Tone r = measure_tone(right, rate, expected * 0.9, expected * 1.1);
        EXPECT_NEAR(cents(l.hz, expected), 0.0, 1.0) << "voice " << c.voice << " at " << l.hz;
        EXPECT_NEAR(cents(r.hz, expected), 0.0, 1.0) << "voice " << c.voice << " at " << r.hz;
        EXPECT_GT(r.amplitude, 0.2) << "voice " << c.voice;
        EXPECT_NEAR(l.amplitude / r.amplitude, c.left / c.right, 0.02) << "voice " << c.voice;
    }
}

TEST(Harmonizer, ShiftsTonesBetweenBinsAndAcrossTheRange) {
    const double rate = 44100;
    for (const double hz : {97.0, 196.0, 1234.5}) {
        Harmonizer h = voice_only(rate, 2);
        const ShifterStereo out = run_harmonizer(h, sine(hz, rate, 2 * 44100));
        const test::Tone t =
            measure_tone(std::span<const float>(out.left.data() + 22050, 44100), rate, 1.8 * hz, 2.2 * hz);
        EXPECT_NEAR(cents(t.hz, 2 * hz), 0.0, 1.0) << hz;
    }
}

// At 12000 Hz (frame 1024) a peak moves by whole bins, so overlapping frames of a tone between bins
// partly cancel, the more the higher the ratio.
TEST(PitchShifter, VoiceAmplitudesOfASineBetweenBins) {
    PitchShifter s;
    s.prepare(12000, Harmonizer::ratios, FftEffort::estimate);
    const std::vector<float> x = sine(440, 12000, 4 * 12000);
    std::array<std::vector<float>, 4> voices;
    for (float v : x) {
        const auto out = s.push(v);
        for (std::size_t k = 0; k < 4; ++k) voices[k].push_back(out[k]);
    }
    const double expected_hz[] = {220, 880, 440 * 1.4983071, 1760};
    const double expected_amplitude[] = {0.98, 0.92, 0.97, 0.47};
    for (std::size_t k = 0; k < 4; ++k) {
        const std::span<const float> tail(voices[k].data() + 12000, 3 * 12000);
        const test::Tone t = measure_tone(tail, 12000, expected_hz[k] * 0.9, expected_hz[k] * 1.1);
        EXPECT_NEAR(t.amplitude, expected_amplitude[k], 0.02) << "voice " << k;
        EXPECT_NEAR(cents(t.hz, expected_hz[k]), 0.0, 1.0) << "voice " << k;
    }
}

// A frame reaches the voices at the sample that completes it, starting where the output is read,
// so the voices lag the input by frame - 1 samples and stay silent for the first hop.
TEST(Harmonizer, VoicesLagTheInputByOneFrameLessOneSample) {
    const double rate = 48000;
    Harmonizer h = voice_only(rate, 2);
    ASSERT_EQ(h.latency(), 4095u);

    const std::size_t hop = h.shifter().hop();
    const std::vector<float> steady = sine(440, rate, 2 * hop);
    const ShifterStereo first = run_harmonizer(h, steady);
    for (std::size_t i = 0; i < hop; ++i) ASSERT_EQ(first.left[i], 0.0f) << i;
    EXPECT_NE(first.left[hop + 8], 0.0f);

    // The envelope of a tone under a slow tremolo comes out delayed by the latency: fit the
    // tremolo's phase in the squared voice.
    Harmonizer g = voice_only(rate, 2);
    const double fm = 2;
    std::vector<float> x(6 * 48000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        x[i] = static_cast<float>((1 + 0.5 * std::sin(2 * std::numbers::pi * fm * t)) * std::sin(2 * std::numbers::pi * 440 * t));
    }
    const ShifterStereo out = run_harmonizer(g, x);
    double s = 0, c = 0;
    for (std::size_t i = 48000; i < 5 * 48000; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double y2 = static_cast<double>(out.left[i]) * out.left[i];
        s += y2 * std::sin(2 * std::numbers::pi * fm * t);
        c += y2 * std::cos(2 * std::numbers::pi * fm * t);
    }
    // y^2 follows sin(wm (t - d)) = sin(wm t) cos(wm d) - cos(wm t) sin(wm d).
    const double delay = std::atan2(-c, s) / (2 * std::numbers::pi * fm) * rate;
    EXPECT_NEAR(delay, 4095.0, 60.0);
}

TEST(Harmonizer, WithTheVoicesOffTheOutputIsTheDrySignalUndelayed) {
    Harmonizer h;
    h.prepare(48000, FftEffort::estimate);
    for (std::size_t i = 1; i <= 4; ++i) h.set_control(i, 0);
    ShifterStereo settle{sine(300, 48000, 48000), sine(300, 48000, 48000)};
    h.process_block(settle.left, settle.right);

    std::vector<float> left = sine(440, 48000, 4800);
    std::vector<float> right = sine(1000, 48000, 4800, 0.5);
    const std::vector<float> in_left = left, in_right = right;
    h.process_block(left, right);
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_NEAR(left[i], 0.8f * in_left[i], 1e-6f) << i;
        ASSERT_NEAR(right[i], 0.8f * in_right[i], 1e-6f) << i;
    }
}

TEST(Harmonizer, SilenceGivesNoPeaksAndSilentVoices) {
    Harmonizer h;
    h.prepare(48000, FftEffort::estimate);
    std::vector<float> left(20000, 0.0f), right(20000, 0.0f);
    h.process_block(left, right);
    EXPECT_TRUE(h.shifter().peaks().empty());
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 0.0f);
        ASSERT_EQ(right[i], 0.0f);
    }
}

// A peak whose shifted bin would fall at 0, 1 or within two bins of the top is dropped for that
// voice: at 48 kHz two octaves up loses every peak above about a quarter of the bins.
TEST(PitchShifter, PeaksShiftedOutOfRangeAreDropped) {
    PitchShifter s;
    s.prepare(48000, Harmonizer::ratios, FftEffort::estimate);
    const std::vector<float> x = sine(7000, 48000, 3 * 4096);
    std::array<double, 4> energy{};
    for (std::size_t i = 0; i < x.size(); ++i) {
        const auto out = s.push(x[i]);
        if (i >= 4096) {
            for (std::size_t k = 0; k < 4; ++k) energy[k] += static_cast<double>(out[k]) * out[k];
        }
    }
    EXPECT_FALSE(s.peaks().empty());
    EXPECT_GT(energy[0], 100.0);
    EXPECT_GT(energy[1], 100.0);
    EXPECT_GT(energy[2], 100.0);
    EXPECT_EQ(energy[3], 0.0);
}

// Sustain freezes the last spectrum: 0.5 rings out by 60 dB over 3 x 40^0.5 s, 1 holds it, and 0
// returns to the live input.
TEST(Harmonizer, SustainFreezesAndRingsOut) {
    const double rate = 48000;
    const struct {
        float sustain;
        double per_second;  // level ratio one second apart while frozen
    } cases[] = {{0.5f, std::pow(10.0, -3.0 / (3 * std::sqrt(40.0)))}, {1.0f, 1.0}};
    for (const auto& c : cases) {
        Harmonizer h = voice_only(rate, 1);
        run_harmonizer(h, sine(440, rate, 48000));
        h.set_control(7, c.sustain);
        ASSERT_TRUE(h.shifter().frozen());
        const ShifterStereo held = run_harmonizer(h, std::vector<float>(3 * 48000, 0.0f));
        const double first = rms(std::span<const float>(held.right.data() + 12000, 24000));
        const double later = rms(std::span<const float>(held.right.data() + 60000, 24000));
        EXPECT_GT(first, 0.3) << c.sustain;
        EXPECT_NEAR(later / first, c.per_second, 0.01) << c.sustain;

        h.set_control(7, 0);
        EXPECT_FALSE(h.shifter().frozen());
        const ShifterStereo live = run_harmonizer(h, std::vector<float>(24000, 0.0f));
        EXPECT_EQ(rms(std::span<const float>(live.right.data() + 12000, 12000)), 0.0) << c.sustain;
    }
    Harmonizer h;
    h.prepare(rate, FftEffort::estimate);
    h.set_control(7, 0.5f);
    EXPECT_NEAR(h.shifter().decay(), std::pow(10.0, -3 * (1024 / rate) / 18.973666), 1e-6);
}

// After the freeze ends the first analysis measures no phase advance, and the voices follow the
// new input at its right pitch.
TEST(Harmonizer, ReleasedFreezeFollowsTheNewTone) {
    Harmonizer h = voice_only(48000, 2);
    run_harmonizer(h, sine(440, 48000, 24000));
    h.set_control(7, 1);
    run_harmonizer(h, sine(440, 48000, 24000));
    h.set_control(7, 0);
    const ShifterStereo out = run_harmonizer(h, sine(523.25, 48000, 2 * 48000));
    const test::Tone t = measure_tone(std::span<const float>(out.left.data() + 24000, 48000), 48000, 950, 1150);
    EXPECT_NEAR(cents(t.hz, 2 * 523.25), 0.0, 1.0);
}

TEST(Harmonizer, SweepMovesTheCutoffTwoOctavesEitherWayTwiceASecond) {
    Harmonizer h;
    h.prepare(48000, FftEffort::estimate);
    const float filter = static_cast<float>(std::log(1000.0 / 300) / std::log(40.0));  // base 1000 Hz
    h.set_control(5, filter);
    std::vector<float> cutoffs;
    const auto listen = [&](std::size_t samples) {
        cutoffs.clear();
        for (std::size_t i = 0; i < samples; ++i) {
            h.process(0, 0);
            cutoffs.push_back(h.cutoff());
        }
    };
    listen(4800);
    for (float c : cutoffs) ASSERT_NEAR(c, 1000.0f, 0.1f);

    h.set_control(6, 1);
    listen(48000);
    const auto [low, high] = std::minmax_element(cutoffs.begin(), cutoffs.end());
    EXPECT_NEAR(*low, 250.0f, 1.0f);
    EXPECT_NEAR(*high, 4000.0f, 10.0f);
    // Two cycles in a second: the cutoff crosses the base upwards twice.
    int rising = 0;
    for (std::size_t i = 1; i < cutoffs.size(); ++i) rising += cutoffs[i - 1] < 1000.0f && cutoffs[i] >= 1000.0f;
    EXPECT_EQ(rising, 2);

    h.set_control(5, 1);
    listen(48000);
    EXPECT_NEAR(*std::max_element(cutoffs.begin(), cutoffs.end()), 0.45f * 48000, 0.01f);
}

TEST(Harmonizer, ControlsAreClampedAndUnknownIndicesIgnored) {
    Harmonizer h;
    h.prepare(48000, FftEffort::estimate);
    for (std::size_t i = 0; i < Harmonizer::control_count; ++i) {
        EXPECT_EQ(h.control(i), harmonizer_controls[i].value) << i;
    }
    h.set_control(0, 3);
    h.set_control(1, -1);
    h.set_control(2, std::numeric_limits<float>::quiet_NaN());
    h.set_control(8, 0.25f);
    EXPECT_EQ(h.control(0), 1.0f);
    EXPECT_EQ(h.control(1), 0.0f);
    EXPECT_EQ(h.control(2), 0.0f);
    for (std::size_t i = 3; i < Harmonizer::control_count; ++i) {
        EXPECT_EQ(h.control(i), harmonizer_controls[i].value) << i;
    }
}

// The gains start at the defaults and glide to stored values within a few milliseconds.
TEST(Harmonizer, StoredControlsGlideFromTheDefaults) {
    Harmonizer h;
    h.prepare(48000, FftEffort::estimate);
    h.set_control(0, 0);
    std::vector<float> left(480, 1.0f), right(480, 1.0f);
    h.process_block(left, right);
    EXPECT_NEAR(left[0], 0.8f, 0.005f);
    EXPECT_LT(left[479], 0.8f * std::exp(-1.9f));
}

// One sample that is not finite must not silence the voices for good.
TEST(Harmonizer, ABadSampleDoesNotPoisonTheVoices) {
    Harmonizer h = voice_only(48000, 2);
    std::vector<float> x = sine(440, 48000, 3 * 48000);
    x[30000] = std::numeric_limits<float>::quiet_NaN();
    x[30001] = std::numeric_limits<float>::infinity();
    const ShifterStereo out = run_harmonizer(h, x);
    const std::span<const float> tail(out.left.data() + 2 * 48000, 48000);
    for (float v : tail) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(rms(tail), 0.3);
}

// Everything after prepare runs on the audio thread, frames and FFTs included: none of it may
// allocate.
TEST(Harmonizer, AudioThreadWorkDoesNotAllocate) {
    if (!test::count_allocations()) GTEST_SKIP() << "allocations are counted in the sanitizer build";
    Harmonizer h;
    h.prepare(48000, FftEffort::estimate);
    for (std::size_t c = 1; c <= 4; ++c) h.set_control(c, 1);
    std::vector<float> left = sine(440, 48000, 128), right = left;
    const long before = test::allocations.load();
    for (int i = 0; i < 100; ++i) h.process_block(left, right);
    h.set_control(6, 1);
    h.set_control(7, 0.5f);
    for (int i = 0; i < 100; ++i) h.process_block(left, right);
    h.set_control(7, 0);
    h.set_control(9, 0);
    for (int i = 0; i < 100; ++i) h.process_block(left, right);
    h.reset();
    EXPECT_EQ(test::allocations.load() - before, 0);
}

}  // namespace
}  // namespace ondrel::engine
