// Speed of the pitch tracker over a long sung take, and of one 33 ms tick of the live analyser.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ondrel-voice/bench/long_take.hpp"
#include "ondrel-voice/live.hpp"
#include "ondrel-voice/pitch.hpp"
#include "ondrel-voice/tests/voice_synth.hpp"

namespace {

using namespace ondrel::voice;

using bench::long_take;

// Times track_pitch over the whole take. The configuration, the take and the warmed plans are made
// before the loop, so the figure holds the tracking and the allocation of its result.
void BM_TrackPitch(benchmark::State& state) {
    const auto rate = std::uint32_t(state.range(0));
    const PitchConfig config(rate);
    const auto take = long_take(rate);
    PitchScratch warm(config.frame);  // the process-wide plans are made before timing
    std::size_t points = 0;
    for (auto _ : state) {
        const auto track = track_pitch(config, take);
        points = track.size();
        benchmark::DoNotOptimize(track.data());
    }
    state.counters["points"] = double(points);
    state.counters["take_s"] = double(take.size()) / rate;
}
BENCHMARK(BM_TrackPitch)->Arg(48000)->Arg(44100)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// One analyser lives through the whole run, so the ticks are timed on a continuing stream and not
// on a fresh start each time.
void BM_LiveTick(benchmark::State& state) {
    const auto rate = std::uint32_t(state.range(0));
    const auto sung = testing::sing({.rate = rate, .seconds = 20, .vibrato_rate = 5.5, .vibrato_cents = 35});
    LiveAnalyser analyser(rate);
    // Whole samples, rounded down: 1584 at 48 kHz and 1455 at 44.1 kHz.
    const std::size_t tick = rate * 33 / 1000;
    std::size_t at = 0;
    for (auto _ : state) {
        // Starts the tone over when no full tick is left, which keeps the subspan inside it. The
        // analyser is not reset at this jump.
        if (at + tick > sung.size()) at = 0;
        auto estimate = analyser.push(std::span(sung).subspan(at, tick));
        benchmark::DoNotOptimize(estimate);
        at += tick;
    }
}
BENCHMARK(BM_LiveTick)->Arg(48000)->Arg(44100)->Unit(benchmark::kMicrosecond);

}  // namespace
