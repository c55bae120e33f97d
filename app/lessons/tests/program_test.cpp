/*
 * Tests a program, a lesson made of days of steps, as it runs on top of the practice record.
 * Progress holds the runs, marks and events and saves them to the store, while ProgramPlan
 * combines the lesson, the catalogue and Progress into standings, the step to do today, counts and
 * time spent. A plan is built once and asked again after later changes, so its answers must follow
 * Progress and not a copy made at the start. Time comes from the fixture's now, which a test moves
 * before the call that is to carry the new time.
 */
#include "app/lessons/catalogue.hpp"
#include "app/lessons/program_plan.hpp"
#include "app/lessons/progress.hpp"
#include "app/rig/tests/store_fixture.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::finish;

Moment momentAt(const char* text) { return Moment::parse(text).value(); }

LessonItem lessonItem(std::string id, LessonKind kind) {
    LessonItem item;
    item.id = std::move(id);
    item.kind = kind;
    return item;
}

// Day 0: theory t, workout w; day 1: song s, missing m, and t again.
LessonItem program() {
    // Steps are addressed by day and place, both from zero, so s is "1.0", m is "1.1" and the
    // second t is "1.2".
    LessonItem p = lessonItem("p", LessonKind::program);
    p.days = {ProgramDay{"One", {ProgramStep{"t", ""}, ProgramStep{"w", ""}}},
              ProgramDay{"Two", {ProgramStep{"s", ""}, ProgramStep{"m", ""}, ProgramStep{"t", ""}}}};
    return p;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing::ensureQtApp();
        // No item is given for m, which makes its step unavailable. The program must stay last,
        // because theProgram() takes the back of the list.
        catalogue.items = {lessonItem("t", LessonKind::theory), lessonItem("w", LessonKind::workout), lessonItem("s", LessonKind::song),
                           program()};
    }

    // Dereferences the record without a check, so call it only after something has been saved.
    Json stored() { return *finish(store.readData("progress")); }
    const LessonItem& theProgram() const { return catalogue.items.back(); }

    MemoryPresetStore store;
    Moment now = momentAt("2026-03-10T10:00:00Z");
    // The clock reads now at each call, so assigning now moves the time of later operations. It
    // and the store are declared first because progress refers to both.
    Progress progress{store, [this] { return now; }};
    Catalogue catalogue;
};

TEST_F(ProgramTest, StartingAProgramPausesTheActiveOneAtTheSameTime) {
    finish(progress.startProgram("A"));
    now = momentAt("2026-03-11T10:00:00Z");
    // Made after the first start, so it counts the second one alone: two runs change, but
    // listeners hear of it once.
    QSignalSpy changed(&progress, &Progress::changed);
    finish(progress.startProgram("B"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(progress.programs().find("A")->status, ProgramStatus::paused);
    EXPECT_EQ(progress.activeProgram(), "B");
    const Json record = stored();  // one save holds both events
    // The pause of A comes before the start of B, and both carry the same time.
    EXPECT_EQ(record["program_log"],
              (Json{{{"program", "A"}, {"action", "started"}, {"when", "2026-03-10T10:00:00.000Z"}},
                    {{"program", "A"}, {"action", "paused"}, {"when", "2026-03-11T10:00:00.000Z"}},
                    {{"program", "B"}, {"action", "started"}, {"when", "2026-03-11T10:00:00.000Z"}}}));
    EXPECT_EQ(record["programs"]["B"], (Json{{"status", "active"}, {"started", "2026-03-11T10:00:00.000Z"}, {"marks", Json::object()}}));

    // Resuming A pauses B; pausing a paused run logs nothing.
    finish(progress.resumeProgram("A"));
    EXPECT_EQ(progress.programs().find("B")->status, ProgramStatus::paused);
    EXPECT_EQ(progress.activeProgram(), "A");
    finish(progress.pauseProgram("B"));
    finish(progress.pauseProgram("nowhere"));
    // Three events from above plus two from the resume (A resumed, B paused). Pausing the paused B
    // and the unknown program adds none.
    EXPECT_EQ(progress.programLog().size(), 5u);
    finish(progress.finishProgram("A"));
    // B is only paused here, and a paused run can be abandoned too.
    finish(progress.abandonProgram("B"));
    EXPECT_FALSE(progress.activeProgram());
    EXPECT_EQ(progress.programLog().back().action, ProgramAction::abandoned);

    // What was saved loads back the same.
    Progress again(store);
    finish(again.load());
    EXPECT_EQ(again.toRecord(), progress.toRecord());
}

TEST_F(ProgramTest, RestartEmptiesTheMarksAndKeepsBothRunsInTheHistory) {
    finish(progress.startProgram("p"));
    finish(progress.markStep("p", "0.1", StepMark::skipped));
    const ProgramPlan plan(theProgram(), catalogue, progress);
    EXPECT_EQ(plan.standing({0, 1}), StepStanding::skipped);
    now = momentAt("2026-03-12T10:00:00Z");
    // Starting a program whose run is still active restarts it: the marks go, and the log gets
    // restarted instead of started.
    finish(progress.startProgram("p"));
    EXPECT_TRUE(progress.programs().find("p")->marks.empty());
    EXPECT_EQ(plan.standing({0, 1}), StepStanding::todo);
    const std::vector<ProgramEvent> history = plan.history();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].action, ProgramAction::started);
    EXPECT_EQ(history[1].action, ProgramAction::restarted);
    // After a finish, starting again is a new start.
    finish(progress.finishProgram("p"));
    finish(progress.startProgram("p"));
    EXPECT_EQ(progress.programLog().back().action, ProgramAction::started);
}

