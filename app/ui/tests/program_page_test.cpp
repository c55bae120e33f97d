// The program views over a real lessons model on an in-memory store: the page's standings, texts
// and controls by status, its questions answered through their buttons, today's card and the
// shelf on the catalogue home, drawn offscreen on the software scene graph.
#include "app/l10n/strings.hpp"
#include "app/ui/program_page/program_page.hpp"
#include "app/ui/tests/program_page_fixture.hpp"

#include <QPointer>
#include <QQmlComponent>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::awaitTask;
using testing::catalogueOf;
using testing::curriculumNode;
using testing::lessonItem;
using testing::programItem;

// "prog": day 1 "Warm up" (t1, a missing lesson), day 2 without title (w1, a song); "simple": t1
// and w1 on one day; "other": t2.
Catalogue programCatalogue() {
    // The two unavailable steps of "prog" have different causes: "ghost" (0.1) has no item in the
    // catalogue at all, while s1 (1.1) is an item, but a song. The tests need both, since the
    // first can only be named by its id and the second has a title.
    return catalogueOf({lessonItem("t1", LessonKind::theory, "Reading rhythm"),
                        lessonItem("t2", LessonKind::theory, "Counting"),
                        lessonItem("w1", LessonKind::workout, "Strumming"),
                        lessonItem("s1", LessonKind::song, "A song"),
                        programItem("prog", "Four weeks", {{"t1", "ghost"}, {"w1", "s1"}}, {"Warm up", ""}),
                        programItem("simple", "Two steps", {{"t1", "w1"}}),
                        programItem("other", "Another", {{"t2"}})},
                       {curriculumNode("n1", "rhythm", "t1")});
}

// The order of the controls is kept, so comparing with a list checks the order of the buttons as
// well as which ones there are. A control without a key gives an empty string instead of being
// dropped.
QStringList keysOf(const QVariantList& controls) {
    QStringList out;
    for (const QVariant& control : controls) out << control.toMap().value(QStringLiteral("key")).toString();
    return out;
}

// Steps are named "day.step", both counted from zero: "1.0" is the first step of the second day.
// The tests change progress either directly, waiting with awaitTask, or through the page's
// buttons, and then read the result back from the page's model, from the visible items and from
// the stored run.
class ProgramPageTest : public testing::LessonsViewTest {
  protected:
    // The base comes first because it prepares the window. The lessons model must be made before
    // any page is shown, as showPage hands area.lessons to the page.
    void SetUp() override {
        LessonsViewTest::SetUp();
        area.make(programCatalogue());
    }
    Progress& progress() { return area.progress; }
    QQuickItem* showProgram(const char* id) {
        // The id is pasted into QML source between quotes, so it must hold no quote or backslash.
        return showPage(QByteArray("ProgramPage { objectName: \"page\"; lessonId: \"") + id + "\" }");
    }
    // Null before a page is shown, or when the page's "model" is of another type. row() and
    // standing() use the result unchecked, so showProgram must come before them.
    ProgramPageModel* model() const {
        return root ? qobject_cast<ProgramPageModel*>(root->property("model").value<QObject*>()) : nullptr;
    }
    // Reads the model and not the drawn items, so it does not depend on what is visible. A key
    // that no step has gives an empty map, whose texts are empty and whose flags are false; a
    // check for false therefore also holds for a mistyped key.
    QVariantMap row(const char* key) const {
        for (const QVariant& day : model()->days())
            for (const QVariant& step : day.toMap().value(QStringLiteral("steps")).toList())
                if (step.toMap().value(QStringLiteral("key")).toString() == QLatin1String(key)) return step.toMap();
        return {};
    }
    QString standing(const char* key) const { return row(key).value(QStringLiteral("standing")).toString(); }
    // Waits for the question of that title and answers it with its confirming button.
    void confirm(const char* title) {
        // Waiting for the button serves a question opened by a click as well as one that follows
        // an earlier answer; the title then tells which of them is open.
        ASSERT_TRUE(waitFor([&] { return shown("program-confirm"); })) << title;
        EXPECT_EQ(textOf("program-question-title"), QString::fromUtf8(title));
        // Taken before the click, because answering may destroy the dialog. The QPointer then
        // turns null, and either that or a hidden dialog counts as closed. Only after this may a
        // test look for the next question, or it would find the old one.
        QPointer<QObject> asked = dialog();
        click("program-confirm");
        ASSERT_TRUE(waitFor([&] { return !asked || !asked->property("visible").toBool(); })) << title;
    }
    // An empty result means that no run is stored for the program, which is how a program never
    // started differs from one in any of the statuses.
    std::optional<ProgramStatus> status(const char* id) {
        const ProgramRun* run = progress().programs().find(id);
        return run ? std::optional<ProgramStatus>(run->status) : std::nullopt;
    }
};

