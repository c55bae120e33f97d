// The main thread's work for voice takes: one tick of a take recording at 48 kHz, and the end of a
// take of 10 s, 60 s and 300 s (the WAV asset, its id and the peaks are made on the main thread).
#include "ondrel-studio/engine.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ondrel::engine {
namespace {

using C = p::Command;

constexpr double rate = 48000;
constexpr std::size_t tick = 1600;  // 33 ms of input

std::vector<float> tone(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.5f * float(std::sin(0.0575 * double(i)));
    return x;
}

void take_tick(benchmark::State& state) {
    Engine e(rate);
    AudioState stream = e.take_audio_state();
    const auto input = tone(tick);
    (void)e.handle(p::Request{1, p::Command{C::RecordVoice{true, {}}}});
    for (auto _ : state) {
        stream.shared->input.push(input);
        benchmark::DoNotOptimize(e.take_progress());
        if (e.voice_takes().size() > 0 || !e.take_recording()) {
            state.SkipWithError("the take ended");
            break;
        }
    }
}
BENCHMARK(take_tick)->Iterations(4000)->Unit(benchmark::kMicrosecond);

void take_end(benchmark::State& state) {
    const auto seconds = std::size_t(state.range(0));
    const auto block = tone(24000);
    std::unique_ptr<Engine> e;
    std::unique_ptr<AudioState> stream;
    for (auto _ : state) {
        state.PauseTiming();
        stream.reset();
        e = std::make_unique<Engine>(rate);  // the last take and its engine go untimed
        stream = std::make_unique<AudioState>(e->take_audio_state());
        (void)e->handle(p::Request{1, p::Command{C::RecordVoice{true, {}}}});
        // Half a second short of the length, so that the take is still recording when it is ended.
        for (std::size_t done = 0; done + block.size() < seconds * std::size_t(rate); done += block.size()) {
            stream->shared->input.push(block);
            (void)e->take_progress();
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(e->finish_take());
    }
    state.counters["take_s"] = double(seconds);
}
BENCHMARK(take_end)->Arg(10)->Arg(60)->Arg(300)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ondrel::engine
