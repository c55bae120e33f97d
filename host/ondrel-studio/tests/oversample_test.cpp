#include "ondrel-studio/oversample.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <numbers>
#include <vector>

namespace ondrel::engine {
namespace {

constexpr double oversample_rate = 48000.0;

struct PassThrough {
    std::size_t steps = 0;
    double operator()(double x) {
        ++steps;
        return x;
    }
};

// Amplitude of the component at `hz` over a stretch that holds a whole number of its periods.
double oversampled_amplitude_at(const std::vector<double>& signal, std::size_t from, std::size_t count,
                                double hz) {
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double phase = 2 * std::numbers::pi * hz * static_cast<double>(from + i) / oversample_rate;
        re += signal[from + i] * std::cos(phase);
        im += signal[from + i] * std::sin(phase);
    }
    return 2.0 * std::hypot(re, im) / static_cast<double>(count);
}

template <class Step>
std::vector<double> run_oversampled(std::uint32_t factor, const std::vector<double>& input, Step step) {
    Oversampler oversampler;
    oversampler.prepare(factor);
    std::vector<double> out(input.size());
    for (std::size_t i = 0; i < input.size(); ++i) out[i] = oversampler.process_circuit(input[i], step);
    return out;
}

std::vector<double> oversample_tone(double hz, std::size_t count, double amplitude = 1.0) {
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i)
        x[i] = amplitude * std::sin(2 * std::numbers::pi * hz * i / oversample_rate);
    return x;
}

TEST(Oversampler, FactorsChooseStagesAndLatencies) {
    const struct {
        std::uint32_t factor;
        std::size_t stages;
        std::uint32_t latency;
    } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 1, 37}, {3, 1, 37}, {4, 2, 44}, {5, 2, 44},
                 {7, 2, 44}, {8, 3, 47}, {9, 3, 47}, {64, 3, 47}};
    for (const auto& c : cases) {
        Oversampler oversampler;
        oversampler.prepare(c.factor);
        EXPECT_EQ(oversampler.stages(), c.stages) << c.factor;
        EXPECT_EQ(oversampler.latency(), c.latency) << c.factor;
        PassThrough step;
        oversampler.process_circuit(0.0, step);
        EXPECT_EQ(step.steps, std::size_t{1} << c.stages) << c.factor;
    }
}

// A buffer in place gives what the samples one by one give, bit for bit, with the circuit stepped
// on the same values in the same order: for runs of any length, mixed with single samples, and
// for buffers longer than one run of the stages.
TEST(Oversampler, ABufferIsTheSamplesOneByOneBitForBit) {
    struct Recording {
        std::vector<double>* seen;
        double operator()(double x) {
            seen->push_back(x);
            return std::tanh(3 * x) + 1e-3 * static_cast<double>(seen->size() % 7);
        }
    };
    const std::vector<double> input = oversample_tone(1234.5, 1100, 0.9);
    const std::size_t lengths[] = {1, 7, 8, 9, 37, 128, 300, 1};
    for (std::uint32_t factor : {1u, 2u, 4u, 8u}) {
        SCOPED_TRACE(factor);
        std::vector<double> seen_single, seen_buffer;
        Oversampler single, buffered;
        single.prepare(factor);
        buffered.prepare(factor);
        Recording one{&seen_single}, many{&seen_buffer};
        std::vector<double> expected(input.size()), got = input;
        for (std::size_t i = 0; i < input.size(); ++i) expected[i] = single.process_circuit(input[i], one);
        std::size_t at = 0;
        for (std::size_t r = 0; at < got.size(); ++r) {
            const std::size_t n = std::min(lengths[r % std::size(lengths)], got.size() - at);
            if (n == 1 && r % 2 == 0) {
                got[at] = buffered.process_circuit(got[at], many);
            } else {
                buffered.process_circuit(got.data() + at, n, many);
            }
            at += n;
        }
        ASSERT_EQ(seen_buffer.size(), seen_single.size());
        for (std::size_t i = 0; i < seen_single.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(seen_buffer[i]), std::bit_cast<std::uint64_t>(seen_single[i])) << i;
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(std::bit_cast<std::uint64_t>(got[i]), std::bit_cast<std::uint64_t>(expected[i])) << i;
        }
    }
}

