// Speed of the whole voice report of a long sung take, in CPU seconds of the analysing thread.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ondrel-voice/analyse.hpp"
#include "ondrel-voice/bench/long_take.hpp"
#include "ondrel-voice/pitch.hpp"

namespace {

using namespace ondrel::voice;

void BM_AnalyseTake(benchmark::State& state) {
    const auto rate = std::uint32_t(state.range(0));
    const auto take = bench::long_take(rate);
    PitchScratch warm(PitchConfig(rate).frame);  // the process-wide plans are made before timing
    AnalysisTarget target;
    std::size_t notes = 0;
    for (auto _ : state) {
        const TakeReport report = analyse_take(take, rate, target);
        notes = report.notes.size();
        benchmark::DoNotOptimize(report.track.data());
    }
    state.counters["notes"] = double(notes);
    state.counters["take_s"] = double(take.size()) / rate;
}
BENCHMARK(BM_AnalyseTake)->Arg(48000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

}  // namespace
