// The workout run page on the simulated engine and virtual time: the status line of each phase,
// the listening, the loop chosen by taps, the full-screen mode, and the practice recorded once per
// visit with the resume position and best tempos handed over on closing.
#include "app/ui/tests/workout_fixture.hpp"
#include "app/ui/workout_run_page/workout_run_page.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace ondrel::app::testing {
namespace {

// Takes a workout run page from opening to closing on virtual time and compares its status texts,
// loop, listening and the practice it leaves behind. open() puts a page over the models,
// runUntil() steps the clock until the run reaches a state, and settle() lets queued saves reach
// the progress store. Commands given with act() may take effect as time goes on, so the tests
// usually run to the new phase before reading it. A second fixture adds a player by feeding tuner
// readings into the engine's line. The page works on the models' lessons and so is destroyed
// before them.
const char* const oneFastBar = R"({"tempo":120,"bars":["6.0 6.0 6.0 6.0"]})";
// The fret in each bar equals the bar's index from zero, which keeps the bars apart. Six bars
// leave room for a loop that touches neither the first nor the last.
const char* const sixBars =
    R"({"tempo":120,"bars":["6.0 6.0 6.0 6.0","6.1 6.1 6.1 6.1","6.2 6.2 6.2 6.2","6.3 6.3 6.3 6.3","6.4 6.4 6.4 6.4","6.5 6.5 6.5 6.5"]})";

class RunPageTest : public OnMockEngine {
  protected:
    void SetUp() override {
        OnMockEngine::SetUp();
        models = std::make_unique<WorkoutModels>(*rig);
    }
    // The event loop turns between the two resets, so that work the page left queued runs while
    // the models still exist.
    void TearDown() override {
        page.reset();
        WorkoutModels::settle();
        models.reset();
    }

    WorkoutRunPage& open(LessonItem lesson, std::optional<RunPosition> resume = std::nullopt, RigController* on = nullptr,
                         WorkoutModels* with = nullptr) {
        RunRequest request;
        // A test with an engine of its own passes its models here; otherwise the page uses the
        // fixture's.
        request.lessons = with ? &with->lessons : &models->lessons;
        request.lesson = std::move(lesson);
        request.resume = resume;
        page = std::make_unique<WorkoutRunPage>();
        // Records each request to the system bars, true for hiding and false for showing. It is
        // set before open(), so a request made while opening would be recorded too.
        page->systemBars = [this](bool hide) { bars.push_back(hide); };
        // The connection lives as long as the page that sends the signal, and the fixture outlives
        // the page. The signal is just counted: nothing destroys the page on closing, so tests can
        // go on asking it.
        QObject::connect(page.get(), &WorkoutRunPage::closeWanted, [this] { ++closes; });
        page->open(std::move(request));
        (void)on;
        return *page;
    }
    // The limit is in milliseconds of virtual time, so the default is one minute of the run.
    // Queued Qt work runs at each 16th step, hence what depends on it can show up to 16 ms late.
    // The condition is asked before each step, so one that already holds moves no time.
    bool runUntil(const std::function<bool()>& done, int limit = 60000) {
        for (int i = 0; i < limit && !done(); ++i) {
            clock.advance(Millis{1});
            if (i % 16 == 0) QCoreApplication::processEvents();
        }
        return done();
    }
    // Turns the event loop without moving the clock, for saves that need no time to pass.
    template <class T>
    void wait(QCoro::Task<T> task) {
        for (int i = 0; i < 200 && !task.isReady(); ++i) QCoreApplication::processEvents();
        ASSERT_TRUE(task.isReady());
    }
    // The event loop turns eleven times in all, five in each settle() and one between them, which
    // leaves room for saves that queue further work.
    void closeAndSettle() {
        page->close();
        WorkoutModels::settle();
        QCoreApplication::processEvents();
        WorkoutModels::settle();
    }

