/*
 * Solves dense linear systems by LU elimination, in two pairs of routines whose factors are not
 * interchangeable. lu_factor leaves L, U and the pivot rows in the caller's arrays for lu_solve,
 * and lu_factor_scaled does the same for lu_solve_many; a solve is meaningful only after its own
 * factorisation has succeeded. The first pair exchanges rows from the current panel rightwards,
 * the second exchanges whole rows, so each solve replays the exchanges in its own order.
 */
#include "ondrel-spice/linalg.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace ondrel::spice {

namespace {

// Factor and solve must share this width, because it decides which multipliers a row exchange
// moves. At n = 6 the panels are columns 0 to 3 and 4 to 5.
constexpr std::size_t panel = 4;
constexpr double smallest_normal = 2.2250738585072014e-308;

// The row in [from, n) of the column with the largest magnitude; the lowest row wins a tie and a
// NaN never wins (no comparison with NaN is true), so a NaN on the diagonal keeps the magnitude
// NaN and the caller refuses the pivot.
std::size_t column_pivot(const double* column, std::size_t from, std::size_t n, double& magnitude) {
    std::size_t best = from;
    magnitude = std::fabs(column[from]);
    for (std::size_t k = from + 1; k < n; ++k) {
        const double m = std::fabs(column[k]);
        if (m > magnitude) {
            magnitude = m;
            best = k;
        }
    }
    return best;
}

// The factorisation for an order known at compile time (Fixed > 0) or given at run time (0): the
// same operations in the same order either way; a fixed order lets the compiler unroll the loops of
// the small port systems.
template <std::size_t Fixed>
[[gnu::always_inline]] inline bool factor_in_panels(double* a, std::size_t order, std::size_t* pivots) {
    const std::size_t n = Fixed > 0 ? Fixed : order;
    auto at = [a, n](std::size_t i, std::size_t j) -> double& { return a[j * n + i]; };
    for (std::size_t t = 0; t < n; t += panel) {
        const std::size_t e = std::min(t + panel, n);
        for (std::size_t m = t; m < e; ++m) {
            double magnitude = 0;
            const std::size_t r = column_pivot(a + m * n, m, n, magnitude);
            // The negated comparison refuses a NaN magnitude too. Passing it also keeps the
            // reciprocal below finite: 1 / 2.2e-308 is about 4.5e307, still within a double.
            if (!(magnitude > smallest_normal)) return false;
            pivots[m] = r;
            if (r != m) {
                // Starts at t, not 0: the multipliers of finished panels stay where they are, and
                // solve_in_panels allows for that by applying a panel's exchanges only when it
                // reaches that panel.
                for (std::size_t c = t; c < n; ++c) std::swap(at(m, c), at(r, c));
            }
            const double inverse = 1.0 / at(m, m);
            for (std::size_t k = m + 1; k < n; ++k) at(k, m) *= inverse;
            for (std::size_t c = m + 1; c < e; ++c) {
                const double u = at(m, c);
                for (std::size_t k = m + 1; k < n; ++k) at(k, c) = std::fma(-at(k, m), u, at(k, c));
            }
        }
        if (e == n) return true;
        // Rows t … e − 1 of the columns right of the panel become U.
        for (std::size_t c = e; c < n; ++c) {
            // Forward substitution with the panel's unit lower triangle. It must finish before the
            // trailing update, which reads these rows as its u.
            for (std::size_t m = t; m < e; ++m) {
                const double u = at(m, c);
                for (std::size_t k = m + 1; k < e; ++k) at(k, c) = std::fma(-at(k, m), u, at(k, c));
            }
        }
        // Rank-four trailing update, the panel's columns taken in order.
        for (std::size_t c = e; c < n; ++c) {
            double* column = a + c * n;
            for (std::size_t q = t; q < e; ++q) {
                const double u = at(q, c);
                const double* l = a + q * n;
                for (std::size_t k = e; k < n; ++k) column[k] = std::fma(-l[k], u, column[k]);
            }
        }
    }
    return true;
}

template <std::size_t Fixed>
[[gnu::always_inline]] inline void solve_in_panels(const double* a, std::size_t order, const std::size_t* pivots,
                                                   double* x) {
    const std::size_t n = Fixed > 0 ? Fixed : order;
    auto at = [a, n](std::size_t i, std::size_t j) { return a[j * n + i]; };
    for (std::size_t t = 0; t < n; t += panel) {
        const std::size_t e = std::min(t + panel, n);
        // The panel's exchanges all come before its elimination, since each exchange in the
        // factorisation also moved the multipliers already stored in this panel.
        for (std::size_t m = t; m < e; ++m) {
            if (pivots[m] != m) std::swap(x[m], x[pivots[m]]);
        }
        for (std::size_t m = t; m < e; ++m) {
            for (std::size_t k = m + 1; k < e; ++k) x[k] = std::fma(-at(k, m), x[m], x[k]);
        }
        // Rows below the panel must be brought up to date now: the next panel's exchanges act on
        // updated values, as they did in the factorisation.
        for (std::size_t m = t; m < e; ++m) {
            const double* l = a + m * n;
            for (std::size_t k = e; k < n; ++k) x[k] = std::fma(-l[k], x[m], x[k]);
        }
    }
    // Once divided by its pivot x[l] is final, and its share is then taken from the rows above.
    // The test precedes the decrement, so the unsigned index stops after row 0 without wrapping
    // into the body.
    for (std::size_t l = n; l-- > 0;) {
        x[l] /= at(l, l);
        const double* u = a + l * n;
        for (std::size_t k = 0; k < l; ++k) x[k] = std::fma(-u[k], x[l], x[k]);
    }
}

}  // namespace

