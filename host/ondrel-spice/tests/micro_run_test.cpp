// The circuit in the oversampler: at 2, 4 and 8 times the rig rate a circuit's output below the
// band edge matches its output at the rig rate (after the stages' latency), and the DC blocker
// takes a constant away. Built only beside the engine library, which holds the oversampler.
#if ONDREL_SPICE_WITH_ENGINE
#include "ondrel-spice/micro_run.hpp"
#include "ondrel-spice/netlist.hpp"
#include "ondrel-studio/oversample.hpp"

#include "netlist_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace ondrel::spice {
namespace {

using BlockRun = CircuitRun<engine::Oversampler>;

constexpr double rig_rate = 48000;
constexpr double pi = 3.141592653589793;

BlockRun make_run(const std::string& body, std::uint32_t factor) {
    Circuit circuit =
        testing::circuit_or_abort("oversampled\nVin in 0\n" + body + "\n.input Vin\n", rig_rate * factor);
    engine::Oversampler oversampler;
    oversampler.prepare(factor);
    circuit.reset();
    return BlockRun(std::move(circuit), std::move(oversampler), rig_rate, 1.0f);
}

// The complex amplitude of a tone in a stretch of output, from a whole number of its periods.
std::complex<double> tone(const std::vector<float>& y, std::size_t from, std::size_t count, double frequency) {
    std::complex<double> sum = 0;
    for (std::size_t n = from; n < from + count; ++n) {
        sum += static_cast<double>(y[n]) * std::polar(1.0, -2 * pi * frequency * static_cast<double>(n) / rig_rate);
    }
    return sum * (2.0 / static_cast<double>(count));
}

// An RC low pass into a resistive load: corner near 1.6 kHz.
const char* const low_pass = "R1 in out 1k\nC1 out 0 100n\nR2 out 0 100k\n.output out\n";

TEST(CircuitRun, OversampledOutputMatchesTheRigRateBelowTheBandEdge) {
    const double frequency = 1000;  // 48 rig samples per period
    const std::size_t length = 9600;
    std::vector<float> input(length);
    for (std::size_t n = 0; n < length; ++n) {
        input[n] = static_cast<float>(0.5 * std::sin(2 * pi * frequency * static_cast<double>(n) / rig_rate));
    }
    std::complex<double> reference;
    for (std::uint32_t factor : {1u, 2u, 4u, 8u}) {
        BlockRun run = make_run(low_pass, factor);
        std::vector<float> y = input;
        run.process(y.data(), y.size());
        EXPECT_EQ(run.circuit.failures, 0u);
        // Undo the stages' latency, then compare amplitude and phase at the tone.
        const std::complex<double> measured =
            tone(y, 4800, 4800, frequency) * std::polar(1.0, 2 * pi * frequency * run.oversampler.latency() / rig_rate);
        if (factor == 1) {
            reference = measured;
            // The analogue low pass: |H| = 1 / |1 + jωRC| nearly (R2 loads it by 1 %).
            EXPECT_NEAR(std::abs(measured), 0.5 * 0.99 / std::abs(std::complex<double>(1.01, 2 * pi * frequency * 1e-4)),
                        0.01);
            continue;
        }
        EXPECT_NEAR(std::abs(measured), std::abs(reference), 0.005 * std::abs(reference)) << factor;
        EXPECT_NEAR(std::arg(measured / reference), 0.0, 0.01) << factor;
    }
}

TEST(CircuitRun, StepsPerRigSampleAndDcBlocking) {
    for (std::uint32_t factor : {1u, 2u, 4u, 8u}) {
        BlockRun run = make_run("R1 in out 1k\nR2 out 0 1k\n.output out\n", factor);
        int steps = 0;
        auto counting = [&](double v) {
            ++steps;
            return run.circuit.step(v);
        };
        run.oversampler.process_circuit(0.25, counting);
        EXPECT_EQ(steps, static_cast<int>(factor));
    }
    // Factor 1: the blocked output of the plain step; a constant input fades to 0.
    BlockRun run = make_run("R1 in out 1k\nR2 out 0 1k\n.output out\n", 1);
    std::vector<float> y(48000, 1.0f);
    run.process(y.data(), y.size());
    EXPECT_FLOAT_EQ(y[0], 0.5f);
    EXPECT_NEAR(y[1], 0.5f * run.dc_coefficient, 1e-7);
    EXPECT_LT(std::fabs(y.back()), 1e-4);
    EXPECT_FLOAT_EQ(BlockRun::dc_blocker_coefficient(rig_rate), static_cast<float>(std::exp(-2 * pi * 10 / rig_rate)));
}

}  // namespace
}  // namespace ondrel::spice
#endif
