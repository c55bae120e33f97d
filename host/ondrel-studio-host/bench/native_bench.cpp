// What run_block costs beyond the engine's render: the input copy and the spreading of the stereo
// output over the device's further channels, for a device with 2 inputs and 8 outputs.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "ondrel-studio-host/native.hpp"

namespace {

using namespace ondrel;

void no_render(engine::AudioState&, float* left, float* right, std::size_t frames) noexcept {
    benchmark::DoNotOptimize(left);
    benchmark::DoNotOptimize(right);
    benchmark::DoNotOptimize(frames);
}
void no_render_mono(engine::AudioState&, float* buffer, std::size_t) noexcept {
    benchmark::DoNotOptimize(buffer);
}

void BM_RunBlockBeyondRender(benchmark::State& state) {
    const std::size_t frames = std::size_t(state.range(0));
    std::vector<float> in(2 * frames, 0.25f), out(8 * frames);
    host::EngineCallback callback(engine::AudioState{}, std::make_shared<std::atomic<std::uint32_t>>(1),
                                  no_render, no_render_mono);
    const driver::DriverBlock block{driver::input_view(in, frames), driver::output_view(out, frames), 0};
    for (auto _ : state) {
        host::run_block(callback, block);
        benchmark::ClobberMemory();
    }
    // Seconds per frame, shown with its unit prefix (n for nanoseconds).
    state.counters["per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RunBlockBeyondRender)->Arg(32)->Arg(128)->Arg(1024);

}  // namespace
