// The harmonizer at 48 kHz in chunks of 128 frames. A frame (one forward and four inverse FFTs of
// 4096 with the peak work) falls every 1024 samples, so one chunk in eight carries it: the worst
// chunk, not the mean, is what must fit in the buffer.
#include "ondrel-studio/shifter.hpp"

#include <benchmark/benchmark.h>

#include "chunk_timing.hpp"

namespace ondrel::engine {
namespace {

void harmonizer_48k_128(benchmark::State& state) {
    Harmonizer harmonizer;
    harmonizer.prepare(bench::rate, FftEffort::measure);
    for (std::size_t voice = 1; voice <= 4; ++voice) harmonizer.set_control(voice, 0.5f);  // every voice on
    harmonizer.set_control(6, 0.3f);  // and the sweep
    bench::run_chunks(state, "harmonizer", [&](std::span<float> left, std::span<float> right) {
        harmonizer.process_block(left, right);
    });
}
BENCHMARK(harmonizer_48k_128)->Iterations(bench::chunks)->Unit(benchmark::kMicrosecond);

// One analysis and synthesis frame alone.
void pitch_shifter_frame_4096(benchmark::State& state) {
    PitchShifter shifter;
    shifter.prepare(bench::rate, Harmonizer::ratios, FftEffort::measure);
    const std::vector<float> signal = bench::guitar_signal(48000);
    for (std::size_t i = 0; i < 8192; ++i) shifter.push(signal[i]);
    for (auto _ : state) shifter.process_frame();
}
BENCHMARK(pitch_shifter_frame_4096)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ondrel::engine
