/*
 * Checks the humbucker's filter design, control rounding and running block against values worked
 * out here from circuit constants and a comb formula. The first cases call the design and rounding
 * functions directly; the later ones build a block from {character, hum} and, where sound matters,
 * push samples through it. The block keeps its glides and its canceller's weights between calls,
 * so the order of control changes and runs within a test is part of what it checks. The expected
 * coefficients, delays in samples and settling times hold for 48 kHz.
 */
#include "ondrel-studio/humbucker.hpp"

#include "pickup_signal.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace ondrel::engine {
namespace {

using testing::gain_at;
using testing::pickup_sine;

constexpr double humbucker_rate = 48000.0;

// The DC gain of a pickup into its load, from the circuit values themselves.
double dc_gain(double resistance, double pot) {
    // Two equal pots in parallel with 1 megohm: 500e3 makes a load of 200 kilohms, which behind
    // 8000 ohms gives 200/208, about 0.9615.
    const double load = 1.0 / (2.0 / pot + 1e-6);
    return load / (load + resistance);
}

// Evaluates the transfer function on the unit circle, with the leading denominator coefficient
// taken as 1. Widening to double first keeps rounding here far below the tolerances.
std::complex<double> biquad_response(const Biquad& f, double hz) {
    const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / humbucker_rate);
    return (double(f.b0) + double(f.b1) * z1 + double(f.b2) * z1 * z1) /
           (1.0 + double(f.a1) * z1 + double(f.a2) * z1 * z1);
}

Humbucker built_humbucker(float character, float hum) {
    Humbucker block;
    const float controls[] = {character, hum};
    block.prepare(humbucker_rate, controls);
    return block;
}

// Takes the samples by value because process overwrites its buffer; a caller's input stays intact
// for comparison, while the block's state carries on into the next run.
std::vector<float> run_humbucker(Humbucker& block, std::vector<float> x) {
    block.process(x.data(), x.size());
    return x;
}

TEST(PickupFilter, VintageCoefficientsComeFromTheCircuitPoles) {
    const Biquad f = pickup_filter(reference_pickup, humbucker_circuit(humbucker_models[0]), humbucker_rate);
    EXPECT_NEAR(f.b0, 0.16546, 5e-5);
    EXPECT_NEAR(f.b1, -0.19957, 5e-5);
    EXPECT_NEAR(f.b2, 0.11064, 5e-5);
    EXPECT_NEAR(f.a1, -1.74968, 5e-5);
    EXPECT_NEAR(f.a2, 0.82520, 5e-5);
    // The biquad's DC gain is the ratio of the circuits' DC gains.
    EXPECT_NEAR(std::abs(biquad_response(f, 0.0)), dc_gain(8000, 500e3) / dc_gain(6000, 250e3), 1e-5);
}

TEST(PickupFilter, CircuitsResonateWhereTheirPolesSay) {
    const struct {
        const char* name;
        PickupCircuit circuit;
        double hz;
    } cases[] = {
        {"reference", reference_pickup, 5660},
        {"Vintage", humbucker_circuit(humbucker_models[0]), 2080},
        {"Modern", humbucker_circuit(humbucker_models[1]), 2530},
        {"PAF", humbucker_circuit(humbucker_models[2]), 2280},
        {"Soapbar", {6.0, 8000, 120e-12, 500e3, 500e3, 500e-12}, 2550},
        {"Dog Ear", {5.0, 7500, 120e-12, 500e3, 500e3, 500e-12}, 2810},
        {"Hot", {8.0, 10000, 120e-12, 500e3, 500e3, 500e-12}, 2190},
    };
    for (const auto& c : cases) {
        // The 1% tolerance is tight enough to tell the damped frequency from the undamped one. For
        // Soapbar, 6 H, 620 pF, 8 kilohms and a 200 kilohm load give about 2661 Hz undamped but
        // 2554 Hz damped, and only the latter is within 25.5 Hz of 2550.
        EXPECT_NEAR(pickup_resonance_hz(c.circuit), c.hz, 0.01 * c.hz) << c.name;
        // A filter from the reference to itself has no peak to look for.
        if (std::string(c.name) == "reference") continue;
        // The filter from the reference to the model peaks a little below the model's resonance
        // (damping lowers the peak of the response).
        const Biquad f = pickup_filter(reference_pickup, c.circuit, humbucker_rate);
        double best_hz = 0.0, best = 0.0;
        for (double hz = 500; hz < 8000; hz += 10) {
            if (std::abs(biquad_response(f, hz)) > best) best = std::abs(biquad_response(f, hz)), best_hz = hz;
        }
        EXPECT_GT(best_hz, 0.85 * c.hz) << c.name;
        EXPECT_LT(best_hz, 1.02 * c.hz) << c.name;
    }
}

TEST(PickupControls, ValuesAreClampedAndRoundedToTheirPositions) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Index 0 has three positions and index 1 has two. Halfway values go up, so 0.25 becomes 0.5,
    // and NaN becomes 0 even for index 1, whose default is 1.
    const struct {
        std::uint32_t index;
        float value, held;
    } cases[] = {{0, 0.3f, 0.5f}, {0, 0.25f, 0.5f}, {0, 0.24f, 0.0f}, {0, 0.75f, 1.0f}, {0, 0.74f, 0.5f},
                 {0, 2.0f, 1.0f}, {0, -1.0f, 0.0f}, {0, nan, 0.0f},   {1, 0.5f, 1.0f},  {1, 0.49f, 0.0f},
                 {1, nan, 0.0f}};
    for (const auto& c : cases) EXPECT_EQ(round_pickup_control(c.index, c.value), c.held) << c.index << " " << c.value;

    struct Stored {
        std::string name;
        float value;
    };
    EXPECT_EQ(default_controls(std::vector<Stored>{}), (std::array<float, 2>{0.0f, 1.0f}));
    // Names match by exact case, the first of two equal names wins, and stored values are rounded
    // too: 0.3 becomes 0.5 and Hum's 0.2 becomes 0.
    EXPECT_EQ(default_controls(std::vector<Stored>{{"Hum", 0.2f}, {"character", 1.0f}, {"Character", 0.3f},
                                                   {"Character", 1.0f}}),
              (std::array<float, 2>{0.5f, 0.0f}));
}