    std::unique_ptr<WorkoutModels> models;
    std::unique_ptr<WorkoutRunPage> page;
    std::vector<bool> bars;
    // Counts over all pages opened in a test; a test that opens several sets it back itself.
    int closes = 0;
};

TEST_F(RunPageTest, theStatusLineFollowsThePhases) {
    Exercise first = exerciseOf(oneFastBar, {120}, 8, 3);
    first.unit = "8";
    Exercise second = exerciseOf(oneFastBar, {120}, 2);
    WorkoutRunPage& shown = open(workoutOf({first, second}));
    // No time has passed since opening, so the run has not reached its count-in.
    EXPECT_EQ(shown.status(), "Getting ready…");
    ASSERT_TRUE(runUntil([&] { return shown.phaseName() == "countIn"; }));
    EXPECT_EQ(shown.status(), "Count in…");
    ASSERT_TRUE(runUntil([&] { return shown.phaseName() == "playing"; }));
    // The exercise is at 120 in quarters and its unit is the eighth, so the page shows 240. The
    // second exercise has no such unit and reads plain 120 further down.
    EXPECT_EQ(shown.status(), "Time 1 of 8 · 240 bpm (♪)");
    EXPECT_EQ(shown.exerciseOf(), "Exercise 1 of 2");
    EXPECT_EQ(shown.barLine(), "Bar 1 of 1");
    EXPECT_EQ(shown.playStatus(), "Bar 1 of 1 · 240 bpm (♪)");
    // Waits for the text itself, as the seconds left are part of it and go down while the rest
    // lasts.
    ASSERT_TRUE(runUntil([&] { return shown.status() == "Rest · 3 s"; }));
    EXPECT_EQ(shown.controls().size(), 2);
    EXPECT_EQ(shown.controls().at(0).toMap().value("key").toString(), "run-skip-rest");
    shown.act("skip");
    ASSERT_TRUE(runUntil([&] { return shown.phaseName() == "playing"; }));
    EXPECT_EQ(shown.status(), "Time 1 of 2 · 120 bpm");
    shown.act("pause");
    ASSERT_TRUE(runUntil([&] { return shown.phaseName() == "paused"; }));
    EXPECT_EQ(shown.status(), "Paused.");
    QStringList keys;
    for (const QVariant& c : shown.controls()) keys << c.toMap().value("key").toString();
    // The text ends in a comma because a fifth control is there whose key is empty.
    EXPECT_EQ(keys.join(','), "run-restart,run-back,run-pause,run-forward,");
    // Given while paused: a run must be able to stop without going on first.
    shown.act("stop");
    ASSERT_TRUE(runUntil([&] { return shown.done(); }));
    EXPECT_EQ(shown.status(), "Stopped.");
    EXPECT_TRUE(shown.controls().isEmpty());
    EXPECT_EQ(shown.barLine(), "");
}

TEST_F(RunPageTest, listeningNeedsTheTunerAndStartsAfreshWhenTurnedOnAgain) {
    WorkoutRunPage& shown = open(workoutOf({exerciseOf(oneFastBar)}));
    EXPECT_TRUE(shown.canListen());
    EXPECT_TRUE(shown.listening()) << "listening is on from the start";
    EXPECT_EQ(shown.listenTip(), "Listen to the notes played");
    EXPECT_EQ(shown.heardLine(), "Listening: each bar is judged note by note, pitch and time, single notes only.");
    shown.toggleListening();
    EXPECT_FALSE(shown.listening());
    EXPECT_EQ(shown.heardLine(), "");
    shown.toggleListening();
    EXPECT_TRUE(shown.listening());
    page.reset();

    VirtualClock time;
    MockEngine plain{time, demoSeeds()};
    // The engine itself is unchanged; the welcome is altered on its way, so the controller
    // believes there is no tuner.
    Capable noTuner{plain, [](Json& c) { c["tuner"] = false; }};
    RigController other{noTuner, time};
    time.advance(Millis{10});
    ASSERT_TRUE(other.capabilities());
    WorkoutModels elsewhere{other};
    WorkoutRunPage& deaf = open(workoutOf({exerciseOf(oneFastBar)}), std::nullopt, &other, &elsewhere);
    EXPECT_FALSE(deaf.canListen());
    EXPECT_FALSE(deaf.listening());
    EXPECT_EQ(deaf.listenTip(), "The engine cannot tell the pitch played: nothing is listened to.");
    // The switch has no effect without a tuner: listening must not come on where nothing can be
    // heard.
    deaf.toggleListening();
    EXPECT_FALSE(deaf.listening());
    EXPECT_EQ(deaf.heardLine(), "");
    // The page belongs to the fixture and would outlive the engine, controller and models declared
    // in this test, so it has to go before they do.
    page.reset();
}

TEST_F(RunPageTest, tapsChooseTheLoop) {
    WorkoutRunPage& shown = open(workoutOf({exerciseOf(sixBars)}));
    ASSERT_TRUE(runUntil([&] { return shown.phaseName() == "playing"; }));
    const Tab& tab = shown.run()->exercises()[0].tab;
    // Taps a beat and a half into the bar, clear of the lines on either side, as each bar is four
    // beats long.
    auto tapBar = [&](std::int64_t index) { shown.tapped(tab.barStart(index) + 1.5); };
    EXPECT_EQ(shown.loopText(), "Tap a bar to loop it.");
    EXPECT_EQ(shown.loopKind(), "hint");

    // The first tap only picks one end. Bars are counted from zero here and from one in the text,
    // so index 2 is bar 3, and the band covers just that bar for now.
    tapBar(2);
    EXPECT_EQ(shown.loopKind(), "choosing");
    EXPECT_EQ(shown.loopText(), "From bar 3: tap the last bar of the loop.");
    ASSERT_TRUE(shown.loopBand());
    EXPECT_EQ(*shown.loopBand(), (std::pair{tab.barStart(2), tab.barStart(3)}));
    tapBar(2);
    // The run takes the loop over as time goes on, so it cannot be read straight after the tap.
    ASSERT_TRUE(runUntil([&] { return shown.run()->loop().has_value(); }));
    EXPECT_EQ(shown.loopText(), "Loop: bar 3");

    tapBar(4);
    // The second tap lies before the first, and the two ends are put in order: 1 to 4, shown as
    // bars 2–5. The band ends where index 5 starts, so that the last bar is covered whole.
    tapBar(1);
    ASSERT_TRUE(runUntil([&] { return shown.run()->loop() == std::pair<std::int64_t, std::int64_t>{1, 4}; }));
    EXPECT_EQ(shown.loopText(), "Loop: bars 2–5");
    EXPECT_EQ(*shown.loopBand(), (std::pair{tab.barStart(1), tab.barStart(5)}));
    shown.deleteLoopChip();
    EXPECT_FALSE(shown.run()->loop());

    // One end is chosen and the choice is then dropped, which must leave nothing behind.
    tapBar(3);
    shown.deleteLoopChip();
    EXPECT_EQ(shown.loopKind(), "hint");
    // Gives a loop that was still on its way 200 ms to appear; without this the check would pass
    // too early.
    for (int i = 0; i < 200; ++i) clock.advance(Millis{1});
    EXPECT_FALSE(shown.run()->loop()) << "deleting the choosing chip makes no loop";

    // Full screen: taps do nothing, leaving shows the bars again.
    shown.setFullScreen(true);
    tapBar(0);
    EXPECT_EQ(shown.loopKind(), "hint");
    shown.setFullScreen(false);
    EXPECT_EQ(bars, (std::vector<bool>{true, false}));
}

TEST_F(RunPageTest, stopRecordsAtOnceAndClosingKeepsThePosition) {
    // The run begins at the second exercise, third time, and not at the start.
    WorkoutRunPage& shown = open(workoutOf({exerciseOf(oneFastBar, {60}, 4), exerciseOf(oneFastBar, {60}, 6)}), RunPosition{1, 2});
    ASSERT_TRUE(runUntil([&] { return shown.phaseName() == "playing"; }));
    // A little above the five seconds the log is checked for below.
    ASSERT_TRUE(runUntil([&] { return shown.run()->practised() > 5.5; }));
    EXPECT_EQ(shown.run()->exercise(), 1);
    EXPECT_EQ(shown.run()->rep(), 2);
    // Left on through the stop, so that closing is what has to bring the system bars back.
    shown.setFullScreen(true);
    shown.act("stop");
    ASSERT_TRUE(runUntil([&] { return shown.done(); }));
    EXPECT_TRUE(shown.recorded());
    WorkoutModels::settle();
    ASSERT_EQ(models->progress.log().size(), 1u);
    EXPECT_FALSE(models->progress.log()[0].finished);
    EXPECT_GE(models->progress.log()[0].seconds, 5);
    EXPECT_EQ(shown.status(), "Stopped.");
    EXPECT_FALSE(shown.checking());

    closeAndSettle();
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(models->progress.log().size(), 1u) << "never two practices";
    ASSERT_TRUE(models->progress.runs().find("w1"));
    // A run stopped before its end leaves the place it had reached, ready to be resumed.
    EXPECT_EQ(*models->progress.runs().find("w1"), (RunPosition{1, 2}));
    EXPECT_EQ(bars, (std::vector<bool>{true, false})) << "the bars come back on closing";
    // The visit is over: a second close and a late answer must add no practice.
    page->close();
    page->answer(true);
    WorkoutModels::settle();
    EXPECT_EQ(models->progress.log().size(), 1u);
}

TEST_F(RunPageTest, aFinishedRunWithACheckRecordsOnlyAtAnAnswer) {
    for (bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        // Each turn starts with an empty log and no saved position, so the counts of one do not
        // leak into the other. The page of the turn before is already gone.
        models = std::make_unique<WorkoutModels>(*rig);
        LessonItem lesson = workoutOf({exerciseOf(oneFastBar, {120}, 3)});
        // A lesson with a check asks the player whether it went well, and the run's end alone
        // records nothing.
        lesson.check = "You play it without looking.";
        WorkoutRunPage& shown = open(lesson);
        shown.setListening(false);  // unheard, the run's end alone decides
        ASSERT_TRUE(runUntil([&] { return shown.done(); }, 120000));
        EXPECT_TRUE(shown.run()->finished());
        EXPECT_TRUE(shown.checking());
        EXPECT_EQ(shown.status(), "Well done.");
        WorkoutModels::settle();
        EXPECT_TRUE(models->progress.log().empty());
        EXPECT_FALSE(shown.recorded());
        // The answer does two things: it records the practice, with yes or no as its finished
        // mark, and it asks for the page to be closed.
        shown.answer(yes);
        WorkoutModels::settle();
        QCoreApplication::processEvents();
        WorkoutModels::settle();
        EXPECT_EQ(closes, 1);
        ASSERT_EQ(models->progress.log().size(), 1u);
        EXPECT_EQ(models->progress.log()[0].finished, yes);
        EXPECT_FALSE(models->progress.runs().find("w1")) << "a finished run leaves no position";
        page.reset();
        closes = 0;
    }
}

TEST_F(RunPageTest, aFinishedRunWithoutACheckRecordsAtOnceAsFinished) {
    WorkoutRunPage& shown = open(workoutOf({exerciseOf(oneFastBar, {120}, 3)}));
    shown.setListening(false);  // unheard, the run's end alone decides
    ASSERT_TRUE(runUntil([&] { return shown.done(); }, 120000));
    EXPECT_FALSE(shown.checking());
    WorkoutModels::settle();
    ASSERT_EQ(models->progress.log().size(), 1u);
    // Without a check to answer, an unheard run that reached its end counts as finished.
    EXPECT_TRUE(models->progress.log()[0].finished);
    closeAndSettle();
    EXPECT_EQ(models->progress.log().size(), 1u);
    EXPECT_FALSE(models->progress.runs().find("w1"));
}

TEST_F(RunPageTest, closingEarlyRemovesThePositionAndKeepsNoShortPractice) {
    // A position from an earlier visit, which this run is opened without. Closing has to remove
    // it, or the lesson would still offer to resume there.
    wait(models->progress.setRun("w1", RunPosition{0, 1}));
    WorkoutRunPage& shown = open(workoutOf({exerciseOf(oneFastBar, {120}, 8)}));
    ASSERT_TRUE(runUntil([&] { return shown.phaseName() == "playing"; }));
    // Under four seconds of practice leaves no entry in the log, while the stop test above gets
    // one with more than five.
    EXPECT_LT(shown.run()->practised(), 4);
    closeAndSettle();
    EXPECT_TRUE(models->progress.log().empty());
    EXPECT_FALSE(models->progress.runs().find("w1"));
    // True although the log is empty: it says that this visit has been dealt with, not that an
    // entry was kept.
    EXPECT_TRUE(shown.recorded());
}

// A guitar into the tuner: a reading every 33 ms of the run's time, at the open E string while
// `playing` holds, and silence otherwise.
class PlayedRunPageTest : public RunPageTest {
  protected:
    // Runs the clock until `until` holds, at most 200 seconds of virtual time, and asks `playing`
    // at each reading whether the string sounds. `each` is called after the event loop has turned,
    // so it sees the page with the readings so far worked in.
    void play(const std::function<bool()>& until, const std::function<bool()>& playing,
              const std::function<void()>& each = {}) {
        // The simulated engine's own guitar goes quiet: its tuner readings (open strings in turn)
        // would be heard as played. The line goes to the engine straight, as no request of the app.
        engine.send(R"({"id":900000,"type":"watch","meters":true,"tuner":false,"mute":false,"voice":false,"midi":false})");
        for (int i = 0; i < 200000 && !until(); ++i) {
            clock.advance(Millis{1});
            if (i % 33 == 0) {
                // The loud part of each half second lasts 40 ms, longer than the 33 ms between
                // readings, so no strike falls between two of them. In the second half second, for
                // example, the reading at 528 is 28 ms in and loud.
                const bool sounding = playing();
                // A fresh string strike every half second, so the notes have onsets.
                const double level = sounding ? (i % 500 < 40 ? 0.4 : 0.05) : 0.0;
                Json tuner{{"type", "tuner"}, {"level", level}};
                // The pitch is left out in silence; a reading without it has no note to judge.
                if (sounding) tuner["hertz"] = 82.41;
                // Handed to the listeners as if the engine had sent it, with no engine involved.
                emit line.incoming(tuner.dump());
            }
            if (i % 16 == 0) {
                QCoreApplication::processEvents();
                // An empty std::function throws when called, and the argument may be left out.
                if (each) each();
            }
        }
        ASSERT_TRUE(until());
    }
};

TEST_F(PlayedRunPageTest, OnlyTheRoundsPlayedCountAndTheCountInJudgesNothing) {
    // Two exercises of four reps; the tempo climbs from 60 to 70 after two reps.
    const Exercise exercise = exerciseOf(oneFastBar, {60, 100, 10, 2}, 4);
    // The tempo rises by 10 after each two times, so the four times are played at 60, 60, 70 and
    // 70 and the top of 100 is never reached.
    WorkoutRunPage& shown = open(workoutOf({exercise, exercise}));
    ASSERT_TRUE(shown.listening());
    RunListening* listening = shown.runListening();
    bool judgedEarly = false;
    // The E string sounds through the count-in and the first two reps, and then no more.
    play([&] { return shown.done(); },
         [&] { return shown.run()->exercise() == 0 && shown.run()->rep() < 2; },
         [&] {
             // Before the fourth beat of the first time round, the first bar cannot have been
             // played through, so a bar judged by then could only come from the count-in.
             const WorkoutRun& run = *shown.run();
             if (run.exercise() == 0 && run.rep() == 0 && run.cursor() < 3 && !listening->heard().bars().empty())
                 judgedEarly = true;
         });
    EXPECT_FALSE(judgedEarly) << "no bar is judged before the first one was played";
    // Finished means that the run reached its end; passed means that its rounds were heard played.
    // This run is the first without being the second.
    EXPECT_TRUE(shown.run()->finished()) << "the run went to its end";
    EXPECT_FALSE(shown.passed());
    // The run ran out by itself: well done, and the rounds' line tells, exercise by exercise and
    // each with its tempo, which rounds were played.
    EXPECT_EQ(shown.status(), "Well done.");
    EXPECT_EQ(shown.heardLine().toStdString(),
              "Exercise 1 — rounds passed: 1, 2 at 60 bpm · rounds not passed: 3, 4 at 70 bpm.\n"
              "Exercise 2 — rounds not passed: 1, 2 at 60 bpm; 3, 4 at 70 bpm.");
    // Keyed by exercise and time, both from zero: 0, 1 here is round 2 of exercise 1 in the text
    // above.
    const auto& rounds = listening->rounds();
    ASSERT_TRUE(rounds.contains({0, 0}) && rounds.contains({0, 1}));
    EXPECT_TRUE(rounds.at({0, 0}).passed());
    EXPECT_TRUE(rounds.at({0, 1}).passed());
    // A silent round may be missing altogether or be there as not passed; either will do.
    EXPECT_FALSE(rounds.contains({0, 2}) && rounds.at({0, 2}).passed());
    const Progress::BestTempos best = shown.bestTempos();
    ASSERT_NE(best.find(0), nullptr);
    EXPECT_DOUBLE_EQ(*best.find(0), 60) << "70 was never played";
    EXPECT_EQ(best.find(1), nullptr) << "the second exercise was not played";
    WorkoutModels::settle();
    ASSERT_EQ(models->progress.log().size(), 1u);
    // While the page listens, the practice is logged as finished by what was heard, not by the
    // run's reaching its end.
    EXPECT_FALSE(models->progress.log()[0].finished) << "not completed, so no place in the Hall of Fame";
    // The best tempos are handed over on closing, so they are looked up in the progress after
    // this.
    closeAndSettle();
    const auto* kept = models->progress.best().find("w1");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->find(1), nullptr);
    ASSERT_NE(kept->find(0), nullptr);
    EXPECT_DOUBLE_EQ(*kept->find(0), 60);
}

