// The workout body's and the tab preview's guitar previews against the real engine host in a
// silent session: the tempo sent, the keys on the wire, the stops, and the tabs the plan refuses.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/tab_preview/tab_preview.hpp"
#include "app/ui/tests/workout_fixture.hpp"
#include "app/ui/workout_page/workout_page.hpp"
#include "test_build.hpp"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace ondrel::app::testing {
namespace {

// Plays previews from WorkoutBody and TabPreview against the engine host program and reads, from
// the lines recorded on the way, which guitar commands went out. The fixture stacks transport,
// recording, rig controller and models, each built on the one before and taken down in reverse. A
// test notes how many lines were sent, acts, waits for the tasks, and looks at the guitar commands
// sent since. Time is real here, so the tests wait for conditions and step no clock.
const char* const sixStrings = R"({"tempo":60,"bars":["6.0 5.2 4.2 3.1"]})";
// The tuning lists seven strings, one more than can be played; the test of the refused tab rests
// on that.
const char* const sevenStrings =
    R"({"tuning":["B1","E2","A2","D3","G3","B3","E4"],"tempo":60,"bars":["7.0 6.2 5.2 4.1"]})";

class PreviewOnHost : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        // The skip returns from SetUp before anything is built. TearDown still runs, and resetting
        // its empty pointers does nothing.
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        ensureQtApp();
        // waitFor runs an event loop until the host has started, so the Qt application has to
        // exist by now.
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
        // Sits between controller and transport from the start, so `sent` holds what the
        // controller sends, in order.
        line = std::make_unique<Recording>(*transport);
        rig = std::make_unique<RigController>(*line, clock);
        // The capabilities come from the host some time after the controller is made. A preview
        // asked for before then would not know that there is a guitar.
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
        ASSERT_TRUE(rig->capabilities()->guitar);
        models = std::make_unique<WorkoutModels>(*rig);
    }
    // Takes the stack down from the top: the models use the controller, the controller the
    // recording, and the recording the transport.
    void TearDown() override {
        models.reset();
        rig.reset();
        line.reset();
        transport.reset();
    }

    // The guitar commands sent from `from` on.
    std::vector<Json> guitarSince(std::size_t from) const {
        // Other commands share the same list, so they are filtered out here and do not disturb the
        // counts. The result is a copy that does not grow when more lines are sent.
        std::vector<Json> out;
        for (std::size_t i = from; i < line->sent.size(); ++i) {
            Json json = Json::parse(line->sent[i]);
            const std::string type = json["type"].get<std::string>();
            if (type == "play_guitar" || type == "stop_guitar") out.push_back(json);
        }
        return out;
    }
    // Takes the task by reference and leaves it with the test, so that two previews can be under
    // way before either is waited for.
    template <class T>
    bool finish(QCoro::Task<T>& task) {
        return waitUntil([&] { return task.isReady(); });
    }

    // Declared first because the controller keeps using it, so it has to outlive the controller.
    QtClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<Recording> line;
    std::unique_ptr<RigController> rig;
    std::unique_ptr<WorkoutModels> models;
};

TEST_F(PreviewOnHost, theWorkoutPreviewSendsTheScaledTempoWithinItsRange) {
    struct Case {
        double from;
        double scale;
        std::int64_t bpm;
    };
    // The tempo sent is the exercise's tempo times the scale, kept within 20 and 400: 60 × 0.25 is
    // 15 and goes out as 20, 450 goes out as 400, and 100 × 0.5 is 50 as it stands.
    for (const Case& c : {Case{60, 0.25, 20}, Case{450, 1.0, 400}, Case{100, 0.5, 50}}) {
        SCOPED_TRACE(c.from);
        WorkoutBody body;
        body.setLessons(&models->lessons);
        body.setItem(workoutOf({exerciseOf(sixStrings, {c.from})}));
        body.setScale(c.scale);
        const std::size_t before = line->sent.size();
        QCoro::Task<> playing = body.preview(0);
        ASSERT_TRUE(finish(playing));
        EXPECT_EQ(body.problem(), "");
        EXPECT_TRUE(body.previewing());
        const std::vector<Json> sent = guitarSince(before);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]["bpm"], c.bpm);
        // Comparing the whole set of keys also catches a field too many, which checks of single
        // fields would let through.
        std::set<std::string> keys;
        for (const auto& [key, value] : sent[0].items()) keys.insert(key);
        EXPECT_EQ(keys, (std::set<std::string>{"id", "type", "bpm", "notes", "through_rig"}));
        EXPECT_EQ(sent[0]["through_rig"], false);
        EXPECT_EQ(sent[0]["notes"].size(), 4u);
    }
}

