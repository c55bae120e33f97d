// One tuner tick at 48 kHz: a pitch detection over the newest 4096 samples and a strike update over
// the 1584 samples of a 33 ms tick.
#include "ondrel-studio/tuner.hpp"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Ring {
    std::vector<float> data = std::vector<float>(32768);
    std::uint64_t count = 0;
    std::uint64_t written() const { return count; }
    float sample(std::uint64_t n) const { return data[n % data.size()]; }
};

void tuner_tick(benchmark::State& state) {
    ondrel::engine::TunerState tuner;
    tuner.prepare(48000);
    ondrel::engine::StrikeDetector strikes;
    strikes.prepare(48000);
    Ring ring;
    auto advance = [&] {
        for (int i = 0; i < 1584; ++i, ++ring.count) {
            ring.data[ring.count % ring.data.size()] =
                static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 110.0 * static_cast<double>(ring.count) / 48000.0));
        }
    };
    for (int i = 0; i < 4; ++i) advance();
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        advance();
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(tuner.detect(ring));
        benchmark::DoNotOptimize(strikes.update(ring));
        spent += std::chrono::steady_clock::now() - start;
    }
    state.counters["us/tick"] = 1e6 * std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(tuner_tick)->Name("tuner/tick/48k");
