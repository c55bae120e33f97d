#pragma once
// Exponential, logarithm and power for the device laws on the audio path, inline so that the
// compiler interleaves them with the surrounding work, to within a few units in the last place of
// the C library's (full double accuracy). Plain multiplies and adds only, so every instruction-set
// clone gives the same bits. Arguments outside the ranges the laws meet go to the C library.
#include <bit>
#include <cmath>
#include <cstdint>

namespace ondrel::spice {

// e^y: y = k ln 2 + r with |r| ≤ ln 2 / 2, e^r by its Taylor series to r^13 (truncation below
// 1e-17 relative), 2^k put into the exponent field.
[[gnu::always_inline]] inline double exp_of(double y) {
    if (!(y > -700.0 && y < 700.0)) return std::exp(y);
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2_high = 6.93147180369123816490e-01;  // 32 significant bits: k × ln2_high is exact
    constexpr double ln2_low = 1.90821492927058770002e-10;
    constexpr double round = 6755399441055744.0;             // 1.5 × 2^52: adding it rounds to an integer
    const double shifted = y * log2e + round;
    const double k = shifted - round;
    const auto exponent = static_cast<std::int64_t>(k);
    const double r = (y - k * ln2_high) - k * ln2_low;
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double a0 = 1.0 + r;
    const double a1 = 0.5 + r * (1.0 / 6);
    const double a2 = 1.0 / 24 + r * (1.0 / 120);
    const double a3 = 1.0 / 720 + r * (1.0 / 5040);
    const double a4 = 1.0 / 40320 + r * (1.0 / 362880);
    const double a5 = 1.0 / 3628800 + r * (1.0 / 39916800);
    const double a6 = 1.0 / 479001600 + r * (1.0 / 6227020800);
    const double b0 = a0 + r2 * a1;
    const double b1 = a2 + r2 * a3;
    const double b2 = a4 + r2 * a5;
    const double p = (b0 + r4 * b1) + r8 * (b2 + r4 * a6);
    const double scale = std::bit_cast<double>(static_cast<std::uint64_t>(exponent + 1023) << 52);
    return p * scale;
}

// ln x: x = 2^e f with √½ ≤ f < √2, ln f = 2 atanh s with s = (f − 1) / (f + 1), |s| ≤ 0.1716, by
// its series to s^19 (truncation below 1e-17 relative).
[[gnu::always_inline]] inline double log_of(double x) {
    if (!(x >= 2.2250738585072014e-308 && x <= 1.7976931348623157e308)) return std::log(x);
    constexpr double ln2_high = 6.93147180369123816490e-01;
    constexpr double ln2_low = 1.90821492927058770002e-10;
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    auto e = static_cast<std::int64_t>(bits >> 52) - 1023;
    double f = std::bit_cast<double>((bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL);
    const bool high = f > 1.4142135623730951;
    f = high ? 0.5 * f : f;
    e += high ? 1 : 0;
    const double s = (f - 1) / (f + 1);  // f − 1 is exact
    const double z = s * s, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const double a0 = 1.0 + z * (1.0 / 3);
    const double a1 = 1.0 / 5 + z * (1.0 / 7);
    const double a2 = 1.0 / 9 + z * (1.0 / 11);
    const double a3 = 1.0 / 13 + z * (1.0 / 15);
    const double a4 = 1.0 / 17 + z * (1.0 / 19);
    const double series = (a0 + z2 * a1) + z4 * (a2 + z2 * a3) + z8 * a4;
    const double k = static_cast<double>(e);
    return k * ln2_high + (k * ln2_low + 2 * s * series);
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

[[gnu::always_inline]] inline Pair exp_pair(Pair y) {
    constexpr double log2e = 1.4426950408889634;
    constexpr double ln2_high = 6.93147180369123816490e-01;
    constexpr double ln2_low = 1.90821492927058770002e-10;
    constexpr double round = 6755399441055744.0;
    const Pair shifted = y * log2e + round;
    const Pair k = shifted - round;
    // The low bits of `shifted` hold k (exact below 2^51), so 2^k is built without a conversion.
    const PairBits exponent = reinterpret_cast<PairBits>(shifted) - std::bit_cast<std::int64_t>(round);
    const Pair r = (y - k * ln2_high) - k * ln2_low;
    const Pair r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const Pair a0 = 1.0 + r;
    const Pair a1 = 0.5 + r * (1.0 / 6);
    const Pair a2 = 1.0 / 24 + r * (1.0 / 120);
    const Pair a3 = 1.0 / 720 + r * (1.0 / 5040);
    const Pair a4 = 1.0 / 40320 + r * (1.0 / 362880);
    const Pair a5 = 1.0 / 3628800 + r * (1.0 / 39916800);
    const Pair a6 = 1.0 / 479001600 + r * (1.0 / 6227020800);
    const Pair b0 = a0 + r2 * a1;
    const Pair b1 = a2 + r2 * a3;
    const Pair b2 = a4 + r2 * a5;
    const Pair p = (b0 + r4 * b1) + r8 * (b2 + r4 * a6);
    const Pair scale = reinterpret_cast<Pair>((exponent + 1023) << 52);
    return p * scale;
}

[[gnu::always_inline]] inline Pair log_pair(Pair x) {
    constexpr double ln2_high = 6.93147180369123816490e-01;
    constexpr double ln2_low = 1.90821492927058770002e-10;
    constexpr double round = 6755399441055744.0;
    const PairBits bits = reinterpret_cast<PairBits>(x);
    PairBits e = (bits >> 52) - 1023;
    Pair f = reinterpret_cast<Pair>((bits & 0x000fffffffffffffLL) | 0x3ff0000000000000LL);
    const PairBits high = f > 1.4142135623730951;  // all ones where true
    f = reinterpret_cast<Pair>((reinterpret_cast<PairBits>(0.5 * f) & high) | (reinterpret_cast<PairBits>(f) & ~high));
    e -= high;
    const Pair s = (f - 1) / (f + 1);
    const Pair z = s * s, z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const Pair a0 = 1.0 + z * (1.0 / 3);
    const Pair a1 = 1.0 / 5 + z * (1.0 / 7);
    const Pair a2 = 1.0 / 9 + z * (1.0 / 11);
    const Pair a3 = 1.0 / 13 + z * (1.0 / 15);
    const Pair a4 = 1.0 / 17 + z * (1.0 / 19);
    const Pair series = (a0 + z2 * a1) + z4 * (a2 + z2 * a3) + z8 * a4;
    // e as a double, exactly, through the same rounding constant.
    const Pair k = reinterpret_cast<Pair>(e + std::bit_cast<std::int64_t>(round)) - round;
    return k * ln2_high + (k * ln2_low + 2 * s * series);
}

}  // namespace ondrel::spice
