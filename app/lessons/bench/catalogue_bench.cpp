// Costs of the lessons model that the app pays when the catalogue arrives and when practice is
// saved: reading a 500-lesson catalogue, building a 10,000-node curriculum, and one save of a
// practice history of 5,000 practices.
#include "app/lessons/catalogue.hpp"
#include "app/lessons/curriculum.hpp"
#include "app/lessons/progress.hpp"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace ondrel::app {
namespace {

// Half theory lessons of four steps with a French translation, half workouts of two exercises on
// an eight-bar tab, each workout belonging to the theory lesson before it.
Json catalogueOf(int lessons) {
    const Json bars = Json::array({"6.0 5.2h 4.3/2 4.2/2 3.0+2.1", "6.1 - 5.3s 4.1", "6.0 6.0 6.0 6.0", "3.4n 2.5b1 1.3 1.1",
                                   "6.0 5.2h 4.3/2 4.2/2 3.0+2.1", "6.1 - 5.3s 4.1", "6.0 6.0 6.0 6.0", "3.4n 2.5b1 1.3 1.1"});
    Json list = Json::array();
    Json nodes = Json::array();
    for (int i = 0; i < lessons; ++i) {
        const std::string id = "lesson." + std::to_string(i);
        Json lesson{{"id", id}, {"title", "Lesson " + std::to_string(i)}, {"level", "intermediate"},
                    {"tags", {"scales", "picking"}}, {"summary", "What it teaches."}};
        if (i % 2 == 0) {
            lesson["kind"] = "theory";
            lesson["steps"] = {{{"type", "text"}, {"text", "Read this."}},
                               {{"type", "question"}, {"text", "Which?"}, {"choices", {"A", "B", "C"}}, {"answer", 1}},
                               {{"type", "fretboard"}, {"root", 9}, {"pattern", 4}, {"system", "caged"}, {"position", 1},
                                {"controls", {"root", "pattern"}}},
                               {{"type", "play"}, {"notes", {"E2", "A2", "D3"}}, {"cents", 30}}};
            lesson["translations"] = {{"fr", {{"title", "Leçon"}, {"steps", {{{"text", "Lis ceci."}}}}}}};
        } else {
            lesson["kind"] = "workout";
            lesson["theory"] = "lesson." + std::to_string(i - 1);
            const Json exercise{{"title", "Exercise"}, {"tab", {{"bars", bars}}}, {"tempo", {{"from", 60}, {"to", 100}, {"step", 5}}},
                                {"reps", 12}};
            lesson["exercises"] = {exercise, exercise};
        }
        list.push_back(std::move(lesson));
        nodes.push_back({{"id", "node." + std::to_string(i)}, {"title", "Node"}, {"subject", "scales"}, {"lesson", id},
                         {"prerequisites", i > 0 ? Json::array({"node." + std::to_string(i - 1)}) : Json::array()}});
    }
    return Json{{"format", 1}, {"lessons", std::move(list)}, {"curriculum", {{"nodes", std::move(nodes)}}}};
}

void catalogueRead(benchmark::State& state) {
    const Json json = catalogueOf(500);
    for (auto _ : state) {
        Catalogue catalogue = readCatalogue(json, "fr");
        benchmark::DoNotOptimize(catalogue.items.data());
    }
    state.SetLabel("500 lessons, 250 of them workouts of 2 exercises on 8-bar tabs");
}
BENCHMARK(catalogueRead)->Unit(benchmark::kMillisecond);

// Each node needs the one before it and one of the ten before that.
std::vector<CurriculumNode> curriculumNodes(int count) {
    std::vector<CurriculumNode> nodes;
    for (int i = 0; i < count; ++i) {
        CurriculumNode node;
        node.id = "node." + std::to_string(i);
        node.title = "Node";
        node.subject = "subject." + std::to_string(i % 12);
        if (i > 0) node.prerequisites.push_back("node." + std::to_string(i - 1));
        if (i > 10) node.prerequisites.push_back("node." + std::to_string(i - 1 - i % 10));
        nodes.push_back(std::move(node));
    }
    return nodes;
}

void curriculumBuild(benchmark::State& state) {
    const std::vector<CurriculumNode> nodes = curriculumNodes(10'000);
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<CurriculumNode> copy = nodes;
        state.ResumeTiming();
        Curriculum curriculum = Curriculum::build(std::move(copy));
        benchmark::DoNotOptimize(curriculum.nodes().data());
    }
    state.SetLabel("10,000 nodes, about 20,000 links");
}
BENCHMARK(curriculumBuild)->Unit(benchmark::kMillisecond);

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "ondrel_lessons_bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

void run(QCoro::Task<> task) {
    bool done = false;
    auto watch = [&]() -> QCoro::Task<> {
        co_await task;
        done = true;
    };
    auto watching = watch();
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A progress of 5,000 practices over 200 lessons, loaded from the store.
void fillProgress(PresetStore& store) {
    Json log = Json::array();
    for (int i = 0; i < 5000; ++i)
        log.push_back(Practice{"lesson." + std::to_string(i % 200), Moment::utcAt(1'772'000'000'000'000 + i * 60'000'123LL),
                               60 + i % 300, i % 3 == 0, std::nullopt}
                          .toJson());
    run(store.writeData("progress", std::make_shared<const Json>(Json{{"version", 1}, {"log", std::move(log)}})));
}

// The work of one save before the file is written: the record of the whole state and its text.
void progressRecord(benchmark::State& state) {
    application();
    MemoryPresetStore store;
    fillProgress(store);
    Progress progress(store);
    run(progress.load());
    for (auto _ : state) benchmark::DoNotOptimize(writeCompact(progress.toRecord()));
    state.SetLabel("5,000 practices: record and compact text");
}
BENCHMARK(progressRecord)->Unit(benchmark::kMillisecond);

// One whole save through the app store on disk (record, text, ".tmp" file flushed and renamed).
void progressSave(benchmark::State& state) {
    application();
    QTemporaryDir folder;
    FilePresetStore store(folder.path());
    fillProgress(store);
    Progress progress(store);
    run(progress.load());
    std::int64_t step = 0;
    for (auto _ : state) run(progress.setPosition("theory.a", ++step));
    state.SetLabel("5,000 practices: setPosition and its save, on disk");
}
BENCHMARK(progressSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ondrel::app