TEST(Oversampler, StagesAreSymmetricHalfBandsWithTheirHistories) {
    const struct {
        std::uint32_t half_length, align;
        std::size_t input, output;
    } rows[] = {{37, 1, 64, 128}, {13, 3, 16, 32}, {9, 7, 16, 32}};
    for (std::size_t s = 0; s < 3; ++s) {
        const HalfBandStage stage = design_stage(s);
        EXPECT_EQ(stage.half_length, rows[s].half_length);
        EXPECT_EQ(stage.align, rows[s].align);
        EXPECT_EQ(stage.input.size(), rows[s].input);
        EXPECT_EQ(stage.output.size(), rows[s].output);
        ASSERT_EQ(stage.taps.size(), stage.half_length + 1);
        double sum = 0.0;
        for (std::size_t i = 0; i <= stage.half_length; ++i) {
            EXPECT_NEAR(stage.taps[i], stage.taps[stage.half_length - i], 1e-15) << s << " " << i;
            sum += stage.taps[i];
        }
        EXPECT_NEAR(sum, 0.5, 1e-14);
        EXPECT_NEAR(sum + 0.5, 1.0, 1e-14);  // the full filter with its centre tap
    }
    EXPECT_NEAR(bessel_i0(0.0), 1.0, 1e-15);
    EXPECT_NEAR(bessel_i0(1.0), 1.2660658777520082, 1e-14);
}

TEST(Oversampler, ImpulsePeaksAtTheLatencyAndConstantsPassUnchanged) {
    for (std::uint32_t factor : {1u, 2u, 4u, 8u}) {
        std::vector<double> impulse(200, 0.0);
        impulse[10] = 1.0;
        const auto out = run_oversampled(factor, impulse, PassThrough{});
        std::size_t peak = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (std::abs(out[i]) > std::abs(out[peak])) peak = i;
        }
        Oversampler o;
        o.prepare(factor);
        EXPECT_EQ(peak, 10 + o.latency()) << factor;

        const auto constant = run_oversampled(factor, std::vector<double>(300, 0.7), PassThrough{});
        EXPECT_NEAR(constant.back(), 0.7, 1e-9) << factor;
    }
}

TEST(Oversampler, PassbandIsFlatAndHalfTheRateIsSixDecibelsDown) {
    const struct {
        double fraction;  // of the rig's rate
        double db, tolerance;
    } points[] = {{0.05, 0.0, 0.001}, {0.3, 0.0, 0.001}, {0.42, 0.0, 0.001}, {0.45, -0.4, 0.15}};
    for (std::uint32_t factor : {2u, 4u, 8u}) {
        for (const auto& p : points) {
            const double hz = p.fraction * oversample_rate;
            const auto out = run_oversampled(factor, oversample_tone(hz, 5000), PassThrough{});
            // 4800 samples hold a whole number of periods of each tone.
            const double db = 20 * std::log10(oversampled_amplitude_at(out, 200, 4800, hz));
            EXPECT_NEAR(db, p.db, p.tolerance) << factor << " at " << hz;
        }
        // Half the rate: the alternating signal.
        std::vector<double> nyquist(400);
        for (std::size_t i = 0; i < nyquist.size(); ++i) nyquist[i] = i % 2 ? -1.0 : 1.0;
        const auto out = run_oversampled(factor, nyquist, PassThrough{});
        EXPECT_NEAR(20 * std::log10(std::abs(out.back())), -6.02, 0.1) << factor;
    }
}

TEST(Oversampler, HarmonicsAboveTheBandDoNotAliasBack) {
    // A cubic makes the third harmonic of a 20 kHz tone at 60 kHz. At the rig's rate it folds to
    // 12 kHz; oversampled, the stages remove it before coming down.
    const double fundamental = 20000.0, alias = 12000.0;
    auto cubic = [](double x) { return x * x * x; };
    const auto plain = run_oversampled(1, oversample_tone(fundamental, 5000, 0.9), cubic);
    const double plain_alias = oversampled_amplitude_at(plain, 200, 4800, alias);
    EXPECT_NEAR(plain_alias, 0.25 * 0.9 * 0.9 * 0.9, 1e-6);
    for (std::uint32_t factor : {2u, 4u, 8u}) {
        const auto out = run_oversampled(factor, oversample_tone(fundamental, 5000, 0.9), cubic);
        const double kept = oversampled_amplitude_at(out, 200, 4800, fundamental);
        const double folded = oversampled_amplitude_at(out, 200, 4800, alias);
        EXPECT_NEAR(kept, 0.75 * 0.9 * 0.9 * 0.9, 1e-3) << factor;
        const double rejection_db = 20 * std::log10(folded / kept);
        EXPECT_LT(rejection_db, -90.0) << factor;
        std::printf("alias rejection x%u: %.1f dB\n", factor, rejection_db);
    }
}

}  // namespace
}  // namespace ondrel::engine
