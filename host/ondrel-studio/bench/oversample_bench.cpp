// The oversampler's round trip around a circuit step that costs almost nothing, at 48 kHz in buffers
// of 128 frames: the filters' own share of real time ("rt%") and nanoseconds per rig-rate sample.
//
// "oversampler/x" feeds a fresh sine to every buffer; "oversampler/decaying" feeds each buffer's
// output back as the next input, so the signal decays through the subnormal range over a long run,
// as a tail after the player stops does. Both run under the render callback's floating-point mode.
#include "ondrel-studio/oversample.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "ondrel-studio/float_mode.hpp"

namespace {

constexpr double rate = 48000.0;
constexpr std::size_t frames = 128;

void run(benchmark::State& state, bool decaying) {
    const ondrel::engine::FlushDenormals flushing;
    ondrel::engine::Oversampler o;
    o.prepare(static_cast<std::uint32_t>(state.range(0)));
    std::vector<double> sine(frames);
    for (std::size_t i = 0; i < frames; ++i) sine[i] = 0.5 * std::sin(0.05 * static_cast<double>(i));
    std::vector<double> buffer = sine;
    auto step = [](double x) { return 0.9 * x; };
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        if (!decaying) buffer = sine;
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

void fresh(benchmark::State& state) { run(state, false); }
void decaying(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(fresh)->Name("oversampler/x")->Arg(2)->Arg(4)->Arg(8);
// Over 250 s of audio: the tail passes through the subnormal range and on to zero.
BENCHMARK(decaying)->Name("oversampler/decaying/x")->Arg(2)->Arg(4)->Arg(8)->Iterations(100000);