TEST(Humbucker, ControlsSelectTheModelAndSwitchTheCanceller) {
    Humbucker block = built_humbucker(0.0f, 1.0f);
    EXPECT_TRUE(block.canceller().enabled());
    EXPECT_NEAR(block.comb_delay(), 4.49f, 0.01f);
    block.set_control(0, 0.3f);
    EXPECT_EQ(block.control(0), 0.5f);
    // The target moves at once, while the delay in use glides there as audio is processed, so no
    // run is needed before this check.
    EXPECT_NEAR(block.target_comb_delay(), 3.37f, 0.01f);
    EXPECT_NEAR(block.target_level(), std::pow(10.0f, 9.0f / 20), 1e-5f);
    block.set_control(0, 1.0f);
    EXPECT_NEAR(block.target_comb_delay(), 4.04f, 0.01f);
    EXPECT_NEAR(block.target_level(), std::pow(10.0f, 5.0f / 20), 1e-5f);
    block.set_control(7, 0.0f);  // no such control
    EXPECT_EQ(block.control(0), 1.0f);
    block.set_control(1, 0.0f);
    EXPECT_FALSE(block.canceller().enabled());
    block.set_control(1, 0.5f);
    EXPECT_TRUE(block.canceller().enabled());
}

TEST(Humbucker, StoredModelIsGlidedToFromTheDefaultOne) {
    Humbucker block = built_humbucker(1.0f, 1.0f);
    const Biquad paf =
        pickup_filter(reference_pickup, humbucker_circuit(humbucker_models[2]), humbucker_rate);
    // The filter is the stored model's straight after prepare; only the comb delay and level start
    // from model 0 and glide.
    EXPECT_EQ(block.filter().b0, paf.b0);
    EXPECT_EQ(block.filter().a1, paf.a1);
    EXPECT_NEAR(block.comb_delay(), 4.49f, 0.01f);
    EXPECT_NEAR(block.level(), std::pow(10.0f, 3.0f / 20), 1e-5f);
    run_humbucker(block, std::vector<float>(960, 0.0f));  // 20 ms, four time constants
    // After four time constants about 1.8% of the step remains: 0.45 samples shrinks to roughly
    // 0.008, just inside the tolerance.
    EXPECT_NEAR(block.comb_delay(), 4.04f, 0.01f);
    EXPECT_NEAR(block.level(), std::pow(10.0f, 5.0f / 20), 0.03f);
}

TEST(Humbucker, DcGainIsTheCircuitRatioTimesTheLevel) {
    for (std::size_t row = 0; row < 3; ++row) {
        Humbucker block = built_humbucker(0.5f * row, 0.0f);
        const auto out = run_humbucker(block, std::vector<float>(4800, 0.25f));
        // The comb passes DC unchanged, so it has no factor here. Row 0 at 3 dB gives 0.25 x
        // 1.0135 x 1.4125, about 0.358.
        const double expected = 0.25 * dc_gain(8000, 500e3) / dc_gain(6000, 250e3) *
                                std::pow(10.0, humbucker_models[row].level_db / 20);
        EXPECT_NEAR(out.back(), expected, 1e-4) << row;
    }
}

TEST(Humbucker, ToneIsTheBiquadTimesTheTwoCoilComb) {
    Humbucker block = built_humbucker(0.0f, 0.0f);
    const double delay = block.comb_delay();
    for (double hz : {200.0, 1000.0, 2000.0, 5000.0}) {
        const auto in = pickup_sine(hz, humbucker_rate, 9600);
        const auto out = run_humbucker(block, in);
        const auto j = static_cast<int>(delay);
        const double t = delay - j;
        const std::complex<double> z1 = std::polar(1.0, -2 * std::numbers::pi * hz / humbucker_rate);
        // The delayed coil is interpolated linearly between whole samples: a delay of 4.49 weights
        // sample 4 by 0.51 and sample 5 by 0.49. The first notch lies near 48000 / (2 x 4.49),
        // about 5345 Hz, so the 5000 Hz case tests the comb where it cuts deeply.
        const std::complex<double> comb = 0.5 * (1.0 + (1.0 - t) * std::pow(z1, j) + t * std::pow(z1, j + 1));
        const double expected = std::abs(biquad_response(block.filter(), hz) * comb) * block.level();
        EXPECT_NEAR(gain_at(in, out, hz, humbucker_rate, 4800), expected, 1e-3 * expected + 1e-5) << hz;
    }
}

TEST(Humbucker, HumSwitchedOffAndOnStartsTheCancellerOver) {
    Humbucker block = built_humbucker(0.0f, 1.0f);
    run_humbucker(block, pickup_sine(50.0, humbucker_rate, 9600));
    // Shows that the canceller has adapted; without this, the zero weight checked below would
    // prove nothing.
    EXPECT_NE(block.canceller().bank(0).weights[0].re, 0.0);
    block.set_control(1, 0.0f);
    block.set_control(1, 1.0f);
    EXPECT_EQ(block.canceller().bank(0).weights[0].re, 0.0);
    EXPECT_EQ(block.canceller().bank(0).tracked_hz, 50.0);
}

}  // namespace
}  // namespace ondrel::engine
