// The looper view's rules without a window: each track from the meters, its ring and status line,
// which small buttons act, and the requests of the buttons and sliders.
#include "app/l10n/strings.hpp"
#include "app/ui/looper_view/looper_view.hpp"
#include "app/ui/tests/gear_fixture.hpp"

#include <QImage>
#include <QPainter>

namespace ondrel::app::testing {
namespace {

// The controls alternate between level and feedback. Counting tracks from 0, track t has its level
// at control 2t and its feedback at 2t + 1, although the labels count from 1.
Json looperJson(std::int64_t id = 5, bool bypassed = false) {
    return pedalJson({.id = id, .name = "", .format = "looper",
                      .controls = {"Level 1", "Feedback 1", "Level 2", "Feedback 2", "Level 3", "Feedback 3", "Level 4",
                                   "Feedback 4"},
                      .bypassed = bypassed});
}

// One entry of the meters' loop list, with the state as the word used in the message; tracks are
// counted from 0.
Json loopJson(std::int64_t block, std::int64_t track, const char* state, double seconds, double position) {
    return {{"block", block}, {"track", track}, {"state", state}, {"seconds", seconds}, {"position", position}};
}

TEST(LooperTrack, RingAndStatusByState) {
    const S en(false);
    // A recording has no final length to measure against, so the ring follows the seconds: 9.5 is
    // one turn of 8 and 1.5 more, and 1.5 / 8 is 3 / 16. The position plays no part.
    const TrackLook recording = trackLook({.state = LoopState::recording, .seconds = 9.5, .position = 0}, en);
    EXPECT_DOUBLE_EQ(recording.progress, 3.0 / 16);
    EXPECT_EQ(recording.status, "RECORDING · 9.5 s");
    // With a known length the ring shows the position within the loop: 1 of 4 seconds is a
    // quarter.
    const TrackLook playing = trackLook({.state = LoopState::playing, .seconds = 4, .position = 1}, en);
    EXPECT_DOUBLE_EQ(playing.progress, 0.25);
    EXPECT_EQ(playing.firstText, "Stop");
    const TrackLook stopped = trackLook({.state = LoopState::stopped, .seconds = 4, .position = 0}, en);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(stopped.firstText, "Play");
    // All three running states offer "Stop", so the button's text depends on whether the track
    // runs, not only on whether it plays.
    for (const LoopState state : {LoopState::recording, LoopState::overdubbing, LoopState::playing})
        EXPECT_EQ(trackLook({.state = state, .seconds = 2}, en).firstText, "Stop");
    // A default meter has no length, and the progress must still come out as 0 and not as the
    // result of dividing by it.
    const TrackLook empty = trackLook({}, en);
    EXPECT_EQ(empty.status, "EMPTY");
    EXPECT_EQ(empty.progress, 0);
    EXPECT_FALSE(empty.smallEnabled);
    EXPECT_EQ(trackLook({.state = LoopState::stopped, .seconds = 3}, S(true)).firstText, "Lire");
}

TEST(LooperTrack, MetersOfOtherBlocksOrTracksCountAsEmpty) {
    Meters meters;
    meters.loops = {{.block = 9, .track = 0, .state = LoopState::playing, .seconds = 2, .position = 1},
                    {.block = 5, .track = 1, .state = LoopState::stopped, .seconds = 2, .position = 0},
                    {.block = 5, .track = 1, .state = LoopState::playing, .seconds = 2, .position = 0}};
    // Track 0 is playing only in block 9, so for block 5 it counts as empty.
    EXPECT_EQ(loopMeterOf(meters, 5, 0).state, LoopState::empty);
    // Block 5 lists track 1 twice, and the first entry wins: stopped, not playing.
    EXPECT_EQ(loopMeterOf(meters, 5, 1).state, LoopState::stopped);
}

TEST(LooperRing, AQuarterFromTheTop) {
    // A Qt Quick item needs the application object, so this comes before the ring is made.
    ensureQtApp();
    LooperRing ring;
    ring.setSize({92, 92});
    ring.setColour(Qt::green);
    ring.setTrackColour(Qt::darkGray);
    ring.setProgress(0.25);
    EXPECT_DOUBLE_EQ(ring.sweep(), 90);
    QImage image(92, 92, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        ring.paint(&painter);
    }
    // The stroke's middle runs at radius 46 − 7.5: green at the top and the right, grey at the bottom and the left.
    const auto at = [&](double degrees) {
        // Degrees run clockwise from the top, and y grows downward in the image, hence the sine
        // for x and the subtracted cosine for y: 0 is straight up and 180 straight down.
        const double a = degrees * M_PI / 180;
        return image.pixel(qRound(46 + 38.5 * std::sin(a)), qRound(46 - 38.5 * std::cos(a)));
    };
    // 45 is the middle of the green quarter, clear of both its ends. The track's grey is
    // recognised below by its equal red and green.
    EXPECT_GT(qGreen(at(45)), 200);
    EXPECT_LT(qRed(at(45)), 60);
    EXPECT_EQ(qRed(at(180)), qGreen(at(180)));
    EXPECT_EQ(qRed(at(270)), qGreen(at(270)));
    // Progress below 0 is held at 0, so the ring never sweeps backwards.
    ring.setProgress(-1);
    EXPECT_EQ(ring.sweep(), 0);
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class LooperModelTest : public GearModelTest {};

TEST_F(LooperModelTest, ButtonsAndSlidersSendThroughTheController) {
    greet({looperJson(5, true)});
    LooperModel looper;
    looper.setController(rig.get());
    looper.setBlockId(5);
    EXPECT_EQ(looper.title(), "Looper");
    EXPECT_TRUE(looper.bypassed());
    // An empty track: its small buttons send nothing, its big button records.
    looper.playOrStop(0);
    looper.undo(0);
    looper.clear(0);
    EXPECT_TRUE(sentOf("loop").empty());
    looper.record(0);
    ASSERT_EQ(sentOf("loop").size(), 1u);
    EXPECT_EQ(sentOf("loop")[0]["action"], "record");
    EXPECT_EQ(sentOf("loop")[0]["track"], 0);

    // Only tracks 2 and 3 are reported, yet the model still gives a look for all four.
    meters({loopJson(5, 2, "stopped", 4, 0), loopJson(5, 3, "playing", 4, 1)});
    ASSERT_EQ(looper.looks().size(), 4u);
    EXPECT_DOUBLE_EQ(looper.looks()[3].progress, 0.25);
    // The same call sends "play" or "stop" according to the state last reported: track 2 is
    // stopped and track 3 is playing.
    looper.playOrStop(2);
    looper.playOrStop(3);
    looper.undo(3);
    looper.clear(2);
    const std::vector<Json> loops = sentOf("loop");
    // The list holds everything sent since the start, so the earlier "record" is still at index 0
    // and the four new requests follow it in the order of the calls.
    ASSERT_EQ(loops.size(), 5u);
    EXPECT_EQ(loops[1]["action"], "play");
    EXPECT_EQ(loops[2]["action"], "stop");
    EXPECT_EQ(loops[3]["action"], "undo");
    EXPECT_EQ(loops[4]["action"], "clear");

    // Track 2's feedback is control 5; values are kept within 0 to 1.
    looper.setFeedback(2, 0.3);
    looper.setLevel(1, 1.7);
    const std::vector<Json> controls = sentOf("set_control");
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0]["block"], 5);
    EXPECT_EQ(controls[0]["control"], 5);
    EXPECT_DOUBLE_EQ(controls[0]["value"].get<double>(), 0.3);
    // Track 1's level is control 2 × 1 = 2, and the 1.7 asked for goes out as 1.0.
    EXPECT_EQ(controls[1]["control"], 2);
    EXPECT_DOUBLE_EQ(controls[1]["value"].get<double>(), 1.0);
    // The model shows the new feedback although the test has delivered no new state, so a slider
    // need not jump back while it waits.
    EXPECT_DOUBLE_EQ(looper.tracks()[2].toMap()["feedback"].toDouble(), 0.3);
}

}  // namespace
}  // namespace ondrel::app::testing
