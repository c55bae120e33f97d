// The looper at 48 kHz in chunks of 128 frames with all four tracks overdubbing, page backups
// included.
#include "ondrel-studio/looper.hpp"

#include <benchmark/benchmark.h>

#include "chunk_timing.hpp"

namespace ondrel::engine {
namespace {

void looper_48k_128(benchmark::State& state) {
    Looper looper;
    looper.prepare(bench::rate);
    const std::vector<float> signal = bench::guitar_signal(48000);
    std::vector<float> left(bench::frames), right(bench::frames);
    for (std::size_t t = 0; t < Looper::track_count; ++t) looper.act(t, LoopAction::record);
    for (std::size_t done = 0; done < 2 * 48000; done += bench::frames) {
        std::copy_n(signal.begin() + done % 48000, bench::frames, left.begin());
        std::copy(left.begin(), left.end(), right.begin());
        looper.process_stereo(left, right);
    }
    for (std::size_t t = 0; t < Looper::track_count; ++t) {
        looper.act(t, LoopAction::record);  // close the loop
        looper.act(t, LoopAction::record);  // and overdub
    }
    bench::run_chunks(state, "looper (4 tracks overdubbing)",
                      [&](std::span<float> l, std::span<float> r) { looper.process_stereo(l, r); });
}
BENCHMARK(looper_48k_128)->Iterations(bench::chunks)->Unit(benchmark::kMicrosecond);

// What making a looper block costs the thread that answers requests: its four tracks' 30 s buffers
// come zeroed from the system instead of being written.
void looper_prepare_48k(benchmark::State& state) {
    for (auto _ : state) {
        Looper looper;
        looper.prepare(bench::rate);
        benchmark::DoNotOptimize(looper);
    }
}
BENCHMARK(looper_prepare_48k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ondrel::engine
