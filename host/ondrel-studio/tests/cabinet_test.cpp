/*
 * Tests a loader that turns base64 WAV text into a cabinet response, and the convolver that plays
 * it. The tests build WAV files in memory from seeded noise, tones or single impulses, load them
 * at a chosen rig rate, and check lengths, levels, band power and the exact warning or error
 * texts. The convolver is checked against a plain double-precision convolution sum, shifted by its
 * fixed delay of 64 samples. A convolver has to be prepared with a response before it processes,
 * and it carries its input history from call to call until it is reset.
 */
#include "ondrel-studio/cabinet.hpp"

#include "wav_fixture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace ondrel::engine {
namespace {

using testing::make_wav_base64;
using testing::WavCoding;

// The rate most tests load at and measure band power at. A file written at 48000 Hz is therefore
// taken without resampling, so its samples can be compared directly with the source noise.
constexpr double rig = 48000.0;

// Deterministic noise in -1 .. 1.
struct CabinetNoise {
    // Must not be zero: shifts and xors of zero give zero again, and the noise would be stuck at
    // -1. The seeds passed in by the tests are small non-zero numbers.
    std::uint32_t state = 0x12345678;
    float next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Maps the 32-bit state onto the range by dividing by 2^31 and subtracting 1: a state of
        // 2^31 gives 0, and the largest state rounds up to 2^32 as a float and gives exactly 1.
        return static_cast<float>(state) / 2147483648.0f - 1.0f;
    }
};

// Noise under an exponential envelope that falls by a factor of 1000 (60 dB) every
// seconds_to_60db. With 0.01 s at 48000 Hz that is 480 samples, so sample 480 is scaled by 10^-3
// and sample 960 by 10^-6. A very long decay time gives practically flat noise. The same seed
// repeats the same sequence.
std::vector<float> decaying_noise(std::size_t length, double seconds_to_60db, double rate, std::uint32_t seed) {
    CabinetNoise noise{seed};
    std::vector<float> r(length);
    for (std::size_t i = 0; i < length; ++i) {
        r[i] = noise.next() * static_cast<float>(std::pow(10.0, -3.0 * i / (seconds_to_60db * rate)));
    }
    return r;
}

// A failed load is recorded with its error text but does not stop the test: the caller goes on
// with an empty response.
CabinetResponse load_ok(const std::string& text, double rate = rig) {
    auto loaded = load_cabinet(text, rate);
    EXPECT_TRUE(loaded.ok()) << loaded.error();
    return loaded.ok() ? std::move(*loaded) : CabinetResponse{};
}

// Takes the signal by value because the convolver writes its output over its input. The whole
// signal goes through in one call, and the output has the input's length, so the last 64 samples
// of the result stay inside the convolver.
std::vector<float> run_convolver(Convolver& convolver, std::vector<float> signal) {
    convolver.process(signal.data(), signal.size());
    return signal;
}

TEST(Cabinet, UnitImpulseLoadsUnchangedAndComesOut64SamplesLate) {
    std::vector<float> file(4800, 0.0f);
    file[0] = 1.0f;
    const CabinetResponse response = load_ok(make_wav_base64(file, 1, 48000));
    EXPECT_EQ(response.left, std::vector<float>{1.0f});  // trimmed; its band power is exactly 1
    EXPECT_TRUE(response.warnings.empty());
    EXPECT_FALSE(response.right);

    Convolver convolver;
    convolver.prepare(response.left);
    EXPECT_EQ(convolver.partitions(), 1u);
    EXPECT_EQ(convolver.history_length(), 1u);
    std::vector<float> impulse(256, 0.0f);
    impulse[0] = 1.0f;
    const auto out = run_convolver(convolver, impulse);
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], i == 64 ? 1.0f : 0.0f, 1e-6f) << i;
}

TEST(Cabinet, ConvolutionMatchesTheDirectSumAcrossPartitions) {
    // At 64 samples a partition, 1000 samples fill 15 and leave 40 for the sixteenth.
    const auto response = decaying_noise(1000, 0.01, rig, 7);  // 16 partitions, the last one partial
    Convolver convolver;
    convolver.prepare(response);
    EXPECT_EQ(convolver.partitions(), 16u);
    const auto input = decaying_noise(3000, 1.0, rig, 99);
    const auto out = run_convolver(convolver, input);
    double worst = 0.0;
    // Written as n + 64 < size, not n < size - 64, so it cannot wrap for short signals. Here 2936
    // of the 3000 outputs have a direct sum to be compared with.
    for (std::size_t n = 0; n + 64 < out.size(); ++n) {
        double expected = 0.0;
        // The sum runs in double so that its own rounding stays far below the tolerance. The bound
        // k <= n keeps n - k from wrapping and treats the input before sample 0 as silence.
        for (std::size_t k = 0; k <= n && k < response.size(); ++k) expected += double(response[k]) * input[n - k];
        worst = std::max(worst, std::abs(expected - out[n + 64]));
    }
    EXPECT_LT(worst, 2e-5);
    for (std::size_t n = 0; n < 64; ++n) EXPECT_EQ(out[n], 0.0f);

    // A reset forgets the input: the same input gives the same output again.
    convolver.reset();
    // Exact equality is possible because a reset convolver repeats the same arithmetic from the
    // same state. Any history left over would change the first samples.
    EXPECT_EQ(run_convolver(convolver, input), out);
}

