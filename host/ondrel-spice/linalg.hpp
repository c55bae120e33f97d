#pragma once
// Dense LU factorisations with partial pivoting, in place, over caller-owned storage. Nothing here
// allocates or keeps state.
//
// lu_factor / lu_solve: column-major, four-column panels, singular only when no pivot above the
// smallest normal double is left (the Newton pair on the audio path).
// lu_factor_scaled / lu_solve_many: row-major, pivots tested against their row's size, the failing
// column reported, many right-hand sides at once (building and refactoring a circuit).
#include <cstddef>
#include <optional>

// Hot loops are built twice, with and without the FMA instruction set, and the loader picks the
// one the processor runs: std::fma is exact either way, only its speed differs (without FMA
// hardware it is a library call).
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && defined(__linux__)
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

// a: n × n, entry (i, j) at i·n + j. pivots and scales: n entries. Gives the column at which no
// acceptable pivot was found, or none on success.
std::optional<std::size_t> lu_factor_scaled(double* a, std::size_t n, std::size_t* pivots, double* scales);
// b: n rows of m values (value c of row i at i·m + c), overwritten by the m solutions.
void lu_solve_many(const double* a, std::size_t n, const std::size_t* pivots, double* b, std::size_t m);

}  // namespace ondrel::spice
