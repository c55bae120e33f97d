// One keystroke in the song plan editor on a plan of 32 sections: the edit, the whole plan's check
// and performance, and the preview's lines built again, as the screen does before its next frame.
#include "app/ui/accompaniment/arrangement_editor.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace ondrel::app {
namespace {

Json planOf32Sections() {
    Json plan = ArrangementEditor::examplePlan(S(false));
    Json sections = Json::array();
    const char* chords[] = {"Am | F | C | G", "F | G | Am | Am", "C | G | Am | F", "Dm | G | C | E7"};
    for (int n = 0; n < 32; ++n)
        sections.push_back(Json{{"name", "Part " + std::to_string(n + 1)}, {"repeats", 1}, {"bars", 4},
                                {"style", n % 2 ? "arpeggio" : "strum"}, {"subdivision", 2}, {"chords", chords[n % 4]}});
    plan["sections"] = sections;
    return plan;
}

void BM_KeystrokeOn32Sections(benchmark::State& state) {
    ArrangementEditor editor;
    editor.open(QStringLiteral("Long"), planOf32Sections());
    bool odd = false;
    for (auto _ : state) {
        editor.setSectionChords(5, odd ? QStringLiteral("Am | F | C | G") : QStringLiteral("Am | F | C | G7"));
        QStringList lines = editor.previewLines();
        benchmark::DoNotOptimize(lines);
        odd = !odd;
    }
    state.counters["notes"] = static_cast<double>(editor.performance() ? editor.performance()->notes.size() : 0);
}
BENCHMARK(BM_KeystrokeOn32Sections)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ondrel::app
