#include "fma_peak.hpp"

#include <algorithm>
#include <cstddef>
#include <ctime>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ONDREL_PEAK_X86 1
#endif

namespace ondrel::nam::bench {

namespace {

// Twelve chains hide the fused multiply-add's latency on every current core (four or five cycles,
// two units); sixteen for the AVX-512 ones, which have the registers for it.
constexpr std::size_t rounds = 10'000'000;

// Each chain converges to 1 and stays there, far from overflow and denormals.
volatile float factor = 0.999f;
volatile float addend = 0.001f;
volatile float sink = 0.0f;

#ifdef ONDREL_PEAK_X86

__attribute__((target("avx512f"))) double chains_sixteen() {
    constexpr std::size_t chains = 16;
    const __m512 m = _mm512_set1_ps(factor);
    const __m512 a = _mm512_set1_ps(addend);
    __m512 acc[chains];
    for (auto& v : acc) v = _mm512_set1_ps(sink);
    for (std::size_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 16
        for (std::size_t i = 0; i < chains; ++i) acc[i] = _mm512_fmadd_ps(acc[i], m, a);
    }
    __m512 total = acc[0];
    for (std::size_t i = 1; i < chains; ++i) total = _mm512_add_ps(total, acc[i]);
    float lanes[16];
    _mm512_storeu_ps(lanes, total);
    sink = lanes[0];
    return static_cast<double>(rounds * chains * 16);
}

__attribute__((target("avx2,fma"))) double chains_eight() {
    constexpr std::size_t chains = 12;
    const __m256 m = _mm256_set1_ps(factor);
    const __m256 a = _mm256_set1_ps(addend);
    __m256 acc[chains];
    for (auto& v : acc) v = _mm256_set1_ps(sink);
    for (std::size_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 12
        for (std::size_t i = 0; i < chains; ++i) acc[i] = _mm256_fmadd_ps(acc[i], m, a);
    }
    __m256 total = acc[0];
    for (std::size_t i = 1; i < chains; ++i) total = _mm256_add_ps(total, acc[i]);
    float lanes[8];
    _mm256_storeu_ps(lanes, total);
    sink = lanes[0];
    return static_cast<double>(rounds * chains * 8);
}

// No fused operation: a multiply-add is a product and a sum, as the portable kernels do it.
double chains_four() {
    constexpr std::size_t chains = 12;
    const __m128 m = _mm_set1_ps(factor);
    const __m128 a = _mm_set1_ps(addend);
    __m128 acc[chains];
    for (auto& v : acc) v = _mm_set1_ps(sink);
    for (std::size_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 12
        for (std::size_t i = 0; i < chains; ++i) acc[i] = _mm_add_ps(_mm_mul_ps(acc[i], m), a);
    }
    __m128 total = acc[0];
    for (std::size_t i = 1; i < chains; ++i) total = _mm_add_ps(total, acc[i]);
    sink = _mm_cvtss_f32(total);
    return static_cast<double>(rounds * chains * 4);
}

#endif

double chains_one() {
    constexpr std::size_t chains = 12;
    const float m = factor;
    const float a = addend;
    float acc[chains];
    for (auto& v : acc) v = sink;
    for (std::size_t r = 0; r < rounds; ++r) {
#pragma GCC unroll 12
        for (std::size_t i = 0; i < chains; ++i) acc[i] = acc[i] * m + a;
    }
    float total = 0.0f;
    for (float v : acc) total += v;
    sink = total;
    return static_cast<double>(rounds * chains);
}

FmaPeak measure() {
    double (*run)() = chains_one;
    FmaPeak peak{0.0, "scalar (1 lane, plain)"};
#ifdef ONDREL_PEAK_X86
    if (__builtin_cpu_supports("avx512f")) {
        run = chains_sixteen;
        peak.unit = "AVX-512 (16 lanes, fused)";
    } else if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
        run = chains_eight;
        peak.unit = "AVX2+FMA (8 lanes, fused)";
    } else {
        run = chains_four;
        peak.unit = "SSE (4 lanes, plain)";
    }
#endif
    for (int attempt = 0; attempt < 7; ++attempt) {
        const double start = thread_seconds();
        const double madds = run();
        const double seconds = thread_seconds() - start;
        if (seconds > 0.0) {
            peak.madds_per_second = std::max(peak.madds_per_second, madds / seconds);
        }
    }
    return peak;
}

}  // namespace

double thread_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + 1e-9 * static_cast<double>(now.tv_nsec);
}

const FmaPeak& fma_peak() {
    static const FmaPeak peak = measure();
    return peak;
}

}  // namespace ondrel::nam::bench
