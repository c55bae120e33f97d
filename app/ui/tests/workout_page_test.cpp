// The workout body on the simulated engine and virtual time: the exercise cards, the start and
// resume row, the session settings and the backing block, and the preview without a guitar.
#include "app/engine/wav.hpp"
#include "app/ui/tests/workout_fixture.hpp"
#include "app/ui/workout_page/workout_page.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ondrel::app::testing {
namespace {

// Sets lessons on a workout body and compares the texts, lists and start requests it gives back.
// The fixture builds the lessons models on the rig controller, bodyOf() puts a body over them, and
// what start() asks for lands in `started` instead of opening a run. Loads and saves are
// asynchronous, so a test turns the event loop with wait() or settle() before it reads what they
// change. Where an engine must lack a capability, the test builds a second stack of clock, engine,
// controller and models beside the fixture's. The number helpers are tested at the end without a
// body.
const char* const oneBar = R"({"tempo":100,"bars":["6.0 6.0 6.0 6.0"]})";

class WorkoutBodyTest : public OnMockEngine {
  protected:
    // The models are built on the rig controller, so the base has its turn before `*rig` is
    // dereferenced.
    void SetUp() override {
        OnMockEngine::SetUp();
        models = std::make_unique<WorkoutModels>(*rig);
    }
    // The body was handed a plain pointer to the lessons inside the models, so it has to go first.
    void TearDown() override {
        body.reset();
        models.reset();
    }

    // Replaces the body of an earlier call, so a reference that call returned is dead afterwards.
    // The models, their progress and the requests in `started` carry over from one body to the
    // next.
    WorkoutBody& bodyOf(LessonItem item) {
        body = std::make_unique<WorkoutBody>();
        body->setLessons(&models->lessons);
        body->setItem(std::move(item));
        body->onStart = [this](RunRequest request) { started.push_back(std::move(request)); };
        return *body;
    }
    // Asks for the cards anew at each call, so a setting changed between two calls shows in the
    // second. A key the card lacks reads as an empty text.
    QVariantMap card(int index) const { return body->cards().at(index).toMap(); }
    template <class T>
    void wait(QCoro::Task<T> task) {
        // Steps the virtual clock together with the event loop, since a task may be waiting on
        // either. A task gets at most 200 turns, which is 200 ms of virtual time.
        for (int i = 0; i < 200 && !task.isReady(); ++i) {
            clock.advance(Millis{1});
            QCoreApplication::processEvents();
        }
        // A failed ASSERT returns from this helper alone; the calling test goes on with its next
        // line.
        ASSERT_TRUE(task.isReady());
    }
    // A picker that hands over a file of that name and those bytes.
    static WorkoutBody::Picker picking(std::string name, std::vector<std::uint8_t> bytes) {
        // The captures are copies because the function's parameters are gone when the picker is
        // called. The coroutine reads them through the closure, not from its own frame, so the
        // closure must live until it ends; with no co_await inside, that is within the call
        // itself.
        return [name, bytes]() -> QCoro::Task<std::optional<PickedSound>> {
            co_return PickedSound{name, bytes};
        };
    }

