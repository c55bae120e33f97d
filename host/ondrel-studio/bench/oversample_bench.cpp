// The oversampler's round trip around a circuit step that costs almost nothing, at 48 kHz in buffers
// of 128 frames: the filters' own share of real time ("rt%") and nanoseconds per rig-rate sample.
#include "ondrel-studio/oversample.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

constexpr double rate = 48000.0;
constexpr std::size_t frames = 128;

void oversampler(benchmark::State& state) {
    ondrel::engine::Oversampler o;
    o.prepare(static_cast<std::uint32_t>(state.range(0)));
    std::vector<double> buffer(frames);
    for (std::size_t i = 0; i < frames; ++i) buffer[i] = 0.5 * std::sin(0.05 * static_cast<double>(i));
    auto step = [](double x) { return 0.9 * x; };
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (double& x : buffer) x = o.process_circuit(x, step) * 1.1;
        benchmark::DoNotOptimize(buffer.data());
        spent += std::chrono::steady_clock::now() - start;
    }
    const double samples = static_cast<double>(state.iterations()) * frames;
    const double seconds = std::chrono::duration<double>(spent).count();
    state.counters["rt%"] = 100.0 * seconds / (samples / rate);
    state.counters["ns/sample"] = 1e9 * seconds / samples;
}

}  // namespace

BENCHMARK(oversampler)->Name("oversampler/x")->Arg(2)->Arg(4)->Arg(8);