TEST_F(ProgramPageTest, ANeverStartedProgramOffersOnlyItsStart) {
    ASSERT_TRUE(showProgram("prog"));
    ProgramPageModel* page = model();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status(), QStringLiteral("Not started"));
    EXPECT_EQ(textOf("program-status"), QStringLiteral("Not started"));
    EXPECT_EQ(keysOf(page->controls()), QStringList{QStringLiteral("start")});
    EXPECT_TRUE(shown("program-start"));
    EXPECT_FALSE(shown("program-pause") || shown("program-restart") || shown("program-abandon"));
    EXPECT_EQ(page->progress(), 0.0);
    // Steps that cannot be opened still count in the total: two days of two steps give 4.
    EXPECT_EQ(page->progressLine(), QStringLiteral("0 of 4 steps done · 0 of 2 days finished · 0 min practised"));
    EXPECT_EQ(page->meta(), QStringLiteral("Program · Foundations · 2 days"));
    EXPECT_EQ(standing("0.0"), QStringLiteral("To do"));
    // Both causes of an unavailable step lead to the same standing; only the title tells them
    // apart.
    EXPECT_EQ(standing("0.1"), QStringLiteral("Not available here"));
    EXPECT_EQ(standing("1.1"), QStringLiteral("Not available here"));
    // There is no item to take a title from, so the row puts the id in a sentence.
    EXPECT_EQ(row("0.1").value(QStringLiteral("title")).toString(),
              QStringLiteral("A lesson this app does not have (ghost)"));
    EXPECT_EQ(row("0.1").value(QStringLiteral("icon")).toString(), QStringLiteral("barred"));
    EXPECT_EQ(row("0.0").value(QStringLiteral("icon")).toString(), QStringLiteral("ring"));
    // Every step is listed before the start, but none can be marked, skipped or unmarked, and none
    // is today's.
    for (const char* key : {"0.0", "0.1", "1.0", "1.1"}) {
        EXPECT_TRUE(shown((std::string("step-") + key).c_str())) << key;
        EXPECT_FALSE(shown((std::string("mark-") + key).c_str())) << key;
        EXPECT_FALSE(shown((std::string("skip-") + key).c_str())) << key;
        EXPECT_FALSE(shown((std::string("unmark-") + key).c_str())) << key;
        EXPECT_FALSE(row(key).value(QStringLiteral("today")).toBool()) << key;
    }
    // A day without a title shows its number alone; no day is checked.
    ASSERT_EQ(page->days().size(), 2);
    EXPECT_EQ(page->days()[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Day 1 · Warm up"));
    EXPECT_EQ(page->days()[1].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Day 2"));
    EXPECT_FALSE(shown("program-day-done-0"));
    EXPECT_TRUE(page->history().isEmpty());
}

// A day's heading names its number once, whatever the day's title, and a day passed by skipping
// all its steps is settled without the mark of a day done.
TEST_F(ProgramPageTest, ADaysHeadingNamesItsNumberOnceAndADayOnlySkippedIsNotMarkedDone) {
    const LessonItem* prog = area.lessons->catalogue().item("prog");
    ASSERT_TRUE(prog);
    // Only the copy's titles are changed. The plan is still made from the catalogue's item, so
    // days and steps agree between the two.
    LessonItem titled = *prog;
    titled.days[0].title = "Day 1";
    // Lower case and the spaces around it must not hide that this title is only the day's number.
    titled.days[1].title = " day 2 ";
    const S texts(false);
    // The plan is asked for anew on each call, so the same lambda shows the marks made further
    // down.
    const auto day = [&](std::int64_t d) {
        return programDayOf(texts, area.lessons->plan(*prog), titled, d, std::nullopt);
    };
    EXPECT_EQ(day(0).value(QStringLiteral("label")).toString(), QStringLiteral("Day 1"));
    EXPECT_EQ(day(1).value(QStringLiteral("label")).toString(), QStringLiteral("Day 2"));
    // In French the number reads "Jour 1", which the title "Day 1" does not repeat, so both are
    // shown.
    EXPECT_EQ(programDayOf(S(true), area.lessons->plan(*prog), titled, 0, std::nullopt).value(QStringLiteral("label")).toString(),
              QStringLiteral("Jour 1 · Day 1"));
    EXPECT_EQ(day(0).value(QStringLiteral("mark")).toString(), QString()) << "not started";

    // The marks build up the three cases of a day: one step done and one skipped gives "check",
    // one skipped with one left gives no mark, and all skipped gives "redo".
    awaitTask(progress().startProgram("prog"));
    awaitTask(progress().markStep("prog", "0.0", StepMark::done));
    awaitTask(progress().markStep("prog", "0.1", StepMark::skipped));
    awaitTask(progress().markStep("prog", "1.0", StepMark::skipped));
    EXPECT_EQ(day(0).value(QStringLiteral("mark")).toString(), QStringLiteral("check"));
    EXPECT_EQ(day(1).value(QStringLiteral("mark")).toString(), QString()) << "a step left";
    awaitTask(progress().markStep("prog", "1.1", StepMark::skipped));
    EXPECT_EQ(day(1).value(QStringLiteral("mark")).toString(), QStringLiteral("redo"));
    // The page draws the catalogue's own item, not the retitled copy; the marks are in the shared
    // progress, so the day icons must agree with the values above.
    ASSERT_TRUE(showProgram("prog"));
    EXPECT_TRUE(shown("program-day-done-0"));
    EXPECT_FALSE(shown("program-day-done-1"));
    EXPECT_TRUE(shown("program-day-skipped-1"));
}

TEST_F(ProgramPageTest, StartingAsksAboutUnavailableStepsThenAboutTheOtherProgram) {
    // With "other" under way, starting "prog" has a second thing to ask. Its single step stays
    // unsettled, so it is still active when the question comes.
    awaitTask(progress().startProgram("other"));
    ASSERT_TRUE(showProgram("prog"));
    click("program-start");
    // The text has to be read while the question is open, so the test waits here and leaves the
    // answering to confirm(), which finds the button already shown. The lessons stand in step
    // order, "ghost" by its id and the song by its title.
    ASSERT_TRUE(waitFor([&] { return shown("program-confirm"); }));
    EXPECT_EQ(textOf("program-question-text"),
              QStringLiteral("These steps point at lessons this app cannot open: ghost, A song. They can be "
                             "skipped, and the rest of the program done."));
    EXPECT_EQ(textOf("program-confirm"), QStringLiteral("Skip them and start"));
    // The order is part of the check: confirm() compares the title, so the question about the
    // steps must come first and its yes must lead to the one about the other program.
    confirm("Steps not available here");
    confirm("One program at a time");
    ASSERT_TRUE(waitFor([&] { return standing("1.1") == QLatin1String("Skipped"); }));
    // The second yes pauses the other program; its run is kept and not abandoned.
    EXPECT_EQ(status("other"), ProgramStatus::paused);
    EXPECT_EQ(status("prog"), ProgramStatus::active);
    EXPECT_EQ(standing("0.1"), QStringLiteral("Skipped"));
    EXPECT_EQ(row("0.1").value(QStringLiteral("icon")).toString(), QStringLiteral("redo"));
    // A settled step offers to take its mark back, an unsettled one offers to be marked or
    // skipped.
    EXPECT_TRUE(shown("unmark-0.1"));
    EXPECT_TRUE(shown("mark-0.0"));
    EXPECT_TRUE(shown("skip-0.0"));
    EXPECT_EQ(model()->status(), QStringLiteral("Under way"));
    EXPECT_EQ(keysOf(model()->controls()),
              (QStringList{QStringLiteral("pause"), QStringLiteral("restart"), QStringLiteral("abandon")}));
    // Skipped steps have a count of their own and do not raise the number done. No day is
    // finished, as t1 is left on the first and w1 on the second.
    EXPECT_EQ(model()->progressLine(),
              QStringLiteral("0 of 4 steps done · 2 skipped · 0 of 2 days finished · 0 min practised"));
    // Today's step is the first one, with its amber border on the left edge.
    EXPECT_TRUE(row("0.0").value(QStringLiteral("today")).toBool());
    settle();
    QQuickItem* today = item("step-0.0");
    ASSERT_TRUE(today);
    const QRectF box = rectOf(today);
    const QImage image = grab();
    // The border is 3 wide, so one pixel in from the left edge lies on it and six pixels in lies
    // past it: with the box at 20 the border covers 20 to 22, and the samples are at 21 and 26.
    // The tolerance is 12 per channel instead of the default 40, to tell the amber from the card
    // beside it.
    EXPECT_TRUE(near(image.pixelColor(QPoint(int(box.left()) + 1, int(box.center().y()))), QColor(0xFF, 0xB8, 0x4A), 12));
    EXPECT_FALSE(near(image.pixelColor(QPoint(int(box.left()) + 6, int(box.center().y()))), QColor(0xFF, 0xB8, 0x4A), 12));
    QQuickItem* border = item("step-today-0.0");
    ASSERT_TRUE(border);
    EXPECT_EQ(border->width(), 3);
    // Step 1.0 is still to do as well, but only the first such step is today's.
    EXPECT_FALSE(shown("step-today-1.0"));
}

TEST_F(ProgramPageTest, ADismissedOrDeclinedQuestionChangesNothing) {
    awaitTask(progress().startProgram("other"));
    ASSERT_TRUE(showProgram("prog"));
    click("program-start");
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    // Closes the dialog without pressing any of its buttons, which must count as a no.
    QMetaObject::invokeMethod(dialog(), "close");
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    settle();
    EXPECT_FALSE(shown("program-confirm"));
    // Not even a paused or empty run may be left behind, and the other program must not have been
    // paused.
    EXPECT_EQ(status("prog"), std::nullopt);
    EXPECT_EQ(status("other"), ProgramStatus::active);

    // A yes, then a dismissal of the second question: still nothing.
    click("program-start");
    // The first yes alone must not be stored: until the second question is answered, no run exists
    // and 0.1 is still "Not available here", not "Skipped".
    confirm("Steps not available here");
    // confirm() returned only once the first dialog was gone or hidden, so the dialog found here
    // is the second one.
    ASSERT_TRUE(waitFor([&] { return dialog() != nullptr; }));
    QMetaObject::invokeMethod(dialog(), "close");
    ASSERT_TRUE(waitFor([&] { return dialog() == nullptr; }));
    settle();
    EXPECT_EQ(status("prog"), std::nullopt);
    EXPECT_EQ(status("other"), ProgramStatus::active);
    EXPECT_EQ(standing("0.1"), QStringLiteral("Not available here"));
}

TEST_F(ProgramPageTest, StartOverLogsStartedOnAFinishedProgramAndStartedOverOnAPausedOne) {
    // Finished: both steps marked, the lessons model finishes it.
    awaitTask(progress().startProgram("simple"));
    awaitTask(progress().markStep("simple", "0.0", StepMark::done));
    awaitTask(progress().markStep("simple", "0.1", StepMark::done));
    ASSERT_TRUE(waitFor([&] { return status("simple") == ProgramStatus::finished; }));
    ASSERT_TRUE(showProgram("simple"));
    EXPECT_EQ(keysOf(model()->controls()), QStringList{QStringLiteral("restart")});
    click("program-restart");
    confirm("Start over");
    ASSERT_TRUE(waitFor([&] { return status("simple") == ProgramStatus::active; }));
    settle();
    // Starting a finished program again is a fresh start, so the newest line is "Started", and the
    // marks of the earlier run no longer count.
    ASSERT_FALSE(model()->history().isEmpty());
    EXPECT_TRUE(model()->history()[0].startsWith(QStringLiteral("Started · "))) << model()->history()[0].toStdString();
    EXPECT_EQ(standing("0.0"), QStringLiteral("To do"));
    EXPECT_EQ(standing("0.1"), QStringLiteral("To do"));

    // Paused: "Started over".
    model()->pause();
    // Pausing asks no question, so the status can be awaited directly.
    ASSERT_TRUE(waitFor([&] { return status("simple") == ProgramStatus::paused; }));
    settle();
    EXPECT_EQ(textOf("program-status"), QStringLiteral("Paused"));
    click("program-restart");
    confirm("Start over");
    ASSERT_TRUE(waitFor([&] { return status("simple") == ProgramStatus::active; }));
    settle();
    EXPECT_TRUE(model()->history()[0].startsWith(QStringLiteral("Started over · ")));
    // Newest first: started over, paused, started, finished, started.
    EXPECT_TRUE(model()->history()[1].startsWith(QStringLiteral("Paused · ")));
    EXPECT_TRUE(model()->history().last().startsWith(QStringLiteral("Started · ")));
    // What follows the prefix must be the date alone, with no time behind it.
    const QString date = model()->history()[0].mid(QStringLiteral("Started over · ").size());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(date).hasMatch()) << date.toStdString();
}

TEST_F(ProgramPageTest, MarkingTheLastStepFinishesTheProgram) {
    awaitTask(progress().startProgram("simple"));
    ASSERT_TRUE(showProgram("simple"));
    click("mark-0.0");
    // The mark is stored through the event loop. Once it shows, today's step must have moved on to
    // 0.1, and settle() lets the page catch up before the next click.
    ASSERT_TRUE(waitFor([&] { return standing("0.0") == QLatin1String("Marked done"); }));
    EXPECT_TRUE(row("0.1").value(QStringLiteral("today")).toBool());
    settle();
    click("mark-0.1");
    ASSERT_TRUE(waitFor([&] { return status("simple") == ProgramStatus::finished; }));
    // A wait of its own, since the stored run can be finished a moment before the page shows it.
    ASSERT_TRUE(waitFor([&] { return textOf("program-status") == QLatin1String("Finished"); }));
    EXPECT_EQ(textOf("program-finished"), QStringLiteral("Program finished: every step is done or skipped."));
    EXPECT_EQ(keysOf(model()->controls()), QStringList{QStringLiteral("restart")});
    EXPECT_TRUE(shown("program-restart"));
    EXPECT_FALSE(shown("program-pause"));
    EXPECT_TRUE(shown("program-day-done-0"));
    EXPECT_EQ(model()->progress(), 1.0);
    // Taking a mark back leaves a finished program finished.
    click("unmark-0.1");
    // The step falls back to "To do" because w1 was never practised here. The status is not worked
    // out again from the steps, so the program does not return to being under way.
    ASSERT_TRUE(waitFor([&] { return standing("0.1") == QLatin1String("To do"); }));
    EXPECT_EQ(status("simple"), ProgramStatus::finished);
}

TEST_F(ProgramPageTest, APausedProgramWithEveryStepSettledStaysPausedUntilResumed) {
    awaitTask(progress().startProgram("simple"));
    awaitTask(progress().markStep("simple", "0.0", StepMark::done));
    // Paused with one step left, so that the last step is settled while the program is not
    // running.
    awaitTask(progress().pauseProgram("simple"));
    ASSERT_TRUE(showProgram("simple"));
    // A paused program has no step for today, though 0.1 is still open; it can be skipped all the
    // same.
    EXPECT_FALSE(row("0.1").value(QStringLiteral("today")).toBool());
    click("skip-0.1");
    ASSERT_TRUE(waitFor([&] { return standing("0.1") == QLatin1String("Skipped"); }));
    // Gives the lessons model the time in which it would finish an active program, so that the
    // check for paused means something.
    settle();
    EXPECT_EQ(status("simple"), ProgramStatus::paused);
    EXPECT_EQ(textOf("program-status"), QStringLiteral("Paused"));
    click("program-resume");  // no other program under way: no question
    // Resuming is what lets the program finish: one step done and one skipped leave nothing to do,
    // so it does not stay active.
    ASSERT_TRUE(waitFor([&] { return status("simple") == ProgramStatus::finished; }));
    ASSERT_TRUE(waitFor([&] { return textOf("program-status") == QLatin1String("Finished"); }));
}

TEST_F(ProgramPageTest, AbandonAsksAndKeepsTheHistory) {
    awaitTask(progress().startProgram("simple"));
    ASSERT_TRUE(showProgram("simple"));
    click("program-abandon");
    confirm("Abandon");
    ASSERT_TRUE(waitFor([&] { return status("simple") == ProgramStatus::abandoned; }));
    settle();
    // One line for the start and one for the abandoning: the run is kept, not removed.
    EXPECT_EQ(model()->history().size(), 2);
    EXPECT_TRUE(model()->history()[0].startsWith(QStringLiteral("Abandoned · ")));
    // Unsettled steps of an abandoned program can still be marked.
    EXPECT_TRUE(shown("mark-0.0"));
    EXPECT_EQ(keysOf(model()->controls()), QStringList{QStringLiteral("restart")});
}

TEST_F(ProgramPageTest, TheProgressLineCountsDoneAfterTheStartAndTheMinutes) {
    // A lesson completed before the start does not count.
    area.practised({testing::practiceOf("t1", "2020-01-01T10:00", 600)});
    awaitTask(progress().startProgram("simple"));
    const LessonItem* simple = area.lessons->catalogue().item("simple");
    const S texts(false);
    {
        // A plan holds the state at the time it was made, so this one is kept in its own block and
        // another is made after the changes.
        const ProgramPlan plan = area.lessons->plan(*simple);
        EXPECT_EQ(programProgressLine(texts, plan, 1), QStringLiteral("0 of 2 steps done · 0 of 1 days finished · 0 min practised"));
        EXPECT_EQ(programStepRow(texts, plan, {0, 0}, true).value(QStringLiteral("standing")).toString(),
                  QStringLiteral("To do"));
    }
    Practice now = testing::practiceOf("w1", "2020-01-01T10:00", 150);
    // The fixed date lies before the start, so the time is replaced by the present one to make
    // this practice count.
    now.when = Moment::nowLocal();
    awaitTask(progress().record(now));
    awaitTask(progress().markStep("simple", "0.0", StepMark::skipped));
    const ProgramPlan plan = area.lessons->plan(*simple);
    // w1 is done by practice and t1 is skipped, which together finish the only day. The 150
    // seconds are 2.5 minutes and are shown as 2.
    EXPECT_EQ(programProgressLine(texts, plan, 1), QStringLiteral("1 of 2 steps done · 1 skipped · 1 of 1 days finished · 2 min practised"));
}

TEST_F(ProgramPageTest, ControlsFollowTheStatus) {
    // The controls depend on the status alone, and no status stands for a program never started.
    // Finished and abandoned programs can only be started over.
    EXPECT_EQ(programControls(std::nullopt), QStringList{QStringLiteral("start")});
    EXPECT_EQ(programControls(ProgramStatus::active),
              (QStringList{QStringLiteral("pause"), QStringLiteral("restart"), QStringLiteral("abandon")}));
    EXPECT_EQ(programControls(ProgramStatus::paused),
              (QStringList{QStringLiteral("resume"), QStringLiteral("restart"), QStringLiteral("abandon")}));
    EXPECT_EQ(programControls(ProgramStatus::finished), QStringList{QStringLiteral("restart")});
    EXPECT_EQ(programControls(ProgramStatus::abandoned), QStringList{QStringLiteral("restart")});
    // One minute before midnight the date must still be that of the same day: the time is dropped,
    // not rounded or shifted.
    EXPECT_EQ(programDate(*Moment::parse("2025-03-07T23:59")), QStringLiteral("2025-03-07"));
}

// ---- on the catalogue home ----

class ProgramHomeTest : public ProgramPageTest {
  protected:
    // The window is taller than showPage's default because the home holds the today card above or
    // beside the shelf, and clicks are sent to positions in the window.
    QQuickItem* showSection() {
        return showPage("LessonsPage { objectName: \"section\"; shown: true }", 1000, 1400);
    }
    // 1 means the home alone, 2 a page opened over it. The section must be shown first, as the
    // stack is used unchecked.
    int depth() { return item("lessons-stack")->property("depth").toInt(); }
};

TEST_F(ProgramHomeTest, TheShelfAndTodayCardOpenTheirPagesAndFollowTheProgramUnderWay) {
    ASSERT_TRUE(showSection());
    ASSERT_TRUE(waitFor([&] { return shown("program-prog"); }));
    EXPECT_TRUE(textOf("program-meta-prog").endsWith(QStringLiteral(" · Not started")))
        << textOf("program-meta-prog").toStdString();
    // Without a run the line ends with the status; the count of steps done appears only once the
    // program is started.
    EXPECT_EQ(textOf("program-meta-prog"), QStringLiteral("Foundations · 2 days · Not started"));
    EXPECT_FALSE(shown("program-today"));

    // Started through the progress and not through the page, so the home has to notice the change
    // while it stands open.
    awaitTask(progress().startProgram("simple"));
    ASSERT_TRUE(waitFor([&] { return shown("program-today"); }));
    EXPECT_EQ(textOf("program-meta-simple"), QStringLiteral("Foundations · 1 day · Under way · 0 of 2 steps done"));

    // The today card opens the program through the section; its page stands on the stack.
    click("program-today-open");
    ASSERT_TRUE(waitFor([&] { return depth() == 2; }));
    QQuickItem* top = item("lessons-stack")->property("currentItem").value<QQuickItem*>();
    ASSERT_TRUE(top);
    EXPECT_EQ(top->property("lessonId").toString(), QStringLiteral("simple"));
    // The stack is busy while a page slides in, and a click sent then could miss the moving
    // button, so the test waits for the transition to end as well.
    ASSERT_TRUE(waitFor([&] { return shown("program-pause") && !item("lessons-stack")->property("busy").toBool(); }));
    settle();
    click("program-pause");
    ASSERT_TRUE(waitFor([&] { return status("simple") == ProgramStatus::paused; }));
    QMetaObject::invokeMethod(root.get(), "back");
    ASSERT_TRUE(waitFor([&] { return depth() == 1; }));
    settle();
    // The card belongs to the program under way; a paused one gives it up without the home being
    // opened anew.
    EXPECT_FALSE(shown("program-today"));

    // A shelf card opens its program page.
    ASSERT_TRUE(waitFor([&] { return !item("lessons-stack")->property("busy").toBool(); }));
    click("program-other");
    ASSERT_TRUE(waitFor([&] { return depth() == 2; }));
    top = item("lessons-stack")->property("currentItem").value<QQuickItem*>();
    EXPECT_EQ(top->property("lessonId").toString(), QStringLiteral("other"));
}

TEST_F(ProgramHomeTest, TodaysPaneOpensTheStepsLessonWhenItCanBeOpened) {
    QQmlComponent lessonPage(engine.get());
    // A bare lesson page with only the two properties that the section is expected to fill in. It
    // keeps the test to which lesson is opened, apart from what a real lesson page does.
    lessonPage.setData("import QtQuick\nItem { property QtObject lessons; property string lessonId }",
                       QUrl(QStringLiteral("qrc:/test/Lesson.qml")));
    ASSERT_TRUE(lessonPage.isReady());
    awaitTask(progress().startProgram("simple"));
    ASSERT_TRUE(showSection());
    // Set once the section exists and before the click, since the pane can open a lesson only when
    // it has a page to open it in.
    root->setProperty("lessonPage", QVariant::fromValue(&lessonPage));
    ASSERT_TRUE(waitFor([&] { return shown("program-today"); }));
    QQuickItem* pane = item("program-today");
    // Aims near the pane's top left corner, at the pane itself and not at its program-today-open
    // button, which would open the program instead of the lesson.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, (rectOf(pane).topLeft() + QPointF(30, 20)).toPoint());
    ASSERT_TRUE(waitFor([&] { return depth() == 2; }));
    QQuickItem* top = item("lessons-stack")->property("currentItem").value<QQuickItem*>();
    // The id is that of the lesson in step 0.0, not "simple", the program it belongs to.
    EXPECT_EQ(top->property("lessonId").toString(), QStringLiteral("t1"));
}

}  // namespace
}  // namespace ondrel::app
