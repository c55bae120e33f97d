// One rebuild of the focus map as the lessons model or the practice history notifies: a
// curriculum of 2,000 nodes over ten subjects, each needing up to three earlier nodes, a third of
// them done, the map centred on a node in the middle with full columns on both sides.
#include "app/ui/focus_map/focus_map.hpp"
#include "app/ui/tests/lessons_page_fixture.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace ondrel::app {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "focus_map_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

Catalogue bigCurriculum() {
    static const char* subjects[] = {"rhythm", "theory", "technique", "scales", "chords",
                                     "arpeggios", "tone", "styles", "voice", "songwriting"};
    std::vector<LessonItem> items;
    std::vector<CurriculumNode> nodes;
    for (int i = 0; i < 2000; ++i) {
        const std::string id = std::to_string(i);
        items.push_back(testing::lessonItem("lesson." + id, LessonKind::theory, "Lesson " + id, static_cast<Level>(i % 4)));
        std::vector<std::string> before;
        for (const int back : {1, 7, 31})
            if (i >= back) before.push_back("node." + std::to_string(i - back));
        nodes.push_back(testing::curriculumNode("node." + id, subjects[i % 10], "lesson." + id, before,
                                                static_cast<Level>(i / 500)));
    }
    return testing::catalogueOf(std::move(items), std::move(nodes));
}

void mapRebuild(benchmark::State& state) {
    application();
    testing::LessonsHarness area;
    area.make(bigCurriculum());
    std::vector<Practice> done;
    for (int i = 0; i < 2000; i += 3)
        done.push_back(testing::practiceOf("lesson." + std::to_string(i), "2026-01-02T10:00", 300));
    area.practised(std::move(done));
    FocusMapModel map;
    map.setLessons(area.lessons.get());
    map.setNodeId(QStringLiteral("node.1000"));
    if (!map.found() || map.columns() != 5) {
        state.SkipWithError("no map");
        return;
    }
    for (auto _ : state) map.rebuild();
    state.counters["cards"] = static_cast<double>(map.layout().cards.size());
}
BENCHMARK(mapRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ondrel::app