ONDREL_SPICE_FMA_CLONES bool lu_factor(double* a, std::size_t n, std::size_t* pivots) {
    // Orders 1 to 4 fit in one panel and return before the trailing update. An empty system counts
    // as factored.
    switch (n) {
        case 0: return true;
        case 1: return factor_in_panels<1>(a, n, pivots);
        case 2: return factor_in_panels<2>(a, n, pivots);
        case 3: return factor_in_panels<3>(a, n, pivots);
        case 4: return factor_in_panels<4>(a, n, pivots);
        default: return factor_in_panels<0>(a, n, pivots);
    }
}

ONDREL_SPICE_FMA_CLONES void lu_solve(const double* a, std::size_t n, const std::size_t* pivots, double* x) {
    switch (n) {
        case 0: return;
        case 1: return solve_in_panels<1>(a, n, pivots, x);
        case 2: return solve_in_panels<2>(a, n, pivots, x);
        case 3: return solve_in_panels<3>(a, n, pivots, x);
        case 4: return solve_in_panels<4>(a, n, pivots, x);
        default: return solve_in_panels<0>(a, n, pivots, x);
    }
}

// The pivot is the largest magnitude in the column; the row's size only judges it and does not
// choose it. Sizes are taken once from the matrix as given, so a pivot that cancellation has
// reduced to rounding noise is refused: a row of size 1000 needs a pivot above 1e-10.
std::optional<std::size_t> lu_factor_scaled(double* a, std::size_t n, std::size_t* pivots, double* scales) {
    if (n == 0) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        double s = 0;
        for (std::size_t j = 0; j < n; ++j) {
            const double m = std::fabs(a[i * n + j]);
            if (m > s) s = m;
        }
        scales[i] = s;
    }
    for (std::size_t j = 0; j < n; ++j) {
        std::size_t u = j;
        double magnitude = std::fabs(a[j * n + j]);
        // Unlike in column_pivot, a number further down can replace a NaN on the diagonal. A
        // column of nothing but NaN stays at −1 and fails the test below.
        if (std::isnan(magnitude)) magnitude = -1;  // a NaN never wins
        for (std::size_t k = j + 1; k < n; ++k) {
            const double m = std::fabs(a[k * n + j]);
            if (m > magnitude) {
                magnitude = m;
                u = k;
            }
        }
        if (!(magnitude > 1e-13 * scales[u])) return j;
        pivots[j] = u;
        if (u != j) {
            // Whole rows move, multipliers included, and the row's size moves with them so that
            // later columns are tested against the right one.
            std::swap_ranges(a + j * n, a + j * n + n, a + u * n);
            std::swap(scales[j], scales[u]);
        }
        const double inverse = 1.0 / a[j * n + j];
        for (std::size_t k = j + 1; k < n; ++k) {
            const double f = inverse * a[k * n + j];
            if (f == 0) continue;
            a[k * n + j] = f;
            for (std::size_t c = j + 1; c < n; ++c) a[k * n + c] -= f * a[j * n + c];
        }
    }
    return std::nullopt;
}

// All exchanges can be applied up front, in ascending order, because lu_factor_scaled moved the
// multipliers along with their rows.
void lu_solve_many(const double* a, std::size_t n, const std::size_t* pivots, double* b, std::size_t m) {
    if (m == 0) return;
    for (std::size_t i = 0; i < n; ++i) {
        if (pivots[i] != i) std::swap_ranges(b + i * m, b + i * m + m, b + pivots[i] * m);
    }
    for (std::size_t g = 0; g < n; ++g) {
        for (std::size_t j = g + 1; j < n; ++j) {
            const double f = a[j * n + g];
            if (f == 0) continue;
            for (std::size_t c = 0; c < m; ++c) b[j * m + c] -= f * b[g * m + c];
        }
    }
    // Runs from the last row up, since row k needs the finished solutions of the rows below it.
    for (std::size_t k = n; k-- > 0;) {
        for (std::size_t j = k + 1; j < n; ++j) {
            const double u = a[k * n + j];
            if (u == 0) continue;
            for (std::size_t c = 0; c < m; ++c) b[k * m + c] -= u * b[j * m + c];
        }
        const double inverse = 1.0 / a[k * n + k];
        for (std::size_t c = 0; c < m; ++c) b[k * m + c] *= inverse;
    }
}

}  // namespace ondrel::spice
