/*
 * Checks the Octaver, a bank of filters that turns an input into voices one octave up, one down
 * and two down, and mixes them with the dry signal. Most tests prepare an instance for a rate, set
 * controls by index, feed it sines and measure the level or pitch of what comes out once it has
 * settled. Single samples go through process, after which last_voices gives the voices before
 * their gains; process_block overwrites its two channels with the mix. Further tests cover odd
 * control values, bad samples, lane widths and allocation.
 */
#include "ondrel-studio/bank.hpp"

#include "shifter_support.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace ondrel::engine {
namespace {

using test::cents;
using test::measure_tone;
using test::sine;

TEST(Octaver, BandsFollowTheRate) {
    // The bank ends well short of half the rate: at 8000 Hz the next semitone, about 3322 Hz, is
    // still below 4000 Hz but is not there. The top follows from the spacing: 53 semitones above
    // 246.94 Hz is 5274.04 Hz, and 44 semitones above it is 3135.96 Hz.
    const struct {
        double rate;
        std::size_t count;
        double top;
    } cases[] = {{48000, 68, 5274.04}, {44100, 68, 5274.04}, {13250, 68, 5274.04}, {8000, 59, 3135.96}};
    for (const auto& c : cases) {
        Octaver o;
        o.prepare(c.rate);
        ASSERT_EQ(o.band_count(), c.count) << c.rate;
        EXPECT_NEAR(o.band_frequency(c.count - 1), c.top, 0.005) << c.rate;
        EXPECT_NEAR(o.band_frequency(0), 50.94, 0.005) << c.rate;
        // 14 Hz apart up to 232.94 Hz, then a semitone apart from B3.
        EXPECT_NEAR(o.band_frequency(13), 232.94, 0.005) << c.rate;
        EXPECT_NEAR(o.band_frequency(14), 246.94, 0.005) << c.rate;
        for (std::size_t i = 1; i < 14; ++i) EXPECT_NEAR(o.band_frequency(i) - o.band_frequency(i - 1), 14.0, 1e-6);
        for (std::size_t i = 15; i < c.count; ++i) {
            EXPECT_NEAR(o.band_frequency(i) / o.band_frequency(i - 1), std::pow(2.0, 1.0 / 12), 1e-9);
        }
        for (std::size_t i = 0; i < c.count; ++i) {
            // The 14 Hz floor and the proportional width meet at 17 * 14 = 238 Hz, between bands
            // 13 and 14. Band 13 therefore still has 14 Hz, and band 14 has 246.94 / 17, about
            // 14.53 Hz.
            EXPECT_DOUBLE_EQ(o.band_width(i), std::max(o.band_frequency(i) / 17, 14.0));
        }
    }
}

struct Voices {
    std::vector<float> up, down, sub;
};

// The three voices before their gains, for a mono signal.
Voices voices_of(Octaver& o, const std::vector<float>& x) {
    Voices v;
    for (float s : x) {
        o.process(s, s);
        // last_voices holds the values of the latest sample, so it has to be read after each
        // process call. Its order is up, down, sub.
        const auto [u, d, b] = o.last_voices();
        v.up.push_back(u);
        v.down.push_back(d);
        v.sub.push_back(b);
    }
    return v;
}

// A steady sine, on a band centre or between two, gives within 0.3 s the three voices at twice,
// half and a quarter of its frequency, each of amplitude about 1.
TEST(Octaver, VoicesOfASteadySine) {
    const double rate = 48000;
    for (const double hz : {440.0, 196.0, 1000.0}) {
        Octaver o;
        o.prepare(rate);
        const Voices v = voices_of(o, sine(hz, rate, 48000));
        const struct {
            const std::vector<float>* voice;
            double ratio;
        } cases[] = {{&v.up, 2.0}, {&v.down, 0.5}, {&v.sub, 0.25}};
        for (const auto& c : cases) {
            const double expected = hz * c.ratio;
            const std::span<const float> settled(c.voice->data() + 14400, 48000 - 14400);
            // The search window runs from 0.8 to 1.25 times the expected pitch, too narrow to
            // reach another voice an octave away.
            const test::Tone t = measure_tone(settled, rate, expected * 0.8, expected * 1.25);
            EXPECT_NEAR(cents(t.hz, expected), 0.0, 1.0) << hz << " x " << c.ratio << ": " << t.hz;
            EXPECT_NEAR(t.amplitude, 1.0, 0.05) << hz << " x " << c.ratio;
        }
    }
}

TEST(Octaver, DetuneMovesTheVoicesApartByUpToFiftyCents) {
    const double rate = 48000;
    const struct {
        float detune;
        double up_cents;    // of the octave-up voice
        double down_cents;  // of the two lower voices
    } cases[] = {{0.5f, 0, 0}, {1.0f, 50, -50}, {0.0f, -50, 50}, {0.75f, 25, -25}};
    // The shift is (detune - 0.5) * 100 cents for the upper voice and the opposite for the two
    // lower ones: 0.75 gives +25 and -25, and 0.5 leaves the octaves pure.
    for (const auto& c : cases) {
        Octaver o;
        o.prepare(rate);
        o.set_control(5, c.detune);
        const Voices v = voices_of(o, sine(440, rate, 2 * 48000));
        const auto pitch = [&](const std::vector<float>& voice, double nominal) {
            const std::span<const float> settled(voice.data() + 24000, voice.size() - 24000);
            // A window of ten percent either way is at least 165 cents wide on each side, so a 50
            // cent shift stays well inside it.
            return cents(measure_tone(settled, rate, nominal * 0.9, nominal * 1.1).hz, nominal);
        };
        EXPECT_NEAR(pitch(v.up, 880), c.up_cents, 3.0) << c.detune;
        EXPECT_NEAR(pitch(v.down, 220), c.down_cents, 3.0) << c.detune;
        EXPECT_NEAR(pitch(v.sub, 110), c.down_cents, 3.0) << c.detune;
    }
}

// The mix: Spread 1 puts the octave-up voice only on the left and the octave-down voice only on
// the right; the sub sits in both.
TEST(Octaver, SpreadPlacesTheVoices) {
    const double rate = 48000;
    const struct {
        float spread;
        double up_right;    // share of the octave-up voice on the right
        double down_left;   // share of the octave-down voice on the left
    } cases[] = {{1.0f, 0.0, 0.0}, {0.5f, 0.5, 0.5}, {0.0f, 1.0, 1.0}};
    for (const auto& c : cases) {
        Octaver o;
        o.prepare(rate);
        // By index: dry, octave up, octave down, sub, filter, detune, spread. Dry is 0 so that 440
        // Hz should vanish, the filter is fully open, and detune sits at its neutral 0.5.
        const float controls[] = {0.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0.5f, c.spread};
        for (std::size_t i = 0; i < 7; ++i) o.set_control(i, controls[i]);
        o.reset();
        std::vector<float> left = sine(440, rate, 48000);
        std::vector<float> right = left;
        o.process_block(left, right);
        const std::span<const float> l(left.data() + 14400, 48000 - 14400);
        const std::span<const float> r(right.data() + 14400, 48000 - 14400);
        const auto level = [&](std::span<const float> x, double hz) {
            return measure_tone(x, rate, hz * 0.95, hz * 1.05).amplitude;
        };
        const double up_left = level(l, 880);
        const double down_right = level(r, 220);
        EXPECT_NEAR(up_left, 1.0, 0.15) << c.spread;
        EXPECT_NEAR(down_right, 1.0, 0.15) << c.spread;
        // A ratio between the channels cancels the gain they share, so it can be held to 0.02
        // where the absolute levels above are allowed 0.15.
        EXPECT_NEAR(level(r, 880) / up_left, c.up_right, 0.02) << c.spread;
        EXPECT_NEAR(level(l, 220) / down_right, c.down_left, 0.02) << c.spread;
        // The sub control is 0.5, and each channel gets that full level whatever the spread.
        EXPECT_NEAR(level(l, 110), 0.5, 0.08) << c.spread;
        EXPECT_NEAR(level(l, 110), level(r, 110), 0.01) << c.spread;
        // No dry signal at 440 Hz.
        EXPECT_LT(level(l, 440), 0.05) << c.spread;
    }
}

TEST(Octaver, WithTheVoicesOffTheOutputIsTheDrySignalUndelayed) {
    Octaver o;
    o.prepare(48000);
    o.set_control(1, 0);
    o.set_control(2, 0);
    o.set_control(3, 0);
    // This first second lets the voice gains finish gliding down from their defaults; only the
    // second pass is compared.
    std::vector<float> left = sine(330, 48000, 48000);
    std::vector<float> right = sine(220, 48000, 48000, 0.5);
    o.process_block(left, right);

    left = sine(440, 48000, 4800);
    right = sine(1000, 48000, 4800, 0.25);
    // process_block works in place, so the input has to be copied before the call. Different tones
    // in the two channels would also expose any leak from one to the other.
    const std::vector<float> in_left = left, in_right = right;
    o.process_block(left, right);
    for (std::size_t i = 0; i < left.size(); ++i) {
        // 0.8 is the default dry level. Comparing the same index on both sides is what shows that
        // there is no delay.
        ASSERT_NEAR(left[i], 0.8f * in_left[i], 1e-6f) << i;
        ASSERT_NEAR(right[i], 0.8f * in_right[i], 1e-6f) << i;
    }
}

TEST(Octaver, FilterSetsTheVoiceCutoff) {
    const struct {
        double rate;
        float filter;
        float cutoff;
    } cases[] = {{48000, 0, 300}, {48000, 1, 12000}, {48000, 0.5f, 300 * std::sqrt(40.0f)}, {22050, 1, 9922.5f}};
    for (const auto& c : cases) {
        Octaver o;
        o.prepare(c.rate);
        o.set_control(4, c.filter);
        EXPECT_NEAR(o.lowpass_cutoff(), c.cutoff, 0.01f) << c.rate << " " << c.filter;
    }
    // Physically: at 300 Hz the octave-up voice of a 1 kHz tone is far down.
    Octaver o;
    o.prepare(48000);
    // Only the octave-up voice is on, with the filter at its lowest, so the tone near 2 kHz comes
    // from that voice alone.
    const float controls[] = {0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f, 0.0f};
    for (std::size_t i = 0; i < 7; ++i) o.set_control(i, controls[i]);
    o.reset();
    std::vector<float> left = sine(1000, 48000, 24000), right = left;
    o.process_block(left, right);
    const double level = measure_tone(std::span<const float>(left.data() + 12000, 12000), 48000, 1900, 2100).amplitude;
    // One pole at 300 Hz: |H(2 kHz)| is about 300 / 2000.
    EXPECT_NEAR(level, 0.15, 0.03);
}

TEST(Octaver, ControlsAreClampedAndUnknownIndicesIgnored) {
    Octaver o;
    o.prepare(48000);
    for (std::size_t i = 0; i < Octaver::control_count; ++i) EXPECT_EQ(o.control(i), octaver_controls[i].value);
    o.set_control(0, 2);
    o.set_control(3, -0.5f);
    // NaN cannot be ordered against the limits, so it needs a rule of its own: it is stored as 0.
    o.set_control(4, std::numeric_limits<float>::quiet_NaN());
    // One past the last valid index. The read of control 6 below shows that the neighbouring value
    // was left alone.
    o.set_control(7, 0.1f);
    EXPECT_EQ(o.control(0), 1.0f);
    EXPECT_EQ(o.control(3), 0.0f);
    EXPECT_EQ(o.control(4), 0.0f);
    EXPECT_EQ(o.control(6), 0.5f);
}

// Built with a stored "Dry" of 0, the block starts at the default 0.8 and fades the dry signal out
// within a few milliseconds.
TEST(Octaver, StoredControlsGlideFromTheDefaults) {
    Octaver o;
    o.prepare(48000);
    o.set_control(0, 0);
    o.set_control(1, 0);
    o.set_control(2, 0);
    // A constant input makes the output follow the dry gain directly. 960 samples are 20 ms, and
    // there is no reset after the controls are set, so the glide is heard from its start.
    std::vector<float> left(960, 1.0f), right(960, 1.0f);
    o.process_block(left, right);
    EXPECT_NEAR(left[0], 0.8f, 0.01f);
    EXPECT_LT(left[959], 0.02f);
}

TEST(Octaver, DefaultControlsMergeStoredValuesByName) {
    struct Control {
        std::string name;
        float value = 0;
    };
    // Only "Dry" matches a table name. "Unknown" adds no entry, and the lower-case "sub" changes
    // no value, so the result keeps the table's seven entries in the table's order.
    const std::vector<Control> stored{{"Dry", 0.3f}, {"Unknown", 1.0f}, {"sub", 0.9f}};
    const std::vector<Control> merged = default_controls(std::span<const ControlDefault>(octaver_controls), stored);
    ASSERT_EQ(merged.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(merged[i].name, octaver_controls[i].name);
        EXPECT_EQ(merged[i].value, i == 0 ? 0.3f : octaver_controls[i].value) << merged[i].name;
    }
}

// A bad sample does not poison the filters: the voices go on.
TEST(Octaver, BadSamplesDoNotPoisonTheBank) {
    Octaver o;
    o.prepare(48000);
    std::vector<float> x = sine(440, 48000, 48000);
    // Three kinds of bad sample in a row: NaN, infinity, and a finite value large enough to swamp
    // the filter state. About 0.2 s later the voices must be finite, and from sample 30000 the
    // upper one must be back near its normal level.
    x[10000] = std::numeric_limits<float>::quiet_NaN();
    x[10001] = std::numeric_limits<float>::infinity();
    x[10002] = 1e30f;
    const Voices v = voices_of(o, x);
    for (std::size_t i = 20000; i < v.up.size(); ++i) {
        ASSERT_TRUE(std::isfinite(v.up[i]) && std::isfinite(v.down[i]) && std::isfinite(v.sub[i])) << i;
    }
    const test::Tone t = measure_tone(std::span<const float>(v.up.data() + 30000, 18000), 48000, 800, 960);
    EXPECT_NEAR(t.amplitude, 1.0, 0.15);
}

// The bank in eight lanes gives what it gives in four, bit for bit: a chord, a burst and silence,
// detuned, through every voice and both channels.
TEST(Octaver, EightLanesGiveTheFourLaneResultsBitForBit) {
    Octaver wide, narrow;
    // The choice of lanes is made before prepare; wide_lanes then tells what is really in use,
    // which on some processors is four lanes for both.
    narrow.allow_wide_lanes(false);
    wide.prepare(48000);
    narrow.prepare(48000);
    if (!wide.wide_lanes()) GTEST_SKIP() << "this processor has no eight-lane kernels";
    ASSERT_FALSE(narrow.wide_lanes());
    for (Octaver* o : {&wide, &narrow}) {
        o->set_control(3, 0.7f);
        o->set_control(5, 0.9f);
        o->set_control(6, 0.3f);
    }
    std::vector<float> x = sine(82.41, 48000, 24000, 0.4f);
    const std::vector<float> fifth = sine(123.47, 48000, 24000, 0.3f);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += fifth[i];
    std::uint32_t noise = 0x9E3779B9u;
    for (std::size_t i = 0; i < 2000; ++i) {
        // A fixed recurrence with unsigned wrap-around gives the same noise on each run. The top
        // 24 bits fit a float exactly, so dividing by 2^24 and subtracting 0.5 gives values from
        // -0.5 up to just under 0.5.
        noise = noise * 1664525u + 1013904223u;
        x.push_back(static_cast<float>(noise >> 8) / 16777216.0f - 0.5f);
    }
    // The trailing silence lets the filters ring out, so small decaying values are compared too.
    x.resize(x.size() + 4000, 0.0f);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const StereoFrame a = wide.process(x[i], 0.5f * x[i]);
        const StereoFrame b = narrow.process(x[i], 0.5f * x[i]);
        // Compared as bits because a float comparison would let +0 and -0 pass as equal.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a.left), std::bit_cast<std::uint32_t>(b.left)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(a.right), std::bit_cast<std::uint32_t>(b.right)) << i;
        for (std::size_t v = 0; v < 3; ++v) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(wide.last_voices()[v]),
                      std::bit_cast<std::uint32_t>(narrow.last_voices()[v]))
                << i << " voice " << v;
        }
    }
}

// Everything after prepare runs on the audio thread: none of it may allocate.
TEST(Octaver, AudioThreadWorkDoesNotAllocate) {
    if (!test::count_allocations()) GTEST_SKIP() << "allocations are counted in the sanitizer build";
    Octaver o;
    o.prepare(48000);
    std::vector<float> left = sine(440, 48000, 128), right = left;
    // The count is taken after prepare and after the vectors are built, so their allocations are
    // left out.
    const long before = test::allocations.load();
    for (int i = 0; i < 50; ++i) o.process_block(left, right);
    // Runs one past the last control, so the path that ignores an unknown index is checked for
    // allocations as well.
    for (std::size_t c = 0; c < 8; ++c) o.set_control(c, 0.3f);
    for (int i = 0; i < 50; ++i) o.process_block(left, right);
    o.set_control(5, 0.5f);
    o.reset();
    EXPECT_EQ(test::allocations.load() - before, 0);
}

}  // namespace
}  // namespace ondrel::engine
