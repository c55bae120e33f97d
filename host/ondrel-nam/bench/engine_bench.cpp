// Real-time factor of the A2 player on one core at 48 kHz, with the host's buffer sizes (64 frames,
// the driver default of 128, and the model's maximum block of 256). `best` is what the processor
// runs (the sixteen-lane kernels where it has AVX-512); the others are named kernel sets.
// Beside the real-time factor: the network's multiply-adds a second and their share of what this
// core can do at most (measured at start, see fma_peak.hpp; the context line "fma_peak" names it).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <fmt/format.h>

#include "../tests/capture_maker.hpp"
#include "fma_peak.hpp"
#include "ondrel-nam/engine.hpp"

namespace {

using namespace ondrel::nam;

// Multiply-adds per sample: the input projection, per layer the convolution's taps, the mix-in and
// the 1×1, and the head's taps (1,731 for 3 channels, 11,776 for 8). Biases, activations and the
// head's sums are not counted.
constexpr std::size_t madds_per_sample(std::size_t channels) {
    std::size_t count = channels + a2_head_taps * channels;
    for (std::size_t k : a2_kernel_sizes) {
        count += channels * channels * k + channels + channels * channels;
    }
    return count;
}
static_assert(madds_per_sample(3) == 1731 && madds_per_sample(8) == 11776);

// The peak is measured before the first benchmark, while the machine is as quiet as it gets here.
const bool peak_reported = [] {
    const auto& peak = bench::fma_peak();
    benchmark::AddCustomContext(
        "fma_peak", fmt::format("{:.1f} G multiply-adds/s, {}", peak.madds_per_second / 1e9, peak.unit));
    return true;
}();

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
    // One second of a 110 Hz sine (a whole number of periods), made before the clock runs so that
    // only the player is timed.
    std::vector<float> sine(48000);
    for (std::size_t t = 0; t < sine.size(); ++t) {
        sine[t] = 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 110.0 * t / 48000.0));
    }
    std::vector<float> x(buffer);
    std::size_t phase = 0;
    const double start = bench::thread_seconds();
    for (auto _ : state) {
        for (std::size_t t = 0; t < buffer; ++t) {
            x[t] = sine[phase];
            phase = phase + 1 == sine.size() ? 0 : phase + 1;
        }
        model->process(x);
        benchmark::DoNotOptimize(x.data());
        benchmark::ClobberMemory();
    }
    const double seconds = bench::thread_seconds() - start;
    const double samples = static_cast<double>(state.iterations()) * static_cast<double>(buffer);
    state.SetItemsProcessed(static_cast<std::int64_t>(samples));
    // Seconds of audio at 48 kHz per second of processing.
    state.counters["realtime_x"] = benchmark::Counter(samples / 48000.0, benchmark::Counter::kIsRate);
    const double madds = samples * static_cast<double>(madds_per_sample(channels));
    state.counters["madds"] = benchmark::Counter(madds, benchmark::Counter::kIsRate);
    // On the processor time of this thread, which is what the rates above are divided by.
    state.counters["peak_pct"] = 100.0 * madds / seconds / bench::fma_peak().madds_per_second;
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