TEST_F(PlayedRunPageTest, EveryRoundPlayedIsWellDoneAndRestartClearsTheMarks) {
    WorkoutRunPage& shown = open(workoutOf({exerciseOf(oneFastBar, {120}, 2)}));
    RunListening* listening = shown.runListening();
    play([&] { return !listening->heard().bars().empty(); }, [] { return true; });
    shown.act("restart");
    // Read with no time in between: the marks go with the command itself, before the run has
    // started over.
    EXPECT_TRUE(listening->heard().bars().empty()) << "the marks go with a restart";
    EXPECT_TRUE(listening->rounds().empty());
    play([&] { return shown.done(); }, [] { return true; });
    EXPECT_TRUE(shown.passed());
    EXPECT_EQ(shown.status(), "Well done.");
    WorkoutModels::settle();
    // The part before the restart belongs to the same visit, so there is one entry and not two.
    ASSERT_EQ(models->progress.log().size(), 1u);
    EXPECT_TRUE(models->progress.log()[0].finished);
}

TEST_F(RunPageTest, theTabAreaDrawsByItsHeight) {
    WorkoutRunPage& shown = open(workoutOf({exerciseOf(oneFastBar)}));
    // Both limits belong to the upper side: the tablature appears at 110 and not at 109, and the
    // staff, with notation on, at 220 and not at 219.
    EXPECT_FALSE(WorkoutRunPage::showsTab(109));
    EXPECT_TRUE(WorkoutRunPage::showsTab(110));
    EXPECT_TRUE(shown.notation());
    EXPECT_FALSE(shown.showsStaff(219));
    EXPECT_TRUE(shown.showsStaff(220));
}

}  // namespace
}  // namespace ondrel::app::testing
