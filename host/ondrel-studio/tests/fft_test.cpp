/*
 * Checks the real FFT in both precisions: where a tone lands, how the unscaled inverse comes back,
 * and that a moved object still works.
 */
#include "ondrel-studio/fft.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ondrel::engine {
namespace {

template <class Real>
void check_round_trip_and_bin() {
    RealFft<Real> fft;
    fft.prepare(64);
    for (std::size_t i = 0; i < 64; ++i) fft.time()[i] = std::cos(2 * std::numbers::pi * 5 * i / 64.0);
    fft.forward();
    // Five whole cycles of amplitude 1 put 64 / 2 = 32 into bin 5 and leave its neighbour empty.
    EXPECT_NEAR(std::abs(fft.spectrum()[5]), 32.0, 1e-4);
    EXPECT_NEAR(std::abs(fft.spectrum()[4]), 0.0, 1e-4);
    fft.inverse();
    EXPECT_NEAR(fft.time()[0] / 64, 1.0, 1e-5);
    EXPECT_NEAR(fft.time()[16] / 64, std::cos(2 * std::numbers::pi * 5 * 16 / 64.0), 1e-5);
}

TEST(RealFft, ToneLandsInItsBinAndRoundTripsScaledBySize) {
    check_round_trip_and_bin<float>();
    check_round_trip_and_bin<double>();
}

TEST(RealFft, MovedFftKeepsItsPlans) {
    RealFft<float> a;
    a.prepare(16);
    RealFft<float> b = std::move(a);
    EXPECT_EQ(a.size(), 0u);
    b.time()[0] = 1;
    b.forward();
    // A single 1 at time zero gives 1 in every bin, provided prepare left the other samples zero.
    EXPECT_NEAR(b.spectrum()[3].real(), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace ondrel::engine