    // Declared before the body, so that even without TearDown the body would be destroyed first.
    std::unique_ptr<WorkoutModels> models;
    std::unique_ptr<WorkoutBody> body;
    std::vector<RunRequest> started;
};

TEST_F(WorkoutBodyTest, theCardsReadTheTempoInTheUnitTheBestTheBarsAndTheRest) {
    // Tempos are kept in quarter notes and shown in the exercise's unit: with unit 8, 120 and 160
    // read as 240 and 320.
    Exercise ramp = exerciseOf(oneBar, {120, 160}, 8, 5);
    ramp.unit = "8";
    ramp.title = "Ramp";
    // Bar ranges count from zero and include both ends, so 1 to 3 reads "Bars 2–4" and 0 to 0
    // reads "Bar 1". The tab here has a single bar; the text comes from the range alone.
    ramp.bars = std::pair<std::int64_t, std::int64_t>{1, 3};
    Exercise level = exerciseOf(oneBar, {120, 120}, 8, 5);
    level.unit = "8";
    level.title = "Level";
    level.bars = std::pair<std::int64_t, std::int64_t>{0, 0};
    WorkoutBody& shown = bodyOf(workoutOf({ramp, level}));
    // Best tempos go by the exercise's index from zero, so this one belongs to the second card. It
    // too is kept in quarters: 150 reads as 300.
    wait(models->progress.reached("w1", Progress::BestTempos{{1, 150.0}}));

    EXPECT_EQ(card(0).value("tempo").toString(), "240 to 320 bpm · 8 times (♪)");
    EXPECT_EQ(card(1).value("tempo").toString(), "240 bpm · 8 times (♪)");
    EXPECT_EQ(card(0).value("bars").toString(), "Bars 2–4, round");
    EXPECT_EQ(card(1).value("bars").toString(), "Bar 1, round");
    EXPECT_EQ(card(0).value("rest").toString(), "Then 5 s of rest");
    EXPECT_EQ(card(1).value("rest").toString(), "") << "the last exercise never shows its rest";
    EXPECT_EQ(card(0).value("best").toString(), "");
    EXPECT_EQ(card(1).value("best").toString(), "Best: 300 bpm (♪)");
    // The key of the best goes by the card's index, that of the listen button by the exercise's
    // title.
    EXPECT_EQ(card(1).value("bestKey").toString(), "best-1");
    EXPECT_EQ(card(0).value("listenKey").toString(), "listen-Ramp");
    EXPECT_EQ(card(0).value("tabHeight").toInt(), 260);
    // The card gets lower without the staff above the tablature: 150 in place of 260.
    wait(models->lessons.setNotation(false));
    EXPECT_EQ(card(1).value("tabHeight").toInt(), 150);
    EXPECT_TRUE(shown.lessonLine().startsWith("Foundations · ")) << shown.lessonLine().toStdString();
    EXPECT_TRUE(shown.lessonLine().endsWith(" min")) << "no author, no third part";
}

TEST_F(WorkoutBodyTest, aSavedPositionResumesAndStartOverOpensWithoutOne) {
    WorkoutBody& shown = bodyOf(workoutOf({exerciseOf(oneBar), exerciseOf(oneBar), exerciseOf(oneBar)}));
    // Both numbers count from zero, so position 1, 0 is announced as exercise 2, time 1.
    wait(models->progress.setRun("w1", RunPosition{1, 0}));
    ASSERT_TRUE(shown.resumable());
    EXPECT_EQ(shown.resumeText(), "Resume: exercise 2 of 3, time 1");

    shown.start();
    // The argument asks to start over: the saved position still exists, but the request goes out
    // without it.
    shown.start(true);
    ASSERT_EQ(started.size(), 2u);
    ASSERT_TRUE(started[0].resume);
    EXPECT_EQ(*started[0].resume, (RunPosition{1, 0}));
    EXPECT_FALSE(started[1].resume);
    EXPECT_EQ(started[1].lesson.id, "w1");
    EXPECT_EQ(started[1].clock, RunClock::click);
    EXPECT_FALSE(started[1].backing);
    // Remembering the lesson as the last one opened is queued work, so the event loop has to turn
    // before it can be read.
    WorkoutModels::settle();
    EXPECT_EQ(models->lessons.lastItem(), std::optional<std::string>("w1"));
}

TEST_F(WorkoutBodyTest, aWorkoutWithoutExercisesCannotStartAndIgnoresItsSavedPosition) {
    WorkoutBody& shown = bodyOf(workoutOf({}));
    // The position is saved under the lesson's own id, yet with no exercises there is nothing it
    // could point to.
    wait(models->progress.setRun("w1", RunPosition{1, 0}));
    EXPECT_TRUE(shown.cards().isEmpty());
    EXPECT_FALSE(shown.resumable());
    EXPECT_FALSE(shown.canStart());
    shown.start();
    EXPECT_TRUE(started.empty());
}

TEST_F(WorkoutBodyTest, withoutAGuitarThePreviewSaysSoAndSendsNothing) {
    WorkoutBody& shown = bodyOf(workoutOf({exerciseOf(oneBar)}));
    const std::size_t before = sentCount();
    // The simulated engine has no guitar, so the task ends by itself with a problem to show and no
    // preview begun.
    wait(shown.preview(0));
    EXPECT_EQ(shown.problem(), "Guitar playback is unavailable in this engine.");
    EXPECT_FALSE(shown.previewing());
    shown.stopPreview();
    for (const std::string& type : typesSince(before)) EXPECT_NE(type.find("guitar"), 0u) << type;
}

TEST_F(WorkoutBodyTest, theSessionSettingsReadTheirValues) {
    WorkoutBody& shown = bodyOf(workoutOf({exerciseOf(oneBar)}));
    shown.setScale(0.25);
    EXPECT_EQ(shown.speedText(), "Speed 25%");
    shown.setScale(0.62);
    // 0.62 is 12.4 steps of 0.05; the nearest whole step is 12, which gives 0.6.
    EXPECT_DOUBLE_EQ(shown.scale(), 0.6) << "the speed stops at multiples of 0.05";
    // Values outside the range are taken to its end and not refused: 0.1 becomes 0.25 here, and a
    // drop of 1.0 becomes 0.9 below.
    shown.setScale(0.1);
    EXPECT_DOUBLE_EQ(shown.scale(), 0.25);
    shown.setDrop(0.9);
    EXPECT_EQ(shown.dropText(), "Clicks left out 90%");
    shown.setDrop(1.0);
    EXPECT_DOUBLE_EQ(shown.drop(), 0.9);
    // The latency is in seconds and shown in milliseconds; it may be negative, as the next case
    // shows.
    wait(models->lessons.setLatency(0.12));
    EXPECT_EQ(shown.cursorDelayText(), "Cursor delay 120 ms");
    wait(models->lessons.setLatency(-0.05));
    EXPECT_EQ(shown.cursorDelayText(), "Cursor delay -50 ms");
    EXPECT_EQ(shown.throughRigLine(), "Dry synthetic guitar, without effects.");
    shown.setThroughRig(true);
    EXPECT_EQ(shown.throughRigLine(), "Mixed with your guitar before the effects.");
}

TEST_F(WorkoutBodyTest, theBackingClockIsOfferedOnlyWithTheLessonsTrackAndTheCapability) {
    // Joins the values in list order, so the comparisons below check the order of the choices as
    // well as which ones are there.
    auto values = [](const QVariantList& clocks) {
        QStringList out;
        for (const QVariant& clock : clocks) out << clock.toMap().value("value").toString();
        return out.join(',');
    };
    LessonItem own = workoutOf({exerciseOf(oneBar)});
    // The lesson has no media entry for this track, so nothing can be loaded. The clock is offered
    // on the lesson's backing block and the engine's capability, not on a sound that is ready.
    own.backing = LessonBacking{"track", "Groove", 0.5, 100};
    EXPECT_EQ(values(bodyOf(workoutOf({exerciseOf(oneBar)})).clocks()), "click,free");
    EXPECT_EQ(values(bodyOf(own).clocks()), "click,free,backing");

    // An engine without backing tracks.
    VirtualClock time;
    // Each object from here on refers to one declared before it, and the body comes last, so they
    // are destroyed in a workable order when the test ends.
    MockEngine plain{time, demoSeeds()};
    Capable noBacking{plain, [](Json& c) { c["backing"] = false; }};
    RigController other{noBacking, time};
    // The welcome with the changed capabilities arrives in virtual time, so this separate clock
    // has to move before the controller knows them.
    time.advance(Millis{10});
    ASSERT_TRUE(other.capabilities());
    WorkoutModels elsewhere{other};
    WorkoutBody there;
    there.setLessons(&elsewhere.lessons);
    there.setItem(own);
    EXPECT_EQ(values(there.clocks()), "click,free");
}

TEST_F(WorkoutBodyTest, aPickedTrackShowsItsLengthAndItsNumbersTakeOnlyFiniteValues) {
    Exercise first = exerciseOf(R"({"tempo":92.5,"bars":["6.0 6.0 6.0 6.0"]})");
    WorkoutBody& shown = bodyOf(workoutOf({first}));
    // The backing clock can be chosen before there is a track; it is the start that is held back,
    // with the reason shown.
    shown.setClock(RunClock::backing);
    shown.start();
    EXPECT_TRUE(started.empty());
    EXPECT_EQ(shown.backingProblem(), "Choose the track first.");

    struct Case {
        double seconds;
        const char* line;
    };
    // Lengths are rounded to whole seconds before they are split into minutes: 125.4 becomes 125,
    // or 2:05, and 59.6 becomes 60, which must read 1:00 and not 0:60. The second track is the one
    // that stays for the rest of the test.
    for (const Case& c : {Case{125.4, "Riff · 2:05"}, Case{59.6, "Riff · 1:00"}}) {
        shown.picker = picking("Riff", silentTrack(c.seconds));
        wait(shown.pickBacking());
        EXPECT_EQ(shown.backingLine(), c.line);
    }
    EXPECT_EQ(shown.backingProblem(), "");
    ASSERT_TRUE(shown.backing());
    // A picked file brings no numbers of its own, so it begins at 0 with the tempo of the tab.
    EXPECT_DOUBLE_EQ(shown.backing()->start(), 0);
    EXPECT_DOUBLE_EQ(shown.backing()->tempo(), 92.5) << "the first exercise's tab tempo";
    EXPECT_EQ(shown.backingPickText(), "Another file");

    shown.editBackingTempo("92,5");
    // The tempo was 92.5 already, so the first edit proves nothing. Moving to 120 and back shows
    // that the comma is read as a decimal point.
    shown.editBackingTempo("120");
    EXPECT_DOUBLE_EQ(shown.backing()->tempo(), 120);
    shown.editBackingTempo("92,5");
    EXPECT_DOUBLE_EQ(shown.backing()->tempo(), 92.5);
    shown.editBackingStart("1.25");
    EXPECT_DOUBLE_EQ(shown.backing()->start(), 1.25);
    // A tempo must be above zero, while a start may be zero, which is why "0" is in this list and
    // not in the next. 1e999 is beyond the range of a double and is turned away like the
    // infinities.
    for (const char* ignored : {"0", "-3", "abc", "inf", "1e999", "nan", ""}) shown.editBackingTempo(ignored);
    for (const char* ignored : {"-1", "abc", "inf", "-inf", "1e999", "nan"}) shown.editBackingStart(ignored);
    EXPECT_DOUBLE_EQ(shown.backing()->tempo(), 92.5);
    EXPECT_DOUBLE_EQ(shown.backing()->start(), 1.25);
    shown.editBackingStart("0");
    EXPECT_DOUBLE_EQ(shown.backing()->start(), 0);

    // A file that is no WAV leaves the track in place.
    shown.picker = picking("notes", {'n', 'o', 't', 'e'});
    wait(shown.pickBacking());
    EXPECT_EQ(shown.backingProblem(), "That file is not a WAV file.");
    EXPECT_EQ(shown.backingLine(), "Riff · 1:00");

    // The refused file's message is still showing, but the earlier track stands, so the start goes
    // through.
    shown.start();
    ASSERT_EQ(started.size(), 1u);
    ASSERT_TRUE(started[0].backing);
    EXPECT_EQ(started[0].backing->name(), "Riff");
    EXPECT_EQ(started[0].clock, RunClock::backing);
}

TEST_F(WorkoutBodyTest, theLessonsTrackLoadsUnlessAFileWasPickedMeanwhile) {
    const std::vector<std::uint8_t> groove = silentTrack(3);
    LessonItem own = workoutOf({exerciseOf(oneBar)});
    own.media = {{"track", LessonMedium{shaText(groove), std::nullopt}}};
    own.backing = LessonBacking{"track", "Groove", 0.5, 100};
    // Media are kept under the hash of their bytes, the same text the lesson's media entry
    // carries.
    models->media.kept[shaText(groove)] = groove;

    {
        WorkoutBody& shown = bodyOf(own);
        shown.shown();
        WorkoutModels::settle();
        ASSERT_TRUE(shown.backing());
        EXPECT_EQ(shown.backingLine(), "Groove · 0:03");
        EXPECT_DOUBLE_EQ(shown.backing()->start(), 0.5);
        EXPECT_EQ(shown.backingStartText(), "0.5");
        EXPECT_EQ(shown.backingTempoText(), "100");
        EXPECT_EQ(shown.clock(), RunClock::click) << "loading the track leaves the clock";
    }
    {
        // Makes the lesson's own track hang in its read, so that the picked file is in place
        // before that read can finish.
        models->media.hold();
        WorkoutBody& shown = bodyOf(own);
        shown.shown();
        shown.picker = picking("Mine.wav", silentTrack(2));
        wait(shown.pickBacking());
        // The read of the lesson's track ends after the pick. Its late result has to be dropped,
        // or it would replace the player's file.
        models->media.release();
        WorkoutModels::settle();
        ASSERT_TRUE(shown.backing());
        EXPECT_EQ(shown.backing()->name(), "Mine.wav");
    }
    {
        // The lesson still names the track, but the read now finds nothing under its hash.
        models->media.kept.clear();
        WorkoutBody& shown = bodyOf(own);
        shown.shown();
        WorkoutModels::settle();
        EXPECT_FALSE(shown.backing());
        // These lessons have no account server to download it from.
        EXPECT_EQ(shown.backingProblem(),
                  "This sound is not downloaded, and this build of the app has no server to download it from.");
    }
}

TEST(WorkoutNumbers, typedNumbersAndPlainNumbers) {
    // A comma or a point may separate the decimals and blanks around the number are ignored. What
    // cannot be read, or is not finite, gives no value, not zero.
    EXPECT_EQ(typedNumber("92,5"), std::optional<double>(92.5));
    EXPECT_EQ(typedNumber(" 7 "), std::optional<double>(7));
    for (const char* bad : {"inf", "1e999", "nan", "-inf", "x", ""}) EXPECT_FALSE(typedNumber(bad)) << bad;
    // Whole numbers are written without decimals, others with no more digits than they need.
    EXPECT_EQ(plainNumber(120.0), "120");
    EXPECT_EQ(plainNumber(92.5), "92.5");
    EXPECT_EQ(plainNumber(0.1), "0.1");
    EXPECT_EQ(minutesSeconds(125.4), "2:05");
    EXPECT_EQ(minutesSeconds(59.6), "1:00");
}

}  // namespace
}  // namespace ondrel::app::testing
