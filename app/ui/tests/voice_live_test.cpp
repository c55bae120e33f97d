// The live tool over a feed of readings on a virtual clock: it catches up with what the feed holds,
// measures range, vibrato and phrases as readings arrive, and starts again on request.
#include "app/engine/clock.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/l10n/strings.hpp"
#include "app/ui/voice/voice_live.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace ondrel::app {
namespace {

class LiveToolTest : public ::testing::Test {
protected:
    void SetUp() override { testing::ensureQtApp(); }

    // A reading every 50 ms for the span, its pitch a function of the time.
    void sing(double seconds, const std::function<std::optional<double>(double)>& pitch) {
        for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.05)); ++i) {
            clock.advance(Millis(50));
            feed.append({pitch(feed.seconds()), feed.seconds()});
            feed.raise();
        }
    }
    void hold(double seconds, std::optional<double> midi) {
        sing(seconds, [midi](double) { return midi; });
    }
    static std::function<std::optional<double>(double)> vibrato(double centre, double cents, double rate) {
        return [=](double t) { return centre + cents / 100 * std::sin(2 * std::numbers::pi * rate * t); };
    }

    VirtualClock clock;
    PitchFeed feed{clock};
};

TEST_F(LiveToolTest, aNewToolCatchesUpWithTheFeed) {
    hold(1.0, 55);
    hold(0.2, std::nullopt);
    hold(1.0, 67.2);
    LiveTool tool;
    tool.setFeed(&feed);
    ASSERT_TRUE(tool.hasRange());
    EXPECT_EQ(tool.range(), QString::fromUtf8("G3–G4"));
    EXPECT_EQ(tool.semitones(), S(false).liveSemitones(12));
    // A gap without pitch under 0.3 s does not end the phrase.
    EXPECT_NEAR(tool.voice().phrase(), 2.15, 1e-9);
    EXPECT_NEAR(tool.voice().longest(), 2.15, 1e-9);
}

TEST_F(LiveToolTest, aShortNoteGivesNoRange) {
    LiveTool tool;
    tool.setFeed(&feed);
    EXPECT_FALSE(tool.hasRange());
    EXPECT_EQ(tool.phrase(), "This phrase: 0.0 s");
    EXPECT_EQ(tool.longest(), "Longest: 0.0 s");
    hold(0.25, 60);
    EXPECT_FALSE(tool.hasRange());
    hold(0.1, 60);
    EXPECT_TRUE(tool.hasRange());
    EXPECT_EQ(tool.range(), QString::fromUtf8("C4–C4"));
}

TEST_F(LiveToolTest, vibratoNeedsALongEnoughNoteNearItsLine) {
    struct Case {
        double cents;
        double seconds;
        bool shown;
    } cases[] = {{50, 1.3, false}, {50, 2.0, true}, {200, 2.0, false}};
    for (const Case& c : cases) {
        LiveTool tool;
        tool.setFeed(&feed);
        tool.reset();
        hold(0.5, std::nullopt);
        sing(c.seconds, vibrato(62, c.cents, 5.5));
        EXPECT_EQ(tool.hasVibrato(), c.shown) << c.cents << " cents for " << c.seconds << " s";
        if (c.shown) {
            EXPECT_TRUE(tool.vibrato().contains(" Hz, ± ")) << tool.vibrato().toStdString();
        }
    }
}

TEST_F(LiveToolTest, startAgainCountsOnlyLaterReadings) {
    LiveTool tool;
    tool.setFeed(&feed);
    hold(2.0, 50);
    sing(2.0, vibrato(64, 40, 5.5));
    ASSERT_TRUE(tool.hasRange());
    ASSERT_TRUE(tool.hasVibrato());
    tool.reset();
    EXPECT_FALSE(tool.hasRange());
    EXPECT_FALSE(tool.hasVibrato());
    EXPECT_EQ(tool.phrase(), "This phrase: 0.0 s");
    EXPECT_EQ(tool.longest(), "Longest: 0.0 s");
    feed.raise();  // a notification without new readings
    EXPECT_FALSE(tool.hasRange());
    hold(0.5, 57);
    EXPECT_EQ(tool.range(), QString::fromUtf8("A3–A3"));
}

}  // namespace
}  // namespace ondrel::app
