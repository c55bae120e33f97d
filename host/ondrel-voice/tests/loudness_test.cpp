#include "ondrel-voice/loudness.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ondrel::voice {
namespace {

TEST(Loudness, TheTabulatedCoefficientsAt48k) {
    const Biquad shelf = k_shelf(48000);
    EXPECT_NEAR(shelf.b0, 1.53512486, 1e-8);
    EXPECT_NEAR(shelf.b1, -2.69169619, 1e-8);
    EXPECT_NEAR(shelf.b2, 1.19839281, 1e-8);
    EXPECT_NEAR(shelf.a1, -1.69065929, 1e-8);
    EXPECT_NEAR(shelf.a2, 0.73248077, 1e-8);
    const Biquad high_pass = k_high_pass(48000);
    EXPECT_EQ(high_pass.b0, 1.0);
    EXPECT_EQ(high_pass.b1, -2.0);
    EXPECT_EQ(high_pass.b2, 1.0);
    EXPECT_NEAR(high_pass.a1, -1.99004745, 1e-8);
    EXPECT_NEAR(high_pass.a2, 0.99007225, 1e-8);
}

TEST(Loudness, TheBiquadKeepsItsState) {
    Biquad f{0.5, 0.25, 0.125, 0.5, 0.0};
    const std::vector<double> in{1, 0, 0};
    const auto out = run_biquad(f, in);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0], 0.5);
    EXPECT_EQ(out[1], 0.25 - 0.25);
    EXPECT_EQ(out[2], 0.125);
    EXPECT_EQ(f.x1, 0.0);
    EXPECT_EQ(f.x2, 0.0);
    EXPECT_EQ(f.y1, 0.125);
    EXPECT_EQ(f.y2, 0.0);
}

TEST(Loudness, NonFiniteSamplesAreSilenceAndDcDies) {
    EXPECT_TRUE(loudness_k_weighted({}, 48000).empty());
    std::vector<float> with_gaps(2000), zeroed(2000);
    for (std::size_t i = 0; i < with_gaps.size(); ++i) with_gaps[i] = zeroed[i] = float(std::sin(0.05 * double(i)));
    for (std::size_t i : {3u, 500u, 1999u}) {
        with_gaps[i] = i == 500 ? std::numeric_limits<float>::infinity() : std::nanf("");
        zeroed[i] = 0;
    }
    EXPECT_EQ(loudness_k_weighted(with_gaps, 44100), loudness_k_weighted(zeroed, 44100));

    const std::vector<float> dc(48000 * 2, 0.5f);
    const auto out = loudness_k_weighted(dc, 48000);
    ASSERT_EQ(out.size(), dc.size());
    EXPECT_GT(std::abs(out[0]), 0.5);
    EXPECT_LT(std::abs(out.back()), 1e-6);
}

TEST(Loudness, SinglePrecisionIsTheDoublesNarrowed) {
    std::vector<float> x(5000);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = float(0.7 * std::sin(0.013 * double(i)) + 0.2 * std::sin(0.9 * double(i)));
    x[100] = std::nanf("");
    const auto wide = loudness_k_weighted(x, 44100);
    EXPECT_EQ(loudness_k_weighted_single(x, 44100), std::vector<float>(wide.begin(), wide.end()));
    EXPECT_TRUE(loudness_k_weighted_single({}, 48000).empty());
}

}  // namespace
}  // namespace ondrel::voice