TEST_F(PreviewOnHost, oneStopEndsAnyNumberOfListensAndAStopFirstSendsNothing) {
    WorkoutBody body;
    body.setLessons(&models->lessons);
    body.setItem(workoutOf({exerciseOf(sixStrings), exerciseOf(sixStrings)}));
    body.setThroughRig(true);
    std::size_t before = line->sent.size();
    // Nothing is playing yet, so no command may go out.
    body.stopPreview();
    EXPECT_TRUE(guitarSince(before).empty());
    QCoro::Task<> first = body.preview(0);
    // Started before the first is waited for, so the two listens overlap.
    QCoro::Task<> second = body.preview(1);
    ASSERT_TRUE(finish(first));
    ASSERT_TRUE(finish(second));
    EXPECT_EQ(body.cards().at(1).toMap().value("listenTip").toString(), "Stop listening");
    body.stopPreview();
    body.stopPreview();
    // Two plays and one stop make three. Were the second stop to send a line together with the
    // first, the count would go past three and this wait would fail.
    ASSERT_TRUE(waitUntil([&] { return guitarSince(before).size() == 3; }));
    const std::vector<Json> sent = guitarSince(before);
    EXPECT_EQ(sent[0]["type"], "play_guitar");
    EXPECT_EQ(sent[0]["through_rig"], true);
    EXPECT_EQ(sent[1]["type"], "play_guitar");
    EXPECT_EQ(sent[2]["type"], "stop_guitar");
    EXPECT_EQ(body.cards().at(1).toMap().value("listenTip").toString(), "Listen to tablature");
    // Shows that the host accepted the commands; a refused one would be waiting here.
    EXPECT_FALSE(rig->takeRefusal());

    // A body that goes while it previews stops the guitar.
    {
        WorkoutBody going;
        going.setLessons(&models->lessons);
        going.setItem(workoutOf({exerciseOf(sixStrings)}));
        QCoro::Task<> playing = going.preview(0);
        ASSERT_TRUE(finish(playing));
        // Counted after the play went out and before the scope ends, so the one command awaited
        // below is the stop sent as the body is destroyed.
        before = line->sent.size();
    }
    ASSERT_TRUE(waitUntil([&] { return guitarSince(before).size() == 1; }));
    EXPECT_EQ(guitarSince(before)[0]["type"], "stop_guitar");
}

TEST_F(PreviewOnHost, aTabThePlanRefusesIsNamedAndNothingIsSent) {
    WorkoutBody body;
    body.setLessons(&models->lessons);
    body.setItem(workoutOf({exerciseOf(sevenStrings)}));
    TabPreview preview;
    preview.setLessons(&models->lessons);
    preview.setTab(tabOf(sevenStrings));
    const std::size_t before = line->sent.size();
    QCoro::Task<> refused = body.preview(0);
    // Both tasks still finish: a tab that cannot be planned ends the preview with a problem and
    // does not leave it waiting.
    QCoro::Task<> alsoRefused = preview.play();
    ASSERT_TRUE(finish(refused));
    ASSERT_TRUE(finish(alsoRefused));
    // The body puts its own words before the plan's reason; the tab preview shows the reason
    // alone.
    EXPECT_EQ(body.problem(), "This tablature cannot yet be played: Only six-string guitar tablatures can be played.");
    EXPECT_EQ(preview.problem(), "Only six-string guitar tablatures can be played.");
    EXPECT_FALSE(body.previewing());
    EXPECT_FALSE(preview.playing());
    // A refused preview never began, so stopping it must send nothing either.
    preview.stop();
    EXPECT_TRUE(guitarSince(before).empty());
}

