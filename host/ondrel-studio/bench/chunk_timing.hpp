#pragma once
// Runs a block over a guitar-like test signal at 48 kHz in chunks of 128 frames, timing every chunk,
// and prints its load as a share of real time: the mean, the slowest eighth of the chunks, the
// 99.9th percentile and the worst chunk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <span>
#include <vector>

namespace ondrel::engine::bench {

inline constexpr double rate = 48000;
inline constexpr std::size_t frames = 128;
inline constexpr std::size_t chunks = 20000;  // 53 s of sound

// A plucked chord: decaying partials of three notes, retriggered every second.
inline std::vector<float> guitar_signal(std::size_t n) {
    std::vector<float> x(n);
    const double notes[] = {110.0, 164.81, 220.0};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i % 48000) / rate;
        double v = 0;
        for (double f : notes) {
            for (int h = 1; h <= 6; ++h) v += std::exp(-3 * t * h) / h * std::sin(2 * std::numbers::pi * f * h * t);
        }
        x[i] = static_cast<float>(0.2 * v);
    }
    return x;
}

template <class Process>
void run_chunks(benchmark::State& state, const char* name, Process&& process) {
    const std::vector<float> signal = guitar_signal(48000 * 4);
    std::vector<float> left(frames), right(frames);
    std::vector<double> seconds;
    seconds.reserve(chunks);
    std::size_t at = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < frames; ++i) {
            left[i] = right[i] = signal[at];
            at = (at + 1) % signal.size();
        }
        const auto start = std::chrono::steady_clock::now();
        process(std::span<float>(left), std::span<float>(right));
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(left.data());
        benchmark::DoNotOptimize(right.data());
        seconds.push_back(std::chrono::duration<double>(end - start).count());
    }
    if (seconds.empty()) return;
    const double budget = static_cast<double>(frames) / rate;
    double total = 0;
    for (double s : seconds) total += s;
    std::vector<double> sorted = seconds;
    std::sort(sorted.begin(), sorted.end());
    const double mean = total / static_cast<double>(seconds.size());
    const double p999 = sorted[static_cast<std::size_t>(0.999 * static_cast<double>(sorted.size() - 1))];
    const double worst = sorted.back();
    // The slowest eighth: for the harmonizer, the chunks that carry a frame.
    const std::size_t eighth = sorted.size() / 8;
    double slow = 0;
    for (std::size_t i = sorted.size() - eighth; i < sorted.size(); ++i) slow += sorted[i];
    slow /= static_cast<double>(std::max<std::size_t>(eighth, 1));
    state.counters["mean_rt_pct"] = 100 * mean / budget;
    state.counters["slowest_eighth_rt_pct"] = 100 * slow / budget;
    state.counters["p999_rt_pct"] = 100 * p999 / budget;
    state.counters["worst_rt_pct"] = 100 * worst / budget;
    std::printf("%s, 48 kHz / 128 frames: mean %.2f %% of real time (%.1f us a chunk), slowest eighth %.2f %%, "
                "99.9th percentile %.2f %%, worst chunk %.2f %% (%.1f us)\n",
                name, 100 * mean / budget, 1e6 * mean, 100 * slow / budget, 100 * p999 / budget, 100 * worst / budget,
                1e6 * worst);
}

}  // namespace ondrel::engine::bench
