#include "ondrel-studio/p90.hpp"

#include "pickup_signal.hpp"

#include <gtest/gtest.h>

namespace ondrel::engine {
namespace {

using testing::gain_at;
using testing::pickup_sine;

constexpr double p90_rate = 48000.0;

P90 built_p90(float character, float hum) {
    P90 block;
    const float controls[] = {character, hum};
    block.prepare(p90_rate, controls);
    return block;
}

TEST(P90, DcGainIsTheCircuitRatioTimesTheLevel) {
    const double reference = 111111.111 / (111111.111 + 6000);
    for (std::size_t row = 0; row < 3; ++row) {
        P90 block = built_p90(0.5f * row, 0.0f);
        std::vector<float> x(4800, 0.25f);
        block.process(x.data(), x.size());
        const P90Model& m = p90_models[row];
        const double model = 200000.0 / (200000.0 + m.resistance);
        EXPECT_NEAR(x.back(), 0.25 * model / reference * std::pow(10.0, m.level_db / 20), 1e-4) << m.name;
    }
}

TEST(P90, EachModelLiftsTheBandOfItsOwnResonance) {
    // Sines through the block, 100 Hz apart: where each model's gain peaks, and by how much above
    // its gain at 200 Hz.
    auto gain = [](float character, double hz) {
        P90 block = built_p90(character, 0.0f);
        const auto in = pickup_sine(hz, p90_rate, 9600);
        auto out = in;
        block.process(out.data(), out.size());
        return gain_at(in, out, hz, p90_rate, 4800);
    };
    double peaks[3];
    for (int row = 0; row < 3; ++row) {
        const float character = 0.5f * row;
        double best = 0.0;
        for (double hz = 1000; hz <= 4000; hz += 100) {
            const double g = gain(character, hz);
            if (g > best) best = g, peaks[row] = hz;
        }
        EXPECT_GT(best / gain(character, 200.0), 1.4) << p90_models[row].name;  // over 3 dB
    }
    EXPECT_LT(peaks[2], peaks[0]);  // Hot is darker than Soapbar
    EXPECT_LT(peaks[0], peaks[1]);  // and Soapbar than Dog Ear
}

TEST(P90, StoredModelGlidesFromTheDefaultLevel) {
    P90 block = built_p90(1.0f, 1.0f);
    EXPECT_NEAR(block.level(), std::pow(10.0f, 4.0f / 20), 1e-5f);
    for (int i = 0; i < 960; ++i) block.process(0.0f);
    EXPECT_NEAR(block.level(), std::pow(10.0f, 8.0f / 20), 0.05f);
    EXPECT_TRUE(block.canceller().enabled());
    block.set_control(1, 0.2f);
    EXPECT_FALSE(block.canceller().enabled());
    EXPECT_EQ(block.control(1), 0.0f);
}

TEST(P90, CancelsHumBeforeTheFilter) {
    P90 block = built_p90(0.0f, 1.0f);
    auto x = pickup_sine(50.0, p90_rate, 96000);
    block.process(x.data(), x.size());
    double tail = 0.0;
    for (std::size_t i = x.size() - 4800; i < x.size(); ++i) tail = std::max(tail, double(std::abs(x[i])));
    EXPECT_LT(tail, 0.1 * 1.6 * 0.005);  // more than 46 dB below the hum through the filter
}

}  // namespace
}  // namespace ondrel::engine
