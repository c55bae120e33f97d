// Real-time factor of the A2 player on one core at 48 kHz, with the host's buffer sizes (64 frames,
// the driver default of 128, and the model's maximum block of 256). `best` is what the processor
// runs (the sixteen-lane kernels where it has AVX-512); the others are named kernel sets.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "../tests/capture_maker.hpp"
#include "ondrel-nam/engine.hpp"

namespace {

using namespace ondrel::nam;

void play(benchmark::State& state, std::size_t channels, Kernels kernels) {
    const auto buffer = static_cast<std::size_t>(state.range(0));
    const auto file = testing::a2_file(channels, testing::A2Weights::random(channels, 42).flatten());
    auto read = NamFile::from_json(nlohmann::json::parse(file.dump()));  // number kinds as written
    if (!read) {
        state.SkipWithError(read.error().text().c_str());
        return;
    }
    auto model = NamModel::create(read->variants.back(), capture_max_block, kernels);
    if (!model) {
        state.SkipWithError(model.error().text().c_str());
        return;
    }
    std::vector<float> x(buffer);
    std::size_t phase = 0;
    for (auto _ : state) {
        for (std::size_t t = 0; t < buffer; ++t, ++phase) {
            x[t] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 110.0 * phase / 48000.0));
        }
        model->process(x);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    const double samples = static_cast<double>(state.iterations()) * static_cast<double>(buffer);
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    // Seconds of audio at 48 kHz per second of processing.
    state.counters["realtime_x"] = benchmark::Counter(samples / 48000.0, benchmark::Counter::kIsRate);
}

void small(benchmark::State& s) { play(s, 3, Kernels::best); }
void large(benchmark::State& s) { play(s, 8, Kernels::best); }
void small_avx2(benchmark::State& s) { play(s, 3, Kernels::avx2); }
void large_avx2(benchmark::State& s) { play(s, 8, Kernels::avx2); }
void small_scalar(benchmark::State& s) { play(s, 3, Kernels::scalar); }
void large_scalar(benchmark::State& s) { play(s, 8, Kernels::scalar); }
// The path of a processor without AVX2 and FMA.
void small_portable(benchmark::State& s) { play(s, 3, Kernels::portable); }
void large_portable(benchmark::State& s) { play(s, 8, Kernels::portable); }

}  // namespace

BENCHMARK(small)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(large)->Arg(64)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(small_avx2)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(large_avx2)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(small_scalar)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(large_scalar)->Arg(128)->Unit(benchmark::kMicrosecond);
BENCHMARK(small_portable)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
BENCHMARK(large_portable)->Arg(128)->Arg(256)->Unit(benchmark::kMicrosecond);
