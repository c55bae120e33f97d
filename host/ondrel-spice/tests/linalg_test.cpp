// The two dense LU pairs: pivot choice, singularity tests and solves.
#include "ondrel-spice/linalg.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace ondrel::spice {
namespace {

TEST(DenseLu, EmptyAndTinyMatrices) {
    std::size_t pivot = 7;
    double scale = 0;
    EXPECT_TRUE(lu_factor(nullptr, 0, nullptr));
    EXPECT_FALSE(lu_factor_scaled(nullptr, 0, nullptr, nullptr).has_value());
    double a = 1e-308;
    EXPECT_FALSE(lu_factor(&a, 1, &pivot));
    a = 3e-308;
    ASSERT_TRUE(lu_factor(&a, 1, &pivot));
    double x = 6e-308;
    lu_solve(&a, 1, &pivot, &x);
    EXPECT_DOUBLE_EQ(x, 2.0);
    a = 1e-308;  // the scaled test is relative: any nonzero finite 1 × 1 passes
    EXPECT_FALSE(lu_factor_scaled(&a, 1, &pivot, &scale).has_value());
}

TEST(DenseLu, NearlySingularTwoByTwoSplitsThePairs) {
    std::array<double, 4> rows{1, 1, 1, 1 + 1e-14};
    std::array<std::size_t, 2> pivots{};
    std::array<double, 2> scales{};
    EXPECT_EQ(lu_factor_scaled(rows.data(), 2, pivots.data(), scales.data()), std::optional<std::size_t>(1));
    std::array<double, 4> columns{1, 1, 1, 1 + 1e-14};
    EXPECT_TRUE(lu_factor(columns.data(), 2, pivots.data()));
    // Equal magnitudes: the upper row is the pivot, no exchange.
    EXPECT_EQ(pivots[0], 0u);
    std::array<double, 6> zero_column{0, 0, 0, 1, 2, 3};
    std::array<std::size_t, 2> p2{};
    EXPECT_FALSE(lu_factor(zero_column.data(), 2, p2.data()));
}

TEST(DenseLu, PanelledFactorMatchesPlainElimination) {
    // A 9 × 9 system (three panels) whose later pivots exchange rows below earlier panels.
    const std::size_t n = 9;
    std::vector<double> rows(n * n), columns(n * n), b(n), x(n);
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j) {
            const double v = std::sin(1.0 + 3.0 * i + 7.0 * j * j) + (i == (j + 5) % n ? 4.0 : 0.0);
            rows[i * n + j] = v;
            columns[j * n + i] = v;
        }
        b[i] = std::cos(2.0 * i);
    }
    const std::vector<double> original = rows;
    std::vector<std::size_t> pivots(n);
    std::vector<double> scales(n);
    ASSERT_TRUE(lu_factor(columns.data(), n, pivots.data()));
    x = b;
    lu_solve(columns.data(), n, pivots.data(), x.data());
    std::vector<std::size_t> pivots2(n);
    ASSERT_FALSE(lu_factor_scaled(rows.data(), n, pivots2.data(), scales.data()).has_value());
    EXPECT_EQ(pivots, pivots2);
    std::vector<double> many(n * 3);
    for (std::size_t i = 0; i < n; ++i) many[i * 3] = b[i], many[i * 3 + 1] = 2 * b[i], many[i * 3 + 2] = i == 0;
    lu_solve_many(rows.data(), n, pivots2.data(), many.data(), 3);
    for (std::size_t i = 0; i < n; ++i) {
        double residual = -b[i], residual2 = -2 * b[i], residual3 = i == 0 ? -1.0 : 0.0;
        for (std::size_t j = 0; j < n; ++j) {
            residual += original[i * n + j] * x[j];
            residual2 += original[i * n + j] * many[j * 3 + 1];
            residual3 += original[i * n + j] * many[j * 3 + 2];
        }
        EXPECT_NEAR(residual, 0, 1e-12);
        EXPECT_NEAR(residual2, 0, 1e-12);
        EXPECT_NEAR(residual3, 0, 1e-12);
        EXPECT_NEAR(x[i], many[i * 3], 1e-12);
    }
    std::vector<double> untouched(n, 5.0);
    lu_solve_many(rows.data(), n, pivots2.data(), untouched.data(), 0);
    EXPECT_EQ(untouched, std::vector<double>(n, 5.0));
}

// The unrolled small factorisation against lu_factor / lu_solve of the same order: the same pivots,
// factors and solutions to rounding, the same refusals.
template <std::size_t n>
void expect_small_matches_general() {
    for (int seed = 0; seed < 6; ++seed) {
        std::array<double, n * n> general{}, small{};
        std::array<double, n> b{}, x{}, y{}, inverses{};
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                // Seeds 0 to 3 lean on another row's entry so that the pivots exchange rows; seed 4
                // has a zero last column and seed 5 a diagonal of denormals (both refused).
                double v = std::sin(1.0 + seed + 3.0 * i + 7.0 * j * j) + (i == (j + seed + 1) % n ? 3.0 : 0.0);
                if (seed == 4 && j == n - 1) v = 0.0;
                if (seed == 5) v = i == j ? 1e-310 : 0.0;
                general[j * n + i] = v;
            }
            b[i] = std::cos(2.0 * i + seed);
        }
        small = general;
        const std::array<double, n * n> original = general;
        std::array<std::size_t, n> pivots{}, small_pivots{};
        const bool factored = lu_factor(general.data(), n, pivots.data());
        ASSERT_EQ(lu_factor_small<n>(small, small_pivots, inverses), factored)
            << "order " << n << " seed " << seed;
        if (!factored) continue;
        EXPECT_EQ(pivots, small_pivots) << "order " << n << " seed " << seed;
        // Above four the general pair works in panels and leaves the earlier panels' rows
        // unexchanged; at four and below it is one panel and the factors are the same.
        if (n <= 4) {
            for (std::size_t k = 0; k < n * n; ++k) EXPECT_NEAR(small[k], general[k], 1e-13 * (1 + std::fabs(general[k])));
        }
        x = b;
        y = b;
        lu_solve(general.data(), n, pivots.data(), x.data());
        lu_solve_small<n>(small, small_pivots, inverses, y);
        for (std::size_t i = 0; i < n; ++i) {
            double residual = -b[i];
            for (std::size_t j = 0; j < n; ++j) residual += original[j * n + i] * y[j];
            EXPECT_NEAR(residual, 0, 1e-12) << "order " << n << " seed " << seed;
            EXPECT_NEAR(y[i], x[i], 1e-12 * (1 + std::fabs(x[i]))) << "order " << n << " seed " << seed;
        }
    }
}

TEST(DenseLu, SmallFixedOrderMatchesTheGeneralPair) {
    expect_small_matches_general<1>();
    expect_small_matches_general<2>();
    expect_small_matches_general<3>();
    expect_small_matches_general<4>();
    expect_small_matches_general<6>();
}

}  // namespace
}  // namespace ondrel::spice
