/*
 * Tests how a pair of formants is turned into a vowel letter, a distance and a probability for
 * each vowel. Known points fix the numbers, and a constructed tie and an extreme input fix the
 * edge behaviour. Distances are Euclidean on the Bark scale, which the tie test recomputes for
 * itself.
 */
#include "ondrel-voice/vowel.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace ondrel::voice {
namespace {

TEST(VowelJudgement, KnownPointsAndTheirProbabilities) {
    struct Case {
        double f1, f2;
        const char* vowel;
        double distance;
        std::size_t index;
        double probability;
    };
    // 768/1333 and 936/1551 both lie at distance 0 from "a", so a vowel has more than one
    // reference and the nearest counts. For 700/1200 the Bark differences from 768/1333 are about
    // 0.493 and 0.672, which gives 0.833.
    for (const Case& c : {Case{700, 1200, "a", 0.833, 0, 0.719}, Case{768, 1333, "a", 0.0, 0, 0.98},
                          Case{936, 1551, "a", 0.0, 0, 0.5}, Case{300, 2500, "i", 0.648, 2, 0.952},
                          Case{497, 910, "o", 0.0, 3, 0.5}}) {
        const VowelEstimate e = judge_vowel(c.f1, c.f2);
        EXPECT_EQ(e.vowel, c.vowel) << c.f1 << "/" << c.f2;
        EXPECT_NEAR(e.distance, c.distance, 1e-3) << c.f1 << "/" << c.f2;
        EXPECT_NEAR(std::accumulate(e.probabilities.begin(), e.probabilities.end(), 0.0), 1.0, 1e-12);
        const auto largest = std::max_element(e.probabilities.begin(), e.probabilities.end());
        EXPECT_EQ(std::size_t(largest - e.probabilities.begin()), c.index) << c.f1 << "/" << c.f2;
        // A probability of 0.5 in the table means that the value is not checked.
        if (c.probability != 0.5) {
            EXPECT_NEAR(e.probabilities[c.index], c.probability, 2e-3) << c.f1 << "/" << c.f2;
        }
    }
    const VowelEstimate e = judge_vowel(700, 1200);
    EXPECT_NEAR(e.probabilities[3], 0.233, 2e-3);
    EXPECT_NEAR(e.probabilities[4], 0.049, 2e-3);
    EXPECT_LT(e.probabilities[1], 1e-3);
    EXPECT_LT(e.probabilities[2], 1e-3);
}

TEST(VowelJudgement, EqualDistancesGoToTheEarlierVowelAndFarPointsStayDefined) {
    // A point on the Bark bisector of the lower references of "o" and "u", nudged by ulps until the
    // two distances are equal to the last bit.
    auto bark = [](double f) { return 26.81 * f / (1960 + f) - 0.53; };
    // The inverse of the Bark formula above, solved for the frequency.
    auto hertz_of = [](double z) { return 1960 * (z + 0.53) / (26.81 - 0.53 - z); };
    auto distance = [&](double f1, double f2, double r1, double r2) {
        const double d1 = bark(f1) - bark(r1), d2 = bark(f2) - bark(r2);
        return std::sqrt(d1 * d1 + d2 * d2);
    };
    // The Bark midpoint is equally far from both references on paper, but rounding on the way
    // through hertz can leave the distances a few bits apart.
    const double f1_mid = hertz_of((bark(497) + bark(378)) / 2);
    const double f2_mid = hertz_of((bark(910) + bark(997)) / 2);
    double f1 = f1_mid, f2 = f2_mid;
    bool tied = false;
    // Tries up to 400 by 400 neighbouring doubles, restarting f2 for each f1. The exact comparison
    // is intended, since an almost equal pair would not test the tie rule.
    for (int i = 0; i < 400 && !tied; ++i) {
        f2 = f2_mid;
        for (int j = 0; j < 400 && !tied; ++j) {
            tied = distance(f1, f2, 497, 910) == distance(f1, f2, 378, 997);
            if (!tied) f2 = std::nextafter(f2, 1e9);
        }
        if (!tied) f1 = std::nextafter(f1, 1e9);
    }
    ASSERT_TRUE(tied);
    const VowelEstimate middle = judge_vowel(f1, f2);
    EXPECT_EQ(middle.vowel, "o");
    EXPECT_DOUBLE_EQ(middle.probabilities[3], middle.probabilities[4]);

    // So far from every vowel that every weight underflows: the divisor's floor keeps it finite.
    const VowelEstimate far = judge_vowel(1e9, 1e9);
    for (double p : far.probabilities) EXPECT_TRUE(std::isfinite(p));
    // Even here a one-letter vowel is returned, not an empty one.
    EXPECT_EQ(far.vowel.size(), 1u);
}

}  // namespace
}  // namespace ondrel::voice
