// Costs of making guitar plans and their MIDI files: a chord line read, and the file of a long
// plan whose every note bends or shakes (the most pitch-bend events a plan can ask for).
#include "app/accompaniment/guitar_plan.hpp"
#include "app/accompaniment/midi_file.hpp"

#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

namespace ondrel::app::accompaniment {
namespace {

void guitarPlanParse(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(GuitarPlan::parse("Am | F | C | G | Bb7 | e | D#m | G7 | c | Ab", 120));
    state.SetLabel("10 chords, 240 notes");
}
BENCHMARK(guitarPlanParse)->Unit(benchmark::kMicrosecond);

GuitarPlan bentPlan(int count) {
    std::vector<GuitarNote> notes;
    notes.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        GuitarNote note{240LL * i, 480, 52 + i % 12, 100, i % 6};
        if (i % 2 == 0) {
            note.bendFrom = -200;
            note.bendTo = 100;
            note.bendTicks = 180;
        }
        note.vibrato = 30;
        note.mute = i % 7 == 0;
        note.legato = i % 5 == 0;
        notes.push_back(note);
    }
    return GuitarPlan::of(120, std::move(notes), 4, 4, {{90, 96000}, {140, 480000}}, {{3, 96000, 4}});
}

void guitarPlanMidi(benchmark::State& state) {
    const GuitarPlan plan = bentPlan(4096);
    std::size_t size = 0;
    for (auto _ : state) {
        const auto bytes = midi(plan);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetLabel("4096 notes with bends and vibrato, " + std::to_string(size) + " bytes");
}
BENCHMARK(guitarPlanMidi)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ondrel::app::accompaniment
