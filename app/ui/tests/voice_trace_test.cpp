// The Pitch tab's trace drawn on an image, its readout line and the rows of singing measures.
#include "app/engine/tests/qt_app.hpp"
#include "app/l10n/strings.hpp"
#include "app/ui/voice/voice_trace.hpp"
#include "app/voice/follow.hpp"

#include <QImage>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

// Paints pitch traces into an image and compares single pixels with the inks, then checks the
// readout text and the headings of the measure rows. The pixel checks rest on one geometry: the
// height covers 14 semitones upwards from traceLow(), and a second takes 100 pixels, with the
// present at the right edge unless a melody is shown. A pitch p therefore lies at height * (1 - (p
// - low) / 14). A change to either scale moves the sampled points in all the drawing tests.
constexpr int width = 1000;
constexpr int height = 140;  // 10 pixels a semitone

const QColor background(0, 0, 0);
const TraceInks inks;

// The image starts out fully black, so a pixel that is still black shows that nothing was painted
// there.
QImage draw(const TraceFrame& frame) {
    testing::ensureQtApp();
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(background);
    QPainter painter(&image);
    paintTrace(painter, QSizeF(width, height), frame, inks);
    return image;
}

// Compares channel by channel. The default tolerance leaves room for smoothed edges, while callers
// pass 2 to ask for bare background.
bool near(QColor a, QColor b, int tolerance = 24) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// A reading every 50 ms from `from` to `to` (seconds) at the pitch.
void sing(TraceFrame& frame, double from, double to, std::optional<double> midi) {
    // Adding 0.05 again and again gathers rounding error; the small allowance keeps the last
    // reading, so 0 to 1 s gives 21 of them.
    for (double t = from; t <= to + 1e-9; t += 0.05) frame.readings.push_back({midi, t});
}

TEST(VoiceTrace, theRangeCentresOnMelodyTargetOrMedian) {
    TraceFrame frame;
    frame.now = 10;
    EXPECT_DOUBLE_EQ(traceLow(frame), 50);  // MIDI 50 to 64
    sing(frame, 0, 1, std::nullopt);
    // Readings without a pitch do not move the range from its default centre of 57, seven
    // semitones above 50.
    EXPECT_DOUBLE_EQ(traceLow(frame), 50);
    frame.readings = {{60, 1}, {62, 2}, {70, 3}, {std::nullopt, 4}};
    EXPECT_DOUBLE_EQ(traceLow(frame), 55);  // the median of 60, 62, 70 is 62
    frame.target = 45;
    // A target outranks the readings: 45 - 7 = 38.
    EXPECT_DOUBLE_EQ(traceLow(frame), 38);
    frame.melody = Follow::melody(Figure::majorScale, 57);  // 57 to 69
    // A melody outranks the target, which is still set: the middle of 57 and 69 is 63, and 63 - 7
    // = 56.
    EXPECT_DOUBLE_EQ(traceLow(frame), 56);
}

TEST(VoiceTrace, theGridIsDrawnAcrossTheRange) {
    TraceFrame frame;
    frame.now = 10;
    const QImage image = draw(frame);
    // Naturals in full outline, sharps at 35 %: C4 (60) at y 40, C#4 (61) at y 30.
    const auto rowColour = [&](int y) {
        QColor best = background;
        // A grid line lies on the border between two pixel rows, so the brighter of the two is
        // taken.
        for (int row = y - 1; row <= y; ++row) {
            const QColor c = image.pixelColor(width / 2, row);
            if (c.value() > best.value()) best = c;
        }
        return best;
    };
    EXPECT_GT(rowColour(40).blue(), inks.outline.blue() / 3) << rowColour(40).name().toStdString();
    EXPECT_LT(rowColour(30).value(), rowColour(40).value());
    EXPECT_GT(rowColour(30).value(), 0);
    // Row 35 lies halfway between the lines of 60 and 61, where nothing may be drawn.
    EXPECT_TRUE(near(image.pixelColor(width / 2, 35), background, 2));
}

TEST(VoiceTrace, jumpsOfMoreThanTwoSemitonesBreakTheLine) {
    struct Case {
        double second;
        // A step of 2.5 semitones breaks the line, while one of exactly 2 is still joined.
        bool joined;
    } cases[] = {{59.5, false}, {59, true}};
    for (const Case& c : cases) {
        TraceFrame frame;
        frame.now = 10;
        frame.readings = {{57, 9.0}, {c.second, 9.5}};
        const double low = traceLow(frame);
        const QImage image = draw(frame);
        const double midY = height * (1 - (((57 + c.second) / 2) - low) / 14);
        // The readings at 9.0 and 9.5 s fall at x 900 and 950, so 925 is halfway along the line
        // that would join them.
        const QColor middle = image.pixelColor(925, static_cast<int>(midY));
        EXPECT_EQ(near(middle, inks.accentInk), c.joined) << c.second << " " << middle.name().toStdString();
    }
}

