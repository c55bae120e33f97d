// The octaver at 48 kHz in chunks of 128 frames: time per chunk as a share of the chunk's duration.
#include "ondrel-studio/bank.hpp"

#include <benchmark/benchmark.h>

#include "chunk_timing.hpp"

namespace ondrel::engine {
namespace {

void octaver_48k_128(benchmark::State& state) {
    Octaver octaver;
    octaver.prepare(bench::rate);
    octaver.set_control(3, 0.5f);  // every voice on
    if (state.range(0) != 0) octaver.set_control(5, 0.8f);  // and detuned
    bench::run_chunks(state, state.range(0) ? "octaver detuned" : "octaver",
                      [&](std::span<float> left, std::span<float> right) { octaver.process_block(left, right); });
}
BENCHMARK(octaver_48k_128)->Arg(0)->Arg(1)->Iterations(bench::chunks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ondrel::engine
