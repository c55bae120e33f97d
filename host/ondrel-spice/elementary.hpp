#pragma once
// Exponential, logarithm and power for the device laws on the audio path, inline so that the
// compiler interleaves them with the surrounding work, to within 0.51 of a unit in the last place
// of the exact value (the rounding alone is 0.5). Plain multiplies, adds and table reads only, so
// every instruction-set clone gives the same bits. Arguments outside the ranges the laws meet go
// to the C library.
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ondrel::spice {

// e^y = 2^(i/N) e^r: i = k N + j is y N / ln 2 rounded, r = y − i ln 2 / N with |r| ≤ ln 2 / 2N.
// Entry j holds the bits of 2^(j/N) rounded to a double, less j in the place where i's bits are
// added, so that adding i shifted into the exponent field gives 2^k 2^(j/N) at once; and the
// rounding's relative error, which joins e^r − 1 (e^r (1 + tail) = e^r − 1 + tail + tail (e^r − 1),
// the last far below an ulp).
inline constexpr int exp_table_bits = 7;
inline constexpr std::size_t exp_table_size = std::size_t{1} << exp_table_bits;
struct alignas(16) ExpEntry {
    std::uint64_t scale_bits;
    double tail;
};
extern const std::array<ExpEntry, exp_table_size> exp_table;

// ln x = k ln 2 + ln z with z = x / 2^k in [0.705, 1.410), split into 128 runs of equal bit width,
// run n around its centre c = 1 + (n − 75) 2^-8 below 1 and 1 + (n − 75) 2^-7 above, so that the
// run around 1 has c = 1 exactly. ln z = ln c + ln(1 + r) with r = (z − c) / c, |r| ≤ 2^-8.
// z − c is exact (z and c are within a factor 2 of each other) and at most 2^44 of z's ulps, so 45
// significant bits; 1 / c is held as a part of 8 significant bits, whose product with z − c is
// exact, and the rest, so that r is a + b with a exact and |b| < 2^-9 |a|. ln c is held as a
// multiple of 2^-42, so that k ln 2 (its high part a multiple of 2^-42 too) plus it is exact, and
// the rest.
inline constexpr int log_table_bits = 7;
inline constexpr std::size_t log_table_size = std::size_t{1} << log_table_bits;
inline constexpr std::uint64_t log_run_shift = 52 - log_table_bits;
inline constexpr std::uint64_t log_one_bits = 0x3ff0000000000000ULL;
inline constexpr std::uint64_t log_centre_of_first = 75;  // the run whose centre is 1
// The lowest z's bits: half a run below 1, less the 75 runs beneath.
inline constexpr std::uint64_t log_offset =
    log_one_bits - (std::uint64_t{1} << (log_run_shift - 1)) - (log_centre_of_first << log_run_shift);
struct alignas(16) Split {
    double high, low;
};
struct LogEntry {
    Split inverse, log;  // 1 / c and ln c
};
extern const std::array<LogEntry, log_table_size> log_table;

// ln 2 split for the two reductions: a high part of 36 significant bits for the exponential (times
// i < 2^17 it is exact) and one that is a multiple of 2^-42 for the logarithm (times |k| ≤ 1024).
inline constexpr double ln2_high36 = 0x1.62e42fefap-1;
inline constexpr double ln2_low36 = 0x1.cf79abc9e3b3ap-40;
inline constexpr double ln2_high42 = 0x1.62e42fefa38p-1;
inline constexpr double ln2_low42 = 0x1.ef35793c7673p-45;

// e^y for |y| < 700: e^r − 1 by its Taylor series to r^5 (truncation below 1e-18 relative).
[[gnu::always_inline]] inline double exp_of(double y) {
    if (!(y > -700.0 && y < 700.0)) return std::exp(y);
    constexpr double n = static_cast<double>(exp_table_size);
    constexpr double round = 6755399441055744.0;  // 1.5 × 2^52: adding it rounds to an integer
    const double shifted = y * (n * 1.4426950408889634) + round;
    const double i = shifted - round;
    // The low bits of `shifted` hold i in two's complement.
    const std::uint64_t i_bits = std::bit_cast<std::uint64_t>(shifted);
    const ExpEntry& entry = exp_table[i_bits & (exp_table_size - 1)];
    const double r = (y - i * (ln2_high36 / n)) - i * (ln2_low36 / n);
    const double r2 = r * r;
    const double a0 = 0.5 + r * (1.0 / 6);
    const double a1 = 1.0 / 24 + r * (1.0 / 120);
    const double q = (r + entry.tail) + (r2 * a0 + (r2 * r2) * a1);
    const double scale = std::bit_cast<double>(entry.scale_bits + (i_bits << (52 - exp_table_bits)));
    return scale + scale * q;
}

// ln x for a positive normal x: ln(1 + r) − r by its Taylor series to r^7 (truncation below
// 2^-59 relative to r).
[[gnu::always_inline]] inline double log_of(double x) {
    if (!(x >= 2.2250738585072014e-308 && x <= 1.7976931348623157e308)) return std::log(x);
    // x's bits less the lowest z's, plus 1023 in the exponent field: the top 12 bits are k + 1023,
    // the low 52 are z's bits less the lowest z's.
    const std::uint64_t u = std::bit_cast<std::uint64_t>(x) + (log_one_bits - log_offset);
    const LogEntry& entry = log_table[(u >> log_run_shift) & (log_table_size - 1)];
    const std::uint64_t z_bits = (u & 0x000fffffffffffffULL) + log_offset;
    constexpr std::uint64_t half_run = std::uint64_t{1} << (log_run_shift - 1);
    const double c = std::bit_cast<double>((z_bits + half_run) & ~(2 * half_run - 1));
    const double d = std::bit_cast<double>(z_bits) - c;
    const double a = d * entry.inverse.high;
    const double b = d * entry.inverse.low;
    const double r = a + b;
    const double r2 = r * r, r4 = r2 * r2;
    const double a0 = -0.5 + r * (1.0 / 3);
    const double a1 = -0.25 + r * (1.0 / 5);
    const double a2 = -1.0 / 6 + r * (1.0 / 7);
    const double tail = (r2 * a0 + r4 * a1) + (r4 * r2) * a2;
    const double k = static_cast<double>(static_cast<std::int64_t>(u >> 52) - 1023);
    const double t = k * ln2_high42 + entry.log.high;  // exact
    // t + a with its rounding error, |t| ≥ |a| wherever t ≠ 0.
    const double high = t + a;
    const double low = (t - high) + a;
    return high + ((low + (b + (k * ln2_low42 + entry.log.low))) + tail);
}

// base^exponent for a positive base, as e^(exponent ln base).
[[gnu::always_inline]] inline double power_of(double base, double exponent) {
    return exp_of(exponent * log_of(base));
}

// Two lanes at once (SSE2 on every x86-64), by the same operations in the same order, so that each
// lane's result is bit for bit the one-lane function's. The caller keeps the arguments inside the
// one-lane fast ranges: |y| < 700 for the exponential, a positive normal base for the logarithm.
using Pair = double __attribute__((vector_size(16)));
using PairBits = std::int64_t __attribute__((vector_size(16)));
using PairWords = std::uint64_t __attribute__((vector_size(16)));  // the bits, shifted logically

// From two lanes' table entries loaded whole, each one's first field or each one's second.
[[gnu::always_inline]] inline Pair firsts(Pair a, Pair b) {
    return __builtin_shufflevector(a, b, 0, 2);
}
[[gnu::always_inline]] inline Pair seconds(Pair a, Pair b) {
    return __builtin_shufflevector(a, b, 1, 3);
}

[[gnu::always_inline]] inline Pair exp_pair(Pair y) {
    constexpr double n = static_cast<double>(exp_table_size);
    constexpr double round = 6755399441055744.0;
    const Pair shifted = y * (n * 1.4426950408889634) + round;
    const Pair i = shifted - round;
    const PairWords i_bits = reinterpret_cast<PairWords>(shifted);
    const Pair e0 = std::bit_cast<Pair>(exp_table[i_bits[0] & (exp_table_size - 1)]);
    const Pair e1 = std::bit_cast<Pair>(exp_table[i_bits[1] & (exp_table_size - 1)]);
    const Pair tail = seconds(e0, e1);
    const Pair r = (y - i * (ln2_high36 / n)) - i * (ln2_low36 / n);
    const Pair r2 = r * r;
    const Pair a0 = 0.5 + r * (1.0 / 6);
    const Pair a1 = 1.0 / 24 + r * (1.0 / 120);
    const Pair q = (r + tail) + (r2 * a0 + (r2 * r2) * a1);
    const PairWords scale_bits = reinterpret_cast<PairWords>(firsts(e0, e1));
    const Pair scale = reinterpret_cast<Pair>(scale_bits + (i_bits << (52 - exp_table_bits)));
    return scale + scale * q;
}

[[gnu::always_inline]] inline Pair log_pair(Pair x) {
    constexpr double round = 6755399441055744.0;
    const PairWords u = reinterpret_cast<PairWords>(x) + (log_one_bits - log_offset);
    const PairWords run = (u >> log_run_shift) & (log_table_size - 1);
    const LogEntry& e0 = log_table[run[0]];
    const LogEntry& e1 = log_table[run[1]];
    const Pair inverse0 = std::bit_cast<Pair>(e0.inverse), inverse1 = std::bit_cast<Pair>(e1.inverse);
    const Pair log0 = std::bit_cast<Pair>(e0.log), log1 = std::bit_cast<Pair>(e1.log);
    const PairWords z_bits = (u & 0x000fffffffffffffULL) + log_offset;
    constexpr std::uint64_t half_run = std::uint64_t{1} << (log_run_shift - 1);
    const Pair c = reinterpret_cast<Pair>((z_bits + half_run) & ~(2 * half_run - 1));
    const Pair d = reinterpret_cast<Pair>(z_bits) - c;
    const Pair a = d * firsts(inverse0, inverse1);
    const Pair b = d * seconds(inverse0, inverse1);
    const Pair r = a + b;
    const Pair r2 = r * r, r4 = r2 * r2;
    const Pair a0 = -0.5 + r * (1.0 / 3);
    const Pair a1 = -0.25 + r * (1.0 / 5);
    const Pair a2 = -1.0 / 6 + r * (1.0 / 7);
    const Pair tail = (r2 * a0 + r4 * a1) + (r4 * r2) * a2;
    // k as a double, exactly, through the rounding constant.
    const Pair k = reinterpret_cast<Pair>((u >> 52) + std::bit_cast<std::uint64_t>(round)) - (round + 1023);
    const Pair t = k * ln2_high42 + firsts(log0, log1);
    const Pair high = t + a;
    const Pair low = (t - high) + a;
    return high + ((low + (b + (k * ln2_low42 + seconds(log0, log1)))) + tail);
}

}  // namespace ondrel::spice
