// What one choice in the fretboard tool costs before it is drawn: the whole neck's notes over 24
// frets, and the five CAGED positions' notes, spans and captions with the modes section, each
// against a 16 ms frame.
#include "app/l10n/strings.hpp"
#include "app/ui/music_tools_page/circle_of_fifths_tool.hpp"
#include "app/ui/music_tools_page/fretboard_tool.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace ondrel::app;

void wholeNeck(benchmark::State& state) {
    FretboardInputs inputs;
    inputs.lastFret = 24;
    FretboardToolState tool(inputs);
    int root = 0;
    for (auto _ : state) {
        tool.chooseRoot(root = (root + 7) % 12);
        auto notes = tool.notes();
        benchmark::DoNotOptimize(notes);
    }
}
BENCHMARK(wholeNeck);

void cagedPositions(benchmark::State& state) {
    const S texts(false);
    FretboardInputs inputs;
    inputs.pattern = 1;
    inputs.system = FingeringSystem::caged;
    FretboardToolState tool(inputs);
    int root = 0;
    for (auto _ : state) {
        tool.chooseRoot(root = (root + 7) % 12);
        for (int k = 0; k < tool.positions(); ++k) {
            auto notes = tool.notes(k);
            auto span = tool.span(k);
            auto caption = tool.positionName(texts, k);
            benchmark::DoNotOptimize(notes);
            benchmark::DoNotOptimize(span);
            benchmark::DoNotOptimize(caption);
        }
        auto tags = tool.degreeTags();
        auto modes = tool.modes(texts);
        benchmark::DoNotOptimize(tags);
        benchmark::DoNotOptimize(modes);
    }
}
BENCHMARK(cagedPositions);

void circlePlaces(benchmark::State& state) {
    double width = 300;
    for (auto _ : state) {
        width = width > 1200 ? 300 : width + 37;
        const CircleLayout layout = circleLayout(false, width, 700);
        for (int i = 0; i < 12; ++i) benchmark::DoNotOptimize(keyCentre(layout, i));
    }
}
BENCHMARK(circlePlaces);

}  // namespace