TEST_F(PreviewOnHost, theTabPreviewPlaysTheTabsOwnTempoDryAndStopsOnce) {
    TabPreview preview;
    preview.setLessons(&models->lessons);
    preview.setTab(tabOf(R"({"tempo":92.5,"bars":["6.0 5.2 4.2 3.1"]})"));
    std::size_t before = line->sent.size();
    preview.stop();
    EXPECT_TRUE(guitarSince(before).empty()) << "Stop first sends nothing";
    QCoro::Task<> first = preview.play();
    QCoro::Task<> second = preview.play();
    ASSERT_TRUE(finish(first));
    ASSERT_TRUE(finish(second));
    EXPECT_TRUE(preview.playing());
    preview.stop();
    preview.stop();
    ASSERT_TRUE(waitUntil([&] { return guitarSince(before).size() == 3; }));
    const std::vector<Json> sent = guitarSince(before);
    EXPECT_EQ(sent[0]["type"], "play_guitar");
    // The command carries whole beats per minute: the tab's 92.5 is rounded to 93.
    EXPECT_EQ(sent[0]["bpm"], 93);
    EXPECT_EQ(sent[0]["through_rig"], false);
    EXPECT_EQ(sent[1]["type"], "play_guitar");
    EXPECT_EQ(sent[2]["type"], "stop_guitar");
    EXPECT_EQ(preview.problem(), "");
}


// The workout's preview plays only the bars its exercise names. (The silent host plays no sound, so
// a preview's end with its sound is left to the whole-app lessons test.)
TEST_F(PreviewOnHost, aPreviewPlaysTheBarsItsExerciseNames) {
    Exercise last = exerciseOf(R"({"tempo":240,"bars":["6.0 6.0 6.0 6.0","5.0 5.2 4.0 4.2"]})", {240});
    // Counted from zero with both ends included, so this is the second bar alone: four of the
    // tab's eight notes.
    last.bars = std::pair<std::int64_t, std::int64_t>{1, 1};
    WorkoutBody body;
    body.setLessons(&models->lessons);
    body.setItem(workoutOf({last}));
    std::size_t before = line->sent.size();
    QCoro::Task<> playing = body.preview(0);
    ASSERT_TRUE(finish(playing));
    EXPECT_TRUE(body.previewing());
    std::vector<Json> sent = guitarSince(before);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0]["notes"].size(), 4u);
    // The fifth string played open is A2, note 45 in MIDI numbers; the first bar would have begun
    // with the low E, 40.
    EXPECT_EQ(sent[0]["notes"][0]["pitch"], 45) << "the open A string of the second bar comes first";
    // Starts are counted from the first bar played. In the whole tab this note would come after
    // the four beats of the bar before it.
    EXPECT_EQ(sent[0]["notes"][0]["start"], 0);
    EXPECT_EQ(body.cards().at(0).toMap().value("listenTip").toString(), "Stop listening");
    body.stopPressed();
    EXPECT_FALSE(body.previewing());

    TabPreview preview;
    preview.setLessons(&models->lessons);
    preview.setTab(tabOf(R"({"tempo":240,"bars":["6.0 5.2 4.2 3.1"]})"));
    // Counted anew, so that the workout's own play command above is left out.
    before = line->sent.size();
    QCoro::Task<> listening = preview.play();
    ASSERT_TRUE(finish(listening));
    EXPECT_TRUE(preview.playing());
    preview.stop();
    ASSERT_TRUE(waitUntil([&] { return guitarSince(before).size() == 2; }));
    sent = guitarSince(before);
    EXPECT_EQ(sent[0]["type"], "play_guitar");
    EXPECT_EQ(sent[1]["type"], "stop_guitar");
}

}  // namespace
}  // namespace ondrel::app::testing