TEST_F(ProgramTest, StandingsTodayAndCounts) {
    const ProgramPlan plan(theProgram(), catalogue, progress);
    EXPECT_FALSE(plan.run());
    EXPECT_EQ(plan.standing({0, 0}), StepStanding::todo);
    EXPECT_EQ(plan.standing({1, 0}), StepStanding::unavailable);  // a song
    EXPECT_EQ(plan.standing({1, 1}), StepStanding::unavailable);  // not in the catalogue
    EXPECT_EQ(plan.unavailable(), (std::vector<StepRef>{{1, 0}, {1, 1}}));

    // A lesson finished before the run started stays to do; after it, it is done.
    finish(progress.finishTheory("t"));  // 10 March
    // The practice is at 09:00 on 10 March and the run starts on 11 March, so neither lesson
    // counts for this run.
    finish(progress.record(Practice{"w", momentAt("2026-03-10T09:00:00Z"), 60, true, std::nullopt}));
    now = momentAt("2026-03-11T10:00:00Z");
    finish(progress.startProgram("p"));
    EXPECT_EQ(plan.standing({0, 0}), StepStanding::todo);
    EXPECT_EQ(plan.standing({0, 1}), StepStanding::todo);
    EXPECT_EQ(plan.today(), (StepRef{0, 0}));
    finish(progress.record(Practice{"w", momentAt("2026-03-11T11:00:00Z"), 60, true, std::nullopt}));
    // A practice carries its own time, but finishTheory takes the clock's, so the clock must pass
    // the start of the run first.
    now = momentAt("2026-03-11T12:00:00Z");
    finish(progress.finishTheory("t"));
    EXPECT_EQ(plan.standing({0, 0}), StepStanding::done);
    // Lesson t stands in both days, so finishing it once settles both of its steps.
    EXPECT_EQ(plan.standing({1, 2}), StepStanding::done);
    EXPECT_TRUE(plan.dayFinished(0));
    // The unavailable song holds day two until it is marked.
    EXPECT_EQ(plan.today(), (StepRef{1, 0}));
    // The key "1.0" names the same step as StepRef{1, 0}. A done mark shows as marked, so it can
    // be told from a lesson really finished.
    finish(progress.markStep("p", "1.0", StepMark::done));
    EXPECT_EQ(plan.standing({1, 0}), StepStanding::marked);
    EXPECT_EQ(plan.today(), (StepRef{1, 1}));
    finish(progress.markStep("p", "1.1", StepMark::skipped));
    EXPECT_TRUE(plan.finished());
    EXPECT_EQ(plan.daysFinished(), 2);
    const ProgramPlan::Count count = plan.count();
    // Three steps are done through their lessons and {1, 0} by its mark, which makes four; {1, 1}
    // is the skipped one.
    EXPECT_EQ(count.done, 4);
    EXPECT_EQ(count.skipped, 1);
    EXPECT_EQ(count.all, 5);

    // A mark wins over everything; removing one that is not there still notifies and saves.
    finish(progress.markStep("p", "0.0", StepMark::skipped));
    EXPECT_EQ(plan.standing({0, 0}), StepStanding::skipped);
    QSignalSpy changed(&progress, &Progress::changed);
    const Json before = stored();
    now = momentAt("2026-03-13T10:00:00Z");
    finish(progress.markStep("p", "1.2", std::nullopt));
    EXPECT_EQ(changed.count(), 1);
    // The clock has moved on, yet the record is the same, so removing a mark leaves no time
    // behind.
    EXPECT_EQ(stored(), before);
    finish(progress.markStep("nowhere", "0.0", StepMark::done));
    // Still the one signal from before: marking a step of a program that has no run does nothing.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(ProgramTest, SpentCountsEachPracticeOnceSinceTheStart) {
    finish(progress.record(Practice{"t", momentAt("2026-03-09T10:00:00Z"), 100, true, std::nullopt}));
    finish(progress.startProgram("p"));
    finish(progress.record(Practice{"t", momentAt("2026-03-10T10:00:00Z"), 30, false, std::nullopt}));  // at the start
    finish(progress.record(Practice{"w", momentAt("2026-03-10T11:00:00Z"), 40, false, std::nullopt}));
    finish(progress.record(Practice{"x", momentAt("2026-03-10T11:00:00Z"), 50, false, std::nullopt}));
    const ProgramPlan plan(theProgram(), catalogue, progress);
    // The 100 seconds lie before the start and x is not in the program, so 30 + 40 = 70. The
    // practice at the very moment of the start counts.
    EXPECT_EQ(plan.spent(), std::chrono::seconds(70));  // t stands in two steps, counted once
    const LessonItem other = lessonItem("q", LessonKind::program);
    const ProgramPlan notStarted(other, catalogue, progress);
    EXPECT_EQ(notStarted.spent(), std::chrono::seconds(0));
}

TEST_F(ProgramTest, AProgramWithoutDaysIsFinishedFromTheStart) {
    const LessonItem empty = lessonItem("e", LessonKind::program);
    const ProgramPlan plan(empty, catalogue, progress);
    EXPECT_FALSE(plan.today());
    // No step is open, so the plan is finished although no run was started.
    EXPECT_TRUE(plan.finished());
    EXPECT_TRUE(plan.steps().empty());
    // The key is made from the two numbers alone; this plan has no such day or step.
    EXPECT_EQ(ProgramPlan::key({3, 2}), "3.2");
}

}  // namespace
}  // namespace ondrel::app
