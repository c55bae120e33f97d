// One rebuild of the catalogue home as the lessons model or the practice history notifies: a
// catalogue of 500 lessons with a curriculum of 300 nodes over ten subjects, a third of them done,
// a continue lesson, the ready tiles and every subject card; and the same catalogue's list.
#include "app/ui/lessons_page/catalogue_state.hpp"
#include "app/ui/tests/lessons_page_fixture.hpp"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "lessons_home_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

Catalogue bigCatalogue() {
    static const char* subjects[] = {"rhythm", "theory", "technique", "scales", "chords",
                                     "arpeggios", "tone", "styles", "voice", "songwriting"};
    std::vector<LessonItem> items;
    for (int i = 0; i < 500; ++i) {
        LessonItem item = testing::lessonItem("lesson." + std::to_string(i),
                                              i % 3 == 0 ? LessonKind::theory : LessonKind::workout,
                                              "Lesson " + std::to_string(i), static_cast<Level>(i % 4));
        item.tags = {"scales", "picking"};
        item.subjects = {subjects[i % 10]};
        item.summary = "What it teaches.";
        items.push_back(std::move(item));
    }
    std::vector<CurriculumNode> nodes;
    for (int i = 0; i < 300; ++i) {
        std::vector<std::string> before;
        if (i >= 10) before.push_back("node." + std::to_string(i - 10));
        nodes.push_back(testing::curriculumNode("node." + std::to_string(i), subjects[i % 10],
                                                "lesson." + std::to_string(i), before, static_cast<Level>(i / 75)));
    }
    return testing::catalogueOf(std::move(items), std::move(nodes));
}

struct Home {
    testing::LessonsHarness area;
    CatalogueState state;
    Home() {
        area.make(bigCatalogue());
        std::vector<Practice> done;
        for (int i = 0; i < 100; ++i)
            done.push_back(testing::practiceOf("lesson." + std::to_string(i), "2026-01-02T10:00", 300));
        area.practised(std::move(done));
        testing::awaitTask(area.lessons->started("lesson.120"));
        state.setLessons(area.lessons.get());
    }
};

void homeRebuild(benchmark::State& state) {
    application();
    Home home;
    if (!home.state.home() || home.state.groups().isEmpty()) {
        state.SkipWithError("no home");
        return;
    }
    for (auto _ : state) home.state.rebuild();
}
BENCHMARK(homeRebuild)->Unit(benchmark::kMillisecond);

void listRebuild(benchmark::State& state) {
    application();
    Home home;
    home.state.pickView(false);
    for (auto _ : state) home.state.rebuild();
}
BENCHMARK(listRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ondrel::app