TEST(VoiceTrace, inBandIsWithinTwentyFiveCentsOfTheTarget) {
    struct Case {
        double pitch;
        // The band includes its edge: 25 cents above or below is in, 26 is out.
        QColor ink;
    } cases[] = {{57.25, inks.signalInk}, {56.75, inks.signalInk}, {57.26, inks.accentInk}};
    for (const Case& c : cases) {
        TraceFrame frame;
        frame.now = 10;
        frame.target = 57;
        frame.readings = {{c.pitch, 9.0}, {c.pitch, 9.5}};
        const QImage image = draw(frame);
        // The target of 57 puts the lowest pitch at 50, so 57.25 falls at 67.5, rounded to row 68.
        const double y = height * (1 - (c.pitch - 50) / 14);
        EXPECT_TRUE(near(image.pixelColor(925, static_cast<int>(std::lround(y))), c.ink)) << c.pitch;
    }
}

TEST(VoiceTrace, withAMelodyThePresentStandsAtSeventyPercent) {
    TraceFrame frame;
    frame.now = 20;
    frame.start = 18;
    frame.melody = Follow::melody(Figure::majorScale, 57);
    const QImage image = draw(frame);
    // The line may fall on either side of x 700, so both columns count. Row 3 lies between two
    // grid lines and keeps them out of the sample.
    const bool line = near(image.pixelColor(699, 3), inks.faint, 60) || near(image.pixelColor(700, 3), inks.faint, 60);
    EXPECT_TRUE(line) << image.pixelColor(700, 3).name().toStdString();
    EXPECT_TRUE(near(image.pixelColor(650, 3), background, 2));
    // The note sounding at the present (the third, E4 = 61 from 20 s) lies under the line of the present.
    const double y = height * (1 - (61 - 56.0) / 14);
    const QColor note = image.pixelColor(720, static_cast<int>(y) + 1);
    EXPECT_GT(note.green(), 20);
    // A reading on the sounding note is in band; the colour follows the melody, not a target.
    EXPECT_EQ(traceReference(frame, 20.5), 61);
    // Just 0.05 s after the start there is no reference yet, so a reading there has nothing to be
    // measured against.
    EXPECT_EQ(traceReference(frame, 18.05), std::nullopt);
}

TEST(VoiceReadout, theMainPartAndItsSuffix) {
    const S s(false);
    EXPECT_EQ(readoutOf(s, {}, std::nullopt, false, std::nullopt), s.voiceSingToStart());
    // The newest reading decides: with no pitch in it the prompt comes back, although a target is
    // set and an earlier reading had one.
    EXPECT_EQ(readoutOf(s, {{57, 1}, {std::nullopt, 2}}, 57, false, std::nullopt), s.voiceSingToStart());
    // The nearest note is named and the rest given in cents: 69.123 is 12 above A4, and 68.96 is 4
    // below it.
    EXPECT_EQ(readoutOf(s, {{69.123, 1}}, std::nullopt, false, std::nullopt), "A4  +12");
    EXPECT_EQ(readoutOf(s, {{68.96, 1}}, std::nullopt, false, std::nullopt), "A4  -4");
    EXPECT_EQ(pitchReading(220), "A3  +0");

    std::vector<PitchSample> readings;
    for (int i = 0; i < 19; ++i) readings.push_back({57.1, i * 0.05});
    readings.push_back({std::nullopt, 1.0});
    readings.push_back({58.0, 1.05});
    // Twenty pitched readings so far, as the silent one does not count, and the share in band is
    // not shown yet.
    EXPECT_EQ(readoutOf(s, readings, 57, false, std::nullopt), s.voiceCentsFrom("A3", "+100"));
    readings.push_back({57.0, 1.1});  // the 21st pitched reading
    // Twenty of the 21 pitched readings lie within the band and the one at 58.0 does not: 20 / 21
    // is 95 %.
    EXPECT_EQ(readoutOf(s, readings, 57, false, std::nullopt),
              s.voiceCentsFrom("A3", "+0") + QStringLiteral("   ·   ") + s.voiceInBand(95));
    // With a melody only the score is added.
    EXPECT_EQ(readoutOf(s, readings, 57, true, std::nullopt), s.voiceCentsFrom("A3", "+0"));
    EXPECT_EQ(readoutOf(s, readings, std::nullopt, true, 80), "A3  +0   ·   " + s.followShare(80));
}

// The heading belongs to the first tone row, not to a fixed place: it stands at row 2 because two
// other measures come before it, and row 3 does not repeat it.
TEST(ProfileMeasureRows, theToneHeadingStandsOnceBeforeTheFirstToneMeasure) {
    testing::ensureQtApp();
    ProfileMeasures rows;
    rows.setMeasures({{ProfileMeasure::heldError, "12 cents"},
                      {ProfileMeasure::tessituraHigh, "G4"},
                      {ProfileMeasure::cpps, "9.1 dB"},
                      {ProfileMeasure::spr, "-20.0 dB"}});
    ASSERT_EQ(rows.rowCount(), 4);
    EXPECT_EQ(rows.headingAt(0), "");
    EXPECT_EQ(rows.headingAt(1), "");
    EXPECT_EQ(rows.headingAt(2), "Tone (raw voices only, same microphone conditions not guaranteed)");
    EXPECT_EQ(rows.headingAt(3), "");
    EXPECT_EQ(rows.data(rows.index(0), ProfileMeasures::valueRole).toString(), "12 cents");
    EXPECT_EQ(rows.data(rows.index(0), ProfileMeasures::labelRole).toString(),
              S(false).profileMeasure(ProfileMeasure::heldError));
}

}  // namespace
}  // namespace ondrel::app
