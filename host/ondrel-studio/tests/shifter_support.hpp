#pragma once
// Test support for the signal blocks.
// - Test tones and their measurement: the frequency and amplitude of the strongest partial in a
//   band, read from a Hann-windowed, zero-padded spectrum with parabolic interpolation of the log
//   magnitude.
// - Counting heap allocations (in the sanitizer build) over a stretch of audio-thread work, and the
//   allocations and frees of a thread while it is armed (the render harness arms its render calls).
#include "ondrel-studio/fft.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <span>
#include <vector>

namespace ondrel::engine::test {

inline std::vector<float> sine(double hz, double rate, std::size_t n, double amplitude = 1.0) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    }
    return x;
}

struct Tone {
    double hz = 0;
    double amplitude = 0;
};

inline double cents(double hz, double reference) { return 1200 * std::log2(hz / reference); }

// The strongest partial between low and high hertz.
inline Tone measure_tone(std::span<const float> x, double rate, double low, double high) {
    std::size_t size = 1;
    while (size < 4 * x.size()) size *= 2;
    RealFft<double> fft;
    fft.prepare(size);
    double window_sum = 0;
    for (std::size_t i = 0; i < size; ++i) fft.time()[i] = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(x.size()));
        window_sum += w;
        fft.time()[i] = w * x[i];
    }
    fft.forward();
    const double bin_hz = rate / static_cast<double>(size);
    const auto first = std::max<std::size_t>(1, static_cast<std::size_t>(low / bin_hz));
    const auto last = std::min(fft.bins() - 2, static_cast<std::size_t>(high / bin_hz) + 1);
    std::size_t best = first;
    for (std::size_t k = first; k <= last; ++k) {
        if (std::abs(fft.spectrum()[k]) > std::abs(fft.spectrum()[best])) best = k;
    }
    const double a = std::log(std::abs(fft.spectrum()[best - 1]) + 1e-30);
    const double b = std::log(std::abs(fft.spectrum()[best]) + 1e-30);
    const double c = std::log(std::abs(fft.spectrum()[best + 1]) + 1e-30);
    const double denominator = a - 2 * b + c;
    const double offset = denominator == 0 ? 0 : 0.5 * (a - c) / denominator;
    const double peak = std::exp(b - 0.25 * (a - c) * offset);
    return {(static_cast<double>(best) + offset) * bin_hz, 2 * peak / window_sum};
}

inline double rms(std::span<const float> x) {
    double sum = 0;
    for (float v : x) sum += static_cast<double>(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / static_cast<double>(x.size()));
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer runtime's allocation hooks (GCC ships the runtime without its interface header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, std::size_t),
                                                         void (*free_hook)(const volatile void*));

inline std::atomic<long> allocations{0};
// Set on the thread that renders while it must neither allocate nor free; what it does then counts.
inline thread_local bool render_armed = false;
inline std::atomic<long> armed_events{0};

inline void count_allocation(const volatile void*, std::size_t) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (render_armed) armed_events.fetch_add(1, std::memory_order_relaxed);
}
inline void ignore_free(const volatile void*) {
    if (render_armed) armed_events.fetch_add(1, std::memory_order_relaxed);
}

// True when allocations can be counted in this build.
inline bool count_allocations() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(count_allocation, ignore_free) != 0;
    return installed;
}
#else
inline std::atomic<long> allocations{0};
inline thread_local bool render_armed = false;
inline std::atomic<long> armed_events{0};
inline bool count_allocations() { return false; }
#endif

}  // namespace ondrel::engine::test
