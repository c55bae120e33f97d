// The device laws' exponential, logarithm and power, one call and one pair of lanes: throughput
// over independent arguments (ns_per_call over a block of 1024), and latency along a chain where
// each argument is made from the previous result (one add more per link).
#include "ondrel-spice/elementary.hpp"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>

namespace {

using ondrel::spice::Pair;

constexpr std::size_t block = 1024;

// Arguments spread over the range the laws meet: junction exponents from reverse bias to strong
// forward bias, depletion bases from forward to deep reverse.
std::array<double, block> spread(double low, double high) {
    std::array<double, block> a{};
    for (std::size_t k = 0; k < block; ++k) {
        const double u = 0.5 + 0.5 * std::sin(1.7 * static_cast<double>(k));
        a[k] = low + (high - low) * u;
    }
    return a;
}

void per_call(benchmark::State& state, double calls_per_iteration) {
    state.counters["ns_per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * calls_per_iteration * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <typename F>
void throughput(benchmark::State& state, double low, double high, F f) {
    const auto in = spread(low, high);
    std::array<double, block> out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.data());
        benchmark::DoNotOptimize(out.data());
        for (std::size_t k = 0; k < block; ++k) out[k] = f(in[k]);
        benchmark::ClobberMemory();
    }
    per_call(state, block);
}

template <typename F>
void pair_throughput(benchmark::State& state, double low, double high, F f) {
    const auto in = spread(low, high);
    std::array<double, block> out{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(in.data());
        benchmark::DoNotOptimize(out.data());
        for (std::size_t k = 0; k < block; k += 2) {
            const Pair r = f(Pair{in[k], in[k + 1]});
            out[k] = r[0];
            out[k + 1] = r[1];
        }
        benchmark::ClobberMemory();
    }
    per_call(state, block / 2);
}

// x_{n+1} = f(x_n) + step_n, the steps chosen to keep x inside the range.
template <typename F>
void latency(benchmark::State& state, double start, double low, double high, F f) {
    const auto steps = spread(low, high);
    double x = start;
    for (auto _ : state) {
        for (std::size_t k = 0; k < block; ++k) x = f(x) + steps[k];
        benchmark::DoNotOptimize(x);
    }
    per_call(state, block);
}

template <typename F>
void pair_latency(benchmark::State& state, double start, double low, double high, F f) {
    const auto steps = spread(low, high);
    Pair x{start, start};
    for (auto _ : state) {
        for (std::size_t k = 0; k < block; ++k) x = f(x) + steps[k];
        benchmark::DoNotOptimize(x);
    }
    per_call(state, block);
}

const auto exp_one = [](double y) { return ondrel::spice::exp_of(y); };
const auto log_one = [](double x) { return ondrel::spice::log_of(x); };
const auto power_one = [](double x) { return ondrel::spice::power_of(x, -0.33); };
const auto exp_two = [](Pair y) { return ondrel::spice::exp_pair(y); };
const auto log_two = [](Pair x) { return ondrel::spice::log_pair(x); };

// Chains: y ← step − e^y stays in [−3.7, 1]; x ← ln x + step and x ← x^−0.33 + step in [1, 4.5].
void exp_throughput(benchmark::State& s) {
    throughput(s, -3, 40, exp_one);
}
void exp_latency(benchmark::State& s) {
    latency(s, 0.0, -1, 1, [](double y) { return -ondrel::spice::exp_of(y); });
}
void log_throughput(benchmark::State& s) {
    throughput(s, 0.5, 40, log_one);
}
void log_latency(benchmark::State& s) {
    latency(s, 2.0, 1, 3, log_one);
}
void power_throughput(benchmark::State& s) {
    throughput(s, 0.5, 40, power_one);
}
void power_latency(benchmark::State& s) {
    latency(s, 2.0, 0.5, 2, power_one);
}
void exp_pair_throughput(benchmark::State& s) {
    pair_throughput(s, -3, 40, exp_two);
}
void exp_pair_latency(benchmark::State& s) {
    pair_latency(s, 0.0, -1, 1, [](Pair y) { return -ondrel::spice::exp_pair(y); });
}
void log_pair_throughput(benchmark::State& s) {
    pair_throughput(s, 0.5, 40, log_two);
}
void log_pair_latency(benchmark::State& s) {
    pair_latency(s, 2.0, 1, 3, log_two);
}

}  // namespace

BENCHMARK(exp_throughput);
BENCHMARK(exp_latency);
BENCHMARK(log_throughput);
BENCHMARK(log_latency);
BENCHMARK(power_throughput);
BENCHMARK(power_latency);
BENCHMARK(exp_pair_throughput);
BENCHMARK(exp_pair_latency);
BENCHMARK(log_pair_throughput);
BENCHMARK(log_pair_latency);
