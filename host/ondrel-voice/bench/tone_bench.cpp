// Speed of the tone measures: one tone frame, the CPPS of a note's frames, and the whole report of a
// long sung take.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "ondrel-voice/analyse.hpp"
#include "ondrel-voice/tests/vowel_synth.hpp"
#include "ondrel-voice/timbre.hpp"

namespace {

using namespace ondrel::voice;

// An 82.7 s take of the vowel "a": notes of 1.5 s, every third one gliding up a third and every
// fourth one rough in its middle, 0.2 s of silence between them.
std::vector<float> long_vowel_take(std::uint32_t rate) {
    const double notes[] = {110, 147, 196, 220, 262, 330, 392, 440, 523, 660, 294, 175};
    std::vector<testing::VowelStretch> stretches;
    double seconds = 0;
    for (std::size_t n = 0; seconds < 82.7; ++n) {
        const double hertz = notes[n % std::size(notes)];
        const double end = n % 3 == 0 ? hertz * 1.25 : hertz;
        if (n % 4 == 3) {
            stretches.push_back({.seconds = 0.5, .start_hertz = hertz});
            stretches.push_back({.seconds = 0.5, .start_hertz = hertz, .rough = 0.3});
            stretches.push_back({.seconds = 0.5, .start_hertz = hertz});
        } else {
            stretches.push_back({.seconds = 1.5, .start_hertz = hertz, .end_hertz = end});
        }
        stretches.push_back({.seconds = 0.2, .start_hertz = hertz, .amplitude = 0});
        seconds += 1.7;
    }
    auto take = testing::sing_vowel(testing::Vowel{.rate = rate}, stretches);
    take.resize(std::size_t(82.7 * rate));
    return take;
}

void BM_MeasureToneFrame(benchmark::State& state) {
    const auto rate = std::uint32_t(state.range(0));
    const auto take = testing::all_pole_vowel({.rate = rate, .seconds = 1.0, .hertz = 200});
    FftPlanner planner;
    benchmark::DoNotOptimize(measure_tone_frame(planner, take, rate, 0.5, 200, 5500));  // plans made before timing
    double t = 0.3;
    for (auto _ : state) {
        auto frame = measure_tone_frame(planner, take, rate, t, 200, 5500);
        benchmark::DoNotOptimize(frame);
        t = t < 0.7 ? t + 0.02 : 0.3;
    }
}
BENCHMARK(BM_MeasureToneFrame)->Arg(48000)->Arg(44100)->Unit(benchmark::kMicrosecond);

// The CPPS of the 60 tone frames of a 1.2 s note, 20 ms apart.
void BM_CppsOfANote(benchmark::State& state) {
    const auto rate = std::uint32_t(state.range(0));
    const auto take = testing::all_pole_vowel({.rate = rate, .seconds = 1.5, .hertz = 200});
    std::vector<std::pair<double, double>> pairs;
    for (int i = 0; i < 60; ++i) pairs.emplace_back(0.1 + 0.02 * i, 200.0);
    FftPlanner planner;
    benchmark::DoNotOptimize(cepstral_peak_prominences(planner, take, rate, pairs));
    for (auto _ : state) {
        auto values = cepstral_peak_prominences(planner, take, rate, pairs);
        benchmark::DoNotOptimize(values.data());
    }
}
BENCHMARK(BM_CppsOfANote)->Arg(48000)->Unit(benchmark::kMicrosecond);

// The whole voice report of an 82.7 s take, its own planner and all.
void BM_WholeReport(benchmark::State& state) {
    const auto rate = std::uint32_t(state.range(0));
    const auto take = long_vowel_take(rate);
    std::size_t notes = 0;
    for (auto _ : state) {
        const TakeReport report = analyse_take(take, rate, AnalysisTarget{});
        notes = report.notes.size();
        benchmark::DoNotOptimize(report.notes.data());
    }
    state.counters["notes"] = double(notes);
    state.counters["take_s"] = double(take.size()) / rate;
}
BENCHMARK(BM_WholeReport)->Arg(48000)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

}  // namespace
