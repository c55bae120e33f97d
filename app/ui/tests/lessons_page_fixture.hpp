#pragma once
// A lessons model for the lessons section's tests: a real Lessons on a real Progress over an
// in-memory store, the rig controller on a fake transport, the kept stores in memory, and a
// catalogue made in code. Small builders make lessons and curriculum nodes.
#include "app/engine/clock.hpp"
#include "app/lessons/catalogue.hpp"
#include "app/lessons/lessons.hpp"
#include "app/lessons/progress.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/voice/tests/await_task.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app::testing {

inline LessonItem lessonItem(std::string id, LessonKind kind, std::string title, Level level = Level::foundations) {
    LessonItem item;
    item.id = std::move(id);
    item.kind = kind;
    item.title = std::move(title);
    item.level = level;
    item.durationMinutes = 10;
    if (kind == LessonKind::program) item.days.resize(1);
    return item;
}

// An exercise of one bar.
inline Exercise exerciseOf() {
    return Exercise::fromJson(Json{{"title", "Exercise"},
                                   {"tab", {{"bars", Json::array({"6.0 6.0 6.0 6.0"})}}},
                                   {"tempo", {{"from", 60}, {"to", 100}, {"step", 5}}}});
}

inline CurriculumNode curriculumNode(std::string id, std::string subject, std::optional<std::string> lesson,
                                     std::vector<std::string> prerequisites = {}, Level level = Level::foundations) {
    CurriculumNode node;
    node.id = id;
    node.title = "Node " + id;
    node.subject = std::move(subject);
    node.level = level;
    node.lesson = std::move(lesson);
    node.prerequisites = std::move(prerequisites);
    return node;
}

inline Catalogue catalogueOf(std::vector<LessonItem> items, std::vector<CurriculumNode> nodes = {},
                             std::vector<std::string> problems = {}) {
    Catalogue out;
    out.items = std::move(items);
    out.curriculum = Curriculum::build(std::move(nodes));
    out.problems = std::move(problems);
    return out;
}

// A finished (or not) practice of a lesson at a local time "YYYY-MM-DDTHH:MM".
inline Practice practiceOf(std::string lesson, const char* when, std::int64_t seconds, bool finished = true) {
    Practice practice;
    practice.lesson = std::move(lesson);
    practice.when = *Moment::parse(when);
    practice.seconds = seconds;
    practice.finished = finished;
    return practice;
}

struct LessonsHarness {
    FakeTransport transport;
    VirtualClock clock;
    RigController rig{transport, clock};
    MemoryPresetStore store;
    GearList library;
    PresetBook book{rig, false, library, store};
    Progress progress{store};
    std::unique_ptr<KeptCatalogue> keptCatalogue = openKeptCatalogue(std::nullopt);
    std::unique_ptr<KeptMedia> keptMedia = openKeptMedia(std::nullopt);
    std::unique_ptr<Lessons> lessons;

    Lessons& make(Catalogue catalogue, Server* server = nullptr) {
        lessons = std::make_unique<Lessons>(std::move(catalogue), rig, "en", *keptCatalogue, *keptMedia, library,
                                            book, progress, server);
        return *lessons;
    }
    void practised(std::vector<Practice> practices, InsertionMap<std::string, Moment> theoryDone = {}) {
        awaitTask(progress.merge({}, std::move(practices), std::move(theoryDone)));
    }
};

}  // namespace ondrel::app::testing
