// The cursor calibration page on the simulated engine and virtual time: the taps' status and
// measurement, the delay's range, saving, and the metronome put back on leaving.
#include "app/ui/cursor_calibration_page/cursor_calibration_page.hpp"
#include "app/ui/tests/workout_fixture.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app::testing {
namespace {

// Drives the page by hand on the fixture's clock: nothing moves until a test advances it, so tap
// times are exact to the millisecond.
class CalibrationPageTest : public OnMockEngine {
  protected:
    void SetUp() override {
        OnMockEngine::SetUp();
        models = std::make_unique<WorkoutModels>(*rig);
    }
    void TearDown() override {
        // The page goes first because it works on the lessons inside the models.
        page.reset();
        models.reset();
    }

    CursorCalibrationPage& open() {
        // The assignment would destroy an earlier page only after building the new one, so tests
        // that reopen reset the page first.
        page = std::make_unique<CursorCalibrationPage>();
        page->setLessons(&models->lessons);
        page->shown();
        return *page;
    }
    void advance(int ms) {
        for (int i = 0; i < ms; ++i) {
            clock.advance(Millis{1});
            // Qt's queued events get a turn every 16 simulated milliseconds, at 0, 16, 32 and so
            // on, and not at each step.
            if (i % 16 == 0) QCoreApplication::processEvents();
        }
    }
    // Taps `after` seconds after the next click the page marks.
    void tapAfter(double after) {
        const std::int64_t clicks = page->calibration()->clicks();
        // At the page's 60 beats a minute a click comes each second; the bound of 3000 steps turns
        // a silent metronome into a failure instead of an endless loop.
        for (int i = 0; i < 3000 && page->calibration()->clicks() == clicks; ++i) clock.advance(Millis{1});
        ASSERT_GT(page->calibration()->clicks(), clicks);
        // Rounded, so that a product just under a whole number does not lose a millisecond.
        clock.advance(Millis{static_cast<int>(std::lround(after * 1000))});
        page->tap();
    }
    template <class T>
    void wait(QCoro::Task<T> task) {
        for (int i = 0; i < 500 && !task.isReady(); ++i) {
            clock.advance(Millis{1});
            QCoreApplication::processEvents();
        }
        // A fatal assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(task.isReady());
    }

    std::unique_ptr<WorkoutModels> models;
    std::unique_ptr<CursorCalibrationPage> page;
};

// With an even count the median is the mean of the middle two: 80, 100, 120 and 300 ms give (100 +
// 120) / 2 = 110, where a plain average would give 150.
TEST_F(CalibrationPageTest, fourTapsMeasureTheirMedian) {
    CursorCalibrationPage& shown = open();
    EXPECT_EQ(shown.status(), "Tap 4 more times to measure.");
    for (double after : {0.08, 0.10, 0.12}) tapAfter(after);
    EXPECT_EQ(shown.status(), "Tap 1 more times to measure.");
    EXPECT_FALSE(shown.measuredShown()) << "no Use it below four taps";
    tapAfter(0.30);
    EXPECT_EQ(shown.status(), "Measured: 110 ms from 4 taps");
    ASSERT_TRUE(shown.measuredShown());
    shown.useMeasure();
    EXPECT_NEAR(shown.ms(), 110, 1e-9);
    EXPECT_EQ(shown.delayText(), "Cursor delay 110 ms");
}

TEST_F(CalibrationPageTest, aMeasurementBelowTheRangeIsUsedAtItsFloor) {
    CursorCalibrationPage& shown = open();
    // Clicks are 1 s apart, so 0.7 s after one is read as 300 ms early; -300 is below the range
    // and shows as -100.
    for (int i = 0; i < 4; ++i) tapAfter(0.7);  // 0.3 s before the next click
    EXPECT_EQ(shown.status(), "Measured: -100 ms from 4 taps");
    shown.useMeasure();
    EXPECT_DOUBLE_EQ(shown.ms(), -100);
}

TEST_F(CalibrationPageTest, theStoredDelayOpensClampedAndOnlySaveChangesIt) {
    // Stored in seconds while the page works in milliseconds: -0.2 is -200 ms, which the page
    // opens at its floor of -100.
    wait(models->lessons.setLatency(-0.2));
    {
        CursorCalibrationPage& shown = open();
        EXPECT_DOUBLE_EQ(shown.ms(), -100);
        shown.setMs(250);
        shown.leave();  // Cancel
        page.reset();
    }
    // Neither the clamping on opening nor the 250 set before leaving was written back.
    EXPECT_DOUBLE_EQ(models->lessons.latency(), -0.2);

    CursorCalibrationPage& shown = open();
    int closes = 0;
    QObject::connect(&shown, &CursorCalibrationPage::closeWanted, [&] { ++closes; });
    shown.setMs(37.26);
    EXPECT_EQ(shown.delayText(), "Cursor delay 37 ms");
    shown.setMs(900);
    EXPECT_DOUBLE_EQ(shown.ms(), 500);
    shown.setMs(37.26);
    wait(shown.save());
    // Saving rounds to whole milliseconds: 37.26 becomes 37, stored as 0.037 s.
    EXPECT_DOUBLE_EQ(models->lessons.latency(), 0.037);
    EXPECT_EQ(closes, 1);
}

TEST_F(CalibrationPageTest, leavingPutsTheEarlierMetronomeBack) {
    Metronome earlier;
    earlier.on = true;
    // Differs from the page's own 60, so taking over and putting back can both be seen.
    earlier.bpm = 90;
    earlier.beats = 3;
    {
        PendingReply set = rig->setMetronome(earlier);
        advance(50);
        ASSERT_TRUE(set.isReady());
    }
    ASSERT_EQ(rig->state().metronome, earlier);
    CursorCalibrationPage& shown = open();
    advance(200);
    EXPECT_DOUBLE_EQ(rig->state().metronome.bpm, 60);
    shown.leave();
    advance(200);
    EXPECT_EQ(rig->state().metronome, earlier);

    // With the metronome off before, it stays off.
    Metronome off = earlier;
    off.on = false;
    {
        PendingReply set = rig->setMetronome(off);
        advance(50);
    }
    page.reset();
    open();
    advance(200);
    EXPECT_TRUE(rig->state().metronome.on);
    // Destroying the page without leave() must restore the metronome as well.
    page.reset();
    advance(200);
    EXPECT_FALSE(rig->state().metronome.on);
}

}  // namespace
}  // namespace ondrel::app::testing