// Responses past the short partitions' reach: the long partitions take over at head_length and
// the output still matches the direct sum, 64 samples late, across the join and several long
// partitions, and after a reset.
TEST(Cabinet, LongResponsesMatchTheDirectSumAcrossBothPartitionSizes) {
    struct Case {
        std::size_t length;
        std::size_t partitions, tail_partitions;
    };
    // The three lengths sit on and around the join: exactly full short partitions need no long
    // one, a single sample more opens one, and three long blocks plus 500 samples need a fourth
    // that is only partly filled.
    const Case cases[] = {
        {Convolver::head_length, 32, 0},
        {Convolver::head_length + 1, 32, 1},
        {Convolver::head_length + 3 * Convolver::tail_block + 500, 32, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        // The decay is slow on purpose. 32 short partitions of 64 samples reach 2048, where the
        // envelope is still 10^(-3·2048/7200), about 0.14, so an error in the long partitions
        // would show in the sum.
        const auto response = decaying_noise(c.length, 0.15, rig, 5);
        Convolver convolver;
        convolver.prepare(response);
        EXPECT_EQ(convolver.partitions(), c.partitions);
        EXPECT_EQ(convolver.tail_partitions(), c.tail_partitions);
        // The input is 4000 samples longer than the response, so the later outputs use the
        // response in its full length.
        const auto input = decaying_noise(c.length + 4000, 1.0, rig, 21);
        const auto out = run_convolver(convolver, input);
        double worst = 0.0, peak = 0.0;
        for (std::size_t n = 0; n + 64 < out.size(); ++n) {
            double expected = 0.0;
            for (std::size_t k = 0; k <= n && k < response.size(); ++k) expected += double(response[k]) * input[n - k];
            worst = std::max(worst, std::abs(expected - out[n + 64]));
            peak = std::max(peak, std::abs(expected));
        }
        // Single-precision error grows with the signal, so the tolerance follows the peak: a peak
        // of 10 allows 2e-4. It does not drop below 2e-5 for small outputs.
        EXPECT_LT(worst, 2e-5 * std::max(1.0, peak)) << "peak " << peak;
        for (std::size_t n = 0; n < 64; ++n) EXPECT_EQ(out[n], 0.0f);

        convolver.reset();
        EXPECT_EQ(run_convolver(convolver, input), out);
    }
}

TEST(Cabinet, NormalisesBandPowerWhateverTheFileLevel) {
    const auto shape = decaying_noise(2400, 0.02, rig, 3);
    std::vector<float> quiet = shape;
    // Scaling every sample keeps the shape, and trimming is relative to the peak, so both files
    // must end up with the same length as well as the same level.
    for (float& v : quiet) v *= 0.05f;
    const CabinetResponse loud = load_ok(make_wav_base64(shape, 1, 48000));
    const CabinetResponse soft = load_ok(make_wav_base64(quiet, 1, 48000));
    EXPECT_NEAR(response_power(rig, loud.left), 1.0f, 1e-4f);
    ASSERT_EQ(loud.left.size(), soft.left.size());
    for (std::size_t i = 0; i < loud.left.size(); ++i) EXPECT_NEAR(loud.left[i], soft.left[i], 1e-5f) << i;

    // The convolver plays the normalised response: an impulse through it returns those samples.
    Convolver convolver;
    convolver.prepare(loud.left);
    // The extra 64 samples leave room for the delay; without them the end of the response would
    // not come out.
    std::vector<float> impulse(loud.left.size() + 64, 0.0f);
    impulse[0] = 1.0f;
    const auto out = run_convolver(convolver, impulse);
    for (std::size_t i = 0; i < loud.left.size(); ++i) ASSERT_NEAR(out[i + 64], loud.left[i], 1e-5f) << i;
}

TEST(Cabinet, StereoChannelsShareOneGainAndExtraChannelsAreDropped) {
    const auto left = decaying_noise(1200, 0.02, rig, 11);
    const auto right = decaying_noise(1200, 0.02, rig, 12);
    // Builds frames of left, half-level right, then a constant 0.9 in each further channel. With
    // right_silent the second channel is present in the file but zero.
    auto interleave = [&](unsigned channels, bool right_silent) {
        std::vector<float> frames;
        for (std::size_t i = 0; i < left.size(); ++i) {
            frames.push_back(left[i]);
            frames.push_back(right_silent ? 0.0f : 0.5f * right[i]);
            for (unsigned c = 2; c < channels; ++c) frames.push_back(0.9f);
        }
        return make_wav_base64(frames, channels, 48000, WavCoding::pcm24);
    };

    const CabinetResponse stereo = load_ok(interleave(2, false));
    ASSERT_TRUE(stereo.right);
    EXPECT_TRUE(stereo.warnings.empty());
    // The mean of the two powers is brought to 1, not each one. With equally strong noise and the
    // right at half amplitude, the powers lie near 1.6 and 0.4.
    const float mean_power = (response_power(rig, stereo.left) + response_power(rig, *stereo.right)) / 2;
    EXPECT_NEAR(mean_power, 1.0f, 1e-4f);
    // One gain for both: the right stays at half the left's scale of the file.
    const float gain = stereo.left[0] / left[0];
    EXPECT_NEAR((*stereo.right)[0], gain * 0.5f * right[0], 1e-3f * gain);

    const CabinetResponse silent_right = load_ok(interleave(2, true));
    EXPECT_FALSE(silent_right.right);
    EXPECT_EQ(silent_right.warnings, std::vector<std::string>{"2 channels, the second one silent: the first one only"});

    const CabinetResponse four = load_ok(interleave(4, false));
    EXPECT_TRUE(four.right);
    EXPECT_EQ(four.warnings, std::vector<std::string>{"4 channels: the first two only"});

    // A header that states no channels is read as one channel.
    const CabinetResponse none = load_ok(make_wav_base64(left, 0, 48000));
    EXPECT_EQ(none.left, load_ok(make_wav_base64(left, 1, 48000)).left);
}

TEST(Cabinet, ResponseAtAnotherRateIsBroughtToTheRigRate) {
    const auto response = decaying_noise(4410, 0.02, 44100, 5);
    const CabinetResponse loaded = load_ok(make_wav_base64(response, 1, 44100));
    EXPECT_EQ(loaded.warnings, std::vector<std::string>{"captured at 44100 Hz, brought to 48000 Hz"});
    // 4410 samples are 0.1 s, or 4800 at the rig rate. The noise decays quickly, so the quiet end
    // may be trimmed and only an upper bound holds.
    EXPECT_LE(loaded.left.size(), 4800u);
    EXPECT_NEAR(response_power(rig, loaded.left), 1.0f, 1e-4f);

    // A 48000 Hz file on a rig at 48000.4 Hz is taken as it is.
    const auto flat = decaying_noise(4410, 10.0, 48000, 6);
    auto near = load_cabinet(make_wav_base64(flat, 1, 48000), 48000.4);
    ASSERT_TRUE(near.ok());
    EXPECT_TRUE(near->warnings.empty());
    EXPECT_EQ(near->left.size(), flat.size());

    // The resampler keeps a tone's frequency in seconds and its level.
    std::vector<float> tone(4410);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = float(std::sin(2 * std::numbers::pi * 1000.0 * i / 44100));
    const auto up = resample_response(tone, 44100, 48000);
    EXPECT_EQ(up.size(), static_cast<std::size_t>(std::ceil(48000.0 / 44100.0 * tone.size())));
    double worst = 0.0;
    // Skips 500 samples at each end, where the tone starts and stops abruptly and the resampler
    // has no full tone around it.
    for (std::size_t i = 500; i + 500 < up.size(); ++i) {
        worst = std::max(worst, std::abs(up[i] - std::sin(2 * std::numbers::pi * 1000.0 * i / 48000)));
    }
    EXPECT_LT(worst, 1e-3);
    // Halving the rate keeps the tone, as 1000 Hz is far below the new limit of 11025 Hz.
    const auto down = resample_response(tone, 44100, 22050);
    EXPECT_EQ(down.size(), 2205u);
    worst = 0.0;
    for (std::size_t i = 300; i + 300 < down.size(); ++i) {
        worst = std::max(worst, std::abs(down[i] - std::sin(2 * std::numbers::pi * 1000.0 * i / 22050)));
    }
    EXPECT_LT(worst, 1e-3);
}

TEST(Cabinet, LongResponsesAreCutAtOneSecondAndQuietTailsTrimmed) {
    std::vector<float> long_one = decaying_noise(72000, 100.0, rig, 21);  // 1.5 s, barely decaying
    const CabinetResponse cut = load_ok(make_wav_base64(long_one, 1, 48000));
    EXPECT_EQ(cut.left.size(), 48000u);
    EXPECT_EQ(cut.warnings, std::vector<std::string>{"longer than 1 s: cut"});

    // 1.5 s whose last 0.7 s lie below 1e-4 of the peak: trimmed, not cut.
    std::vector<float> tail = decaying_noise(72000, 100.0, rig, 22);
    // Sample 38400 is 0.8 s. Noise of at most 1 times 1e-5 stays under the trimming threshold, as
    // the peak before it is close to 1.
    for (std::size_t i = 38400; i < tail.size(); ++i) tail[i] *= 1e-5f;
    const CabinetResponse trimmed = load_ok(make_wav_base64(tail, 1, 48000));
    EXPECT_LE(trimmed.left.size(), 38400u);
    // The last sample kept is the last one above the threshold, which can lie a little before
    // 38400 if the noise happens to pass near zero there.
    EXPECT_GT(trimmed.left.size(), 38000u);
    EXPECT_TRUE(trimmed.warnings.empty());

    // The resampled length is what the cut sees: 1 s at 44100 Hz stays within one second at 48000.
    const CabinetResponse resampled = load_ok(make_wav_base64(decaying_noise(44100, 100.0, 44100, 23), 1, 44100));
    EXPECT_EQ(resampled.left.size(), 48000u);
    ASSERT_FALSE(resampled.warnings.empty());
    EXPECT_EQ(resampled.warnings[0], "captured at 44100 Hz, brought to 48000 Hz");
}

TEST(Cabinet, FileAtAnAbsurdlyLowRateIsResampledOnlyAsFarAsItCanMatter) {
    // 2000 samples at 1 Hz would be 16 million samples at 8 kHz; the cut keeps one second of them.
    const auto response = decaying_noise(2000, 1e6, 1.0, 31);
    auto loaded = load_cabinet(make_wav_base64(response, 1, 1), 8000.0);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(loaded->left.size(), 8000u);
    // The order of the warnings follows the order of the steps: the rate is changed first, then
    // the length is cut.
    EXPECT_EQ(loaded->warnings, (std::vector<std::string>{"captured at 1 Hz, brought to 8000 Hz", "longer than 1 s: cut"}));
}

TEST(Cabinet, NonFiniteSamplesReadAsZero) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The samples read as 0, 1, 0, 0. The zeros at the end are trimmed, while the leading one
    // stays because it is part of the response's timing.
    const CabinetResponse loaded = load_ok(make_wav_base64({nan, 1.0f, inf, -inf}, 1, 48000));
    EXPECT_EQ(loaded.left, (std::vector<float>{0.0f, 1.0f}));
}

