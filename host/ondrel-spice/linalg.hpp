#pragma once
// Dense LU factorisations with partial pivoting, in place, over caller-owned storage. Nothing here
// allocates or keeps state.
//
// lu_factor / lu_solve: column-major, four-column panels, singular only when no pivot above the
// smallest normal double is left (the Newton pair on the audio path).
// lu_factor_scaled / lu_solve_many: row-major, pivots tested against their row's size, the failing
// column reported, many right-hand sides at once (building and refactoring a circuit).
#include <array>
#include <cmath>
#include <cstddef>
#include <optional>

// Hot loops are built twice, with and without the FMA instruction set, and the loader picks the
// one the processor runs: std::fma is exact either way, only its speed differs (without FMA
// hardware it is a library call), and the FMA build also takes the processor's three-operand
// encodings. Nothing is contracted into a fused multiply-add behind the code's back, so both builds
// give the same bits. Not under ThreadSanitizer: the clones' resolver runs while the program is
// being relocated, before the sanitizer's instrumentation of it can run.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && defined(__linux__) && !defined(__SANITIZE_THREAD__)
#define ONDREL_SPICE_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define ONDREL_SPICE_FMA_CLONES
#endif

namespace ondrel::spice {

// a: n × n, entry (i, j) at j·n + i. pivots: n entries. False on a singular matrix (the storage
// then holds a partial elimination).
bool lu_factor(double* a, std::size_t n, std::size_t* pivots);
// Solves with the factors of a successful lu_factor; x (n values) is overwritten by the solution.
void lu_solve(const double* a, std::size_t n, const std::size_t* pivots, double* x);

// The factorisation and solve of lu_factor / lu_solve for a small order known at compile time,
// fully unrolled, with the reciprocals of the pivots kept in `inverses` so that the solve
// multiplies where lu_solve divides. Same layout, pivots and singularity test as lu_factor. Rows
// are exchanged by selecting at every fixed position rather than by indexing with the pivot row,
// so that every index is known at compile time and a caller's local arrays stay in registers.
template <std::size_t n>
[[gnu::always_inline]] inline bool lu_factor_small(std::array<double, n * n>& a, std::array<std::size_t, n>& pivots,
                                                   std::array<double, n>& inverses) {
    static_assert(n >= 1 && n <= 8);
    constexpr double smallest_normal = 2.2250738585072014e-308;
#pragma GCC unroll 8
    for (std::size_t m = 0; m < n; ++m) {
        std::size_t r = m;
        double magnitude = std::fabs(a[m * n + m]);
#pragma GCC unroll 8
        for (std::size_t k = m + 1; k < n; ++k) {
            const double v = std::fabs(a[m * n + k]);
            const bool larger = v > magnitude;
            magnitude = larger ? v : magnitude;
            r = larger ? k : r;
        }
        if (!(magnitude > smallest_normal)) return false;
        pivots[m] = r;
#pragma GCC unroll 8
        for (std::size_t k = m + 1; k < n; ++k) {
            const bool exchange = r == k;
#pragma GCC unroll 8
            for (std::size_t c = 0; c < n; ++c) {
                const double top = a[c * n + m], other = a[c * n + k];
                a[c * n + m] = exchange ? other : top;
                a[c * n + k] = exchange ? top : other;
            }
        }
        const double inverse = 1.0 / a[m * n + m];
        inverses[m] = inverse;
#pragma GCC unroll 8
        for (std::size_t k = m + 1; k < n; ++k) a[m * n + k] *= inverse;
#pragma GCC unroll 8
        for (std::size_t c = m + 1; c < n; ++c) {
            const double u = a[c * n + m];
#pragma GCC unroll 8
            for (std::size_t k = m + 1; k < n; ++k) a[c * n + k] = __builtin_fma(-a[m * n + k], u, a[c * n + k]);
        }
    }
    return true;
}

template <std::size_t n>
[[gnu::always_inline]] inline void lu_solve_small(const std::array<double, n * n>& a,
                                                  const std::array<std::size_t, n>& pivots,
                                                  const std::array<double, n>& inverses, std::array<double, n>& x) {
#pragma GCC unroll 8
    for (std::size_t m = 0; m < n; ++m) {
        const std::size_t r = pivots[m];
#pragma GCC unroll 8
        for (std::size_t k = m + 1; k < n; ++k) {
            const bool exchange = r == k;
            const double top = x[m], other = x[k];
            x[m] = exchange ? other : top;
            x[k] = exchange ? top : other;
        }
    }
#pragma GCC unroll 8
    for (std::size_t m = 0; m < n; ++m) {
#pragma GCC unroll 8
        for (std::size_t k = m + 1; k < n; ++k) x[k] = __builtin_fma(-a[m * n + k], x[m], x[k]);
    }
#pragma GCC unroll 8
    for (std::size_t q = 0; q < n; ++q) {
        const std::size_t l = n - 1 - q;
        x[l] *= inverses[l];
#pragma GCC unroll 8
        for (std::size_t k = 0; k < l; ++k) x[k] = __builtin_fma(-a[l * n + k], x[l], x[k]);
    }
}

// a: n × n, entry (i, j) at i·n + j. pivots and scales: n entries. Gives the column at which no
// acceptable pivot was found, or none on success.
std::optional<std::size_t> lu_factor_scaled(double* a, std::size_t n, std::size_t* pivots, double* scales);
// b: n rows of m values (value c of row i at i·m + c), overwritten by the m solutions.
void lu_solve_many(const double* a, std::size_t n, const std::size_t* pivots, double* b, std::size_t m);

}  // namespace ondrel::spice
