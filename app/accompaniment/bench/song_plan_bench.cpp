// What the arrangement editor pays on every keystroke: compiling the whole plan (checks, then the
// performance), for the example plan a new user sees and for the longest plan, 512 bars of about
// 4000 notes; and one voicing search as the first use of a chord in a tuning costs it.
#include "app/accompaniment/chords.hpp"
#include "app/accompaniment/performer.hpp"
#include "app/accompaniment/song_plan.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace ondrel::app::accompaniment {
namespace {

Json examplePlan() {
    return Json::parse(R"({"version":1,"instrument":"electric-guitar","tempo":96,"meter":{"beats":4,"unit":4},
        "feel":{"timing":8,"velocity":6,"seed":1},"sections":[
        {"name":"Verse","repeats":2,"bars":4,"style":"strum","subdivision":2,"pattern":"D_DU_UDU","chords":"Am | F | C | G"},
        {"name":"Chorus","repeats":1,"bars":4,"style":"arpeggio","subdivision":2,"pattern":"13241324","chords":"F | G | Am | Am"}]})");
}

// Eight picked sections of 64 bars, eight notes a bar: 4096 notes, the most the engine plays.
Json longestPlan() {
    std::string chords;
    const char* cycle[] = {"Am", "F", "C", "G", "Dm", "E7", "Cmaj7", "G C"};
    for (int bar = 0; bar < 64; ++bar) chords += std::string(bar ? " | " : "") + cycle[bar % 8];
    Json sections = Json::array();
    for (int n = 0; n < 8; ++n)
        sections.push_back(Json{{"name", "Part " + std::to_string(n + 1)}, {"bars", 64}, {"style", "arpeggio"},
                                {"subdivision", 2}, {"chords", chords}});
    return Json{{"version", 1}, {"tempo", 110}, {"feel", Json{{"timing", 12}, {"velocity", 10}, {"seed", 7}}},
                {"sections", std::move(sections)}};
}

void compilePlan(benchmark::State& state, const Json& plan) {
    const Checked<Performance> first = Arrangement::compile(plan);
    if (!first.value) {
        state.SkipWithError("the plan does not compile");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(Arrangement::compile(plan));
    state.counters["notes"] = static_cast<double>(first.value->notes.size());
}

void compileExamplePlan(benchmark::State& state) { compilePlan(state, examplePlan()); }
BENCHMARK(compileExamplePlan)->Unit(benchmark::kMicrosecond);

void compileLongestPlan(benchmark::State& state) { compilePlan(state, longestPlan()); }
BENCHMARK(compileLongestPlan)->Unit(benchmark::kMicrosecond);

// A cold voicingOf is this search and one cache insert.
void coldVoicingSearch(benchmark::State& state, const char* symbol) {
    const Chord chord = *Chord::parse(symbol);
    const OpenStrings standard{40, 45, 50, 55, 59, 64};
    for (auto _ : state) benchmark::DoNotOptimize(searchVoicing(chord, standard));
}
BENCHMARK_CAPTURE(coldVoicingSearch, C, "C")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(coldVoicingSearch, F, "F")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(coldVoicingSearch, Cmaj7, "Cmaj7")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ondrel::app::accompaniment