TEST(Cabinet, LoadFailuresAreClearErrors) {
    // The power cases follow from squaring in single precision: 1e30 squared is 1e60, past the
    // largest float of about 3.4e38, and 1e-30 squared is 1e-60, which becomes zero.
    const struct {
        const char* name;
        std::string text;
        std::string error;
    } cases[] = {
        {"not base64", "UklG*", "not base64"},
        {"not a WAV", base64_encode(std::vector<std::uint8_t>{1, 2, 3}), "not a WAV file (no RIFF WAVE header)"},
        {"all zero", make_wav_base64(std::vector<float>(100, 0.0f), 1, 48000), "the response is silent"},
        {"only non-finite", make_wav_base64({std::numeric_limits<float>::infinity()}, 1, 48000),
         "the response is silent"},
        {"no frames", make_wav_base64({}, 2, 48000), "the response is silent"},
        {"rate 0", make_wav_base64({1.0f}, 1, 0), "the sample rate is 0"},
        // Band powers that overflow or underflow in single precision: no gain brings these to the
        // reference loudness.
        {"power overflows", make_wav_base64({1e30f, -1e30f}, 1, 48000),
         "the response has no power between 100 Hz and 5 kHz"},
        {"power underflows", make_wav_base64({1e-30f}, 1, 48000),
         "the response has no power between 100 Hz and 5 kHz"},
    };
    for (const auto& c : cases) {
        auto loaded = load_cabinet(c.text, rig);
        // Stops at a case that loads, since there would be no error text to compare.
        ASSERT_FALSE(loaded.ok()) << c.name;
        EXPECT_EQ(loaded.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace ondrel::engine
