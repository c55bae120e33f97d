// The tuner without a window: pitches of frequencies, the reading line and colours of a reading,
// and the dial's geometry; then the view drawn offscreen.
#include "app/rig/tests/controller_fixture.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "app/ui/tuner_view/tuner_view.hpp"
#include "test_build.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace ondrel::app {
namespace {

// The expected values follow from 69 + 12 × log2(hertz / 440): the whole part nearest is the note,
// the rest its cents. 445 Hz gives 69.1956, so A4 and 19.56 cents. For 7.7169 Hz the number is -1,
// and -1 / 12 rounded down is -1, which makes octave -2; rounding towards zero would give -1.
TEST(PitchTest, frequenciesGiveTheNearestNoteAndTheCentsFromIt) {
    struct Case {
        double hertz;
        const char* note;
        int octave;
        double cents;
    };
    const Case cases[] = {
        {440, "A", 4, 0},      {445, "A", 4, 19.56},  {436, "A", 4, -15.81}, {82.41, "E", 2, 0.07},
        {261.63, "C", 4, 0.03}, {1000, "B", 5, 21.31}, {27.5, "A", 0, 0},     {8.1758, "C", -1, 0},
        // Below C-1 the octave is rounded down, not towards zero.
        {7.7169, "B", -2, 0},  {4.0879, "C", -2, 0},
    };
    for (const Case& c : cases) {
        const std::optional<Pitch> pitch = Pitch::of(c.hertz);
        // An assertion, not an expectation: the lines after it dereference the optional.
        ASSERT_TRUE(pitch) << c.hertz;
        EXPECT_EQ(pitch->note, c.note) << c.hertz;
        EXPECT_EQ(pitch->octave, c.octave) << c.hertz;
        // The frequencies and cents in the table are themselves rounded to a few decimals, hence
        // the tolerance of 0.02.
        EXPECT_NEAR(pitch->cents, c.cents, 0.02) << c.hertz;
    }
    // None of these has a finite logarithm, so each must give an empty pitch and not a note with
    // meaningless cents.
    for (double bad : {0.0, -440.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_FALSE(Pitch::of(bad)) << bad;
}

TEST(PitchTest, lessThanFourCentsEitherWayIsInTune) {
    // The frequency lying the given cents from A4: 1200 cents double it, so at(3.9) is about
    // 440.99 Hz.
    auto at = [](double cents) { return 440 * std::pow(2.0, cents / 1200); };
    EXPECT_TRUE(Pitch::of(at(3.9))->inTune());
    EXPECT_TRUE(Pitch::of(at(-3.9))->inTune());
    // A hair over 4, since the trip through pow and a logarithm could put exactly 4 on either side
    // of the limit.
    EXPECT_FALSE(Pitch::of(at(4.0001))->inTune());
    // The limit itself is checked on pitches built by hand, where no rounding comes in: exactly 4
    // cents is already out of tune, sharp or flat.
    EXPECT_FALSE(inTune(Pitch{"A", 4, 4.0}));
    EXPECT_FALSE(inTune(Pitch{"A", 4, -4.0}));
}

class TunerModelTest : public testing::ControllerTest {};

TEST_F(TunerModelTest, theReadingLineAndColoursFollowThePitch) {
    testing::DarkAgain dark;
    TunerViewModel model;
    EXPECT_EQ(model.noteText(), "–");
    EXPECT_EQ(model.octaveText(), "");
    EXPECT_EQ(model.reading(), "Play a note");
    EXPECT_FALSE(model.cents().isValid());
    EXPECT_EQ(model.noteColour(), QColor::fromRgba(darkPalette.faint));

    struct Case {
        double hertz;
        const char* reading;
        QRgb colour;
    };
    auto at = [](double cents) { return 440 * std::pow(2.0, cents / 1200); };
    // The colour follows the exact cents, the text the rounded ones: 4.0001 cents reads "+4" and
    // is already out of tune. -0.3 cents rounds to zero and reads "0" without a sign, while an
    // exact 440 Hz reads "+0".
    const Case cases[] = {
        {440, "440.0 Hz   +0 cents", darkPalette.signalInk},
        {445, "445.0 Hz   +20 cents", darkPalette.accentInk},
        {436, "436.0 Hz   -16 cents", darkPalette.accentInk},
        {at(-0.3), "439.9 Hz   0 cents", darkPalette.signalInk},
        {at(4.0001), "441.0 Hz   +4 cents", darkPalette.accentInk},
    };
    for (const Case& c : cases) {
        // One model takes all the readings in turn, so each must replace what the one before it
        // left.
        model.setReading(c.hertz);
        EXPECT_EQ(model.reading(), c.reading) << c.hertz;
        EXPECT_EQ(model.noteColour(), QColor::fromRgba(c.colour)) << c.hertz;
        EXPECT_EQ(model.noteText(), "A");
        EXPECT_EQ(model.octaveText(), "4");
    }
    // A reading that is no frequency is no pitch.
    model.setReading(0.0);
    EXPECT_EQ(model.noteText(), "–");
    EXPECT_EQ(model.reading(), "Play a note");
    // Over the stage the quiet texts are light grey whatever the look.
    model.setOverStage(true);
    EXPECT_EQ(model.quietColour(), QColor::fromRgba(tunerQuietOnStage));
    // The model still holds no pitch from the reading of 0.0, so the note is a quiet text here
    // too.
    EXPECT_EQ(model.noteColour(), QColor::fromRgba(tunerQuietOnStage));

    // From the rig controller's tuner.
    greet();
    rig->watchTuner(true);
    model.setRig(rig.get());
    // The reading reaches the model through the rig alone, setReading is not called: 82.41 Hz is
    // E2, so the A4 of the cases above cannot pass for it.
    transport.deliver(testing::line({{"type", "tuner"}, {"hertz", 82.41}, {"level", 0.5}}));
    EXPECT_EQ(model.noteText(), "E");
    EXPECT_EQ(model.octaveText(), "2");
}

TEST(TunerDialTest, theScaleHas21TicksWithTheZeroTickStraightUp) {
    const QSizeF box(240, 100);
    // The pivot lies 90 below the box's lower edge, so the box shows only the top of the circle.
    // With a radius of 175 the ticks' outer ends reach y = 190 - 175 = 15 at the centre.
    EXPECT_EQ(dialPivot(box), QPointF(120, 190));
    EXPECT_DOUBLE_EQ(dialRadius(box), 175);
    const std::vector<DialTick> ticks = dialTicks(box, darkPalette);
    ASSERT_EQ(ticks.size(), 21u);
    // The ticks go from -50 to 50 in steps of 5, so index 10 is zero.
    const DialTick& zero = ticks[10];
    EXPECT_EQ(zero.cents, 0);
    EXPECT_NEAR(zero.line.p1().x(), 120, 1e-9);
    EXPECT_NEAR(zero.line.p1().y(), 15, 1e-9);
    // A major tick is 22 long, from y = 15 to 37; the minor one below is 12.
    EXPECT_NEAR(zero.line.p2().y(), 37, 1e-9);
    EXPECT_EQ(zero.colour, darkPalette.signalInk);
    EXPECT_EQ(ticks[0].colour, darkPalette.faint);  // -50, major
    EXPECT_DOUBLE_EQ(ticks[0].width, 2.5);
    EXPECT_EQ(ticks[1].colour, darkPalette.outline);  // -45, minor
    EXPECT_DOUBLE_EQ(ticks[1].width, 1.5);
    EXPECT_NEAR(ticks[1].line.length(), 12, 1e-9);
    // ±50 cents lie 0.42 rad either side.
    EXPECT_NEAR(std::atan2(dialDirection(50).x(), -dialDirection(50).y()), 0.42, 1e-12);
    EXPECT_NEAR(std::atan2(dialDirection(-50).x(), -dialDirection(-50).y()), -0.42, 1e-12);
    const QLineF needle = dialNeedle(box, 0);
    // The needle runs from 141 to 181 from the pivot, y = 49 to 9: its tip passes the ticks' outer
    // ends by 6.
    EXPECT_NEAR(needle.p1().y(), 190 - 141, 1e-9);
    EXPECT_NEAR(needle.p2().y(), 190 - 181, 1e-9);
    // The height is the width / 2.4, 480 / 2.4 = 200, unless the room is lower, as with 150.
    EXPECT_DOUBLE_EQ(dialHeight(480, 1000), 200);
    EXPECT_DOUBLE_EQ(dialHeight(480, 150), 150);

    // Drawn: the zero tick green at the top centre, and a needle only with cents.
    QImage image(240, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    {
        // The painter has a scope of its own so that it has finished with the image before pixels
        // are read.
        QPainter painter(&image);
        TunerDial::draw(painter, box, std::nullopt, Qt::white, darkPalette);
    }
    EXPECT_EQ(image.pixel(120, 25), darkPalette.signalInk);
    // y = 45 is below the tick's inner end at 37 but within the needle's 9 to 49, so this pixel
    // tells whether a needle was drawn.
    EXPECT_EQ(image.pixel(120, 45), 0xFF000000u);
    {
        QPainter painter(&image);
        TunerDial::draw(painter, box, 0.0, Qt::white, darkPalette);
    }
    EXPECT_EQ(image.pixel(120, 45), 0xFFFFFFFFu);
}

class TunerViewTest : public testing::ViewTest {};

TEST_F(TunerViewTest, theColumnIsAtMost520By380WithTheDial2Point4TimesAsWideAsHigh) {
    window->resize(800, 600);
    ASSERT_NE(show(R"(
        Rectangle {
            width: 800; height: 600
            color: Look.background
            TunerView { objectName: "tuner"; anchors.fill: parent; hertz: 440 }
        })"),
              nullptr);
    QQuickItem* column = find("tuner-column");
    QQuickItem* dial = find("tuner-dial");
    ASSERT_NE(column, nullptr);
    ASSERT_NE(dial, nullptr);
    EXPECT_LE(column->width(), 520);
    EXPECT_LE(column->height(), 380.5);
    // Without this a dial of no size would meet the ratio below, as 0 = 2.4 × 0.
    EXPECT_GT(dial->height(), 50);
    EXPECT_NEAR(dial->width(), 2.4 * dial->height(), 0.01);
    EXPECT_EQ(find("tuner-note")->property("text").toString(), "A");
    EXPECT_EQ(find("tuner-octave")->property("text").toString(), "4");
    EXPECT_EQ(find("tuner-reading")->property("text").toString(), "440.0 Hz   +0 cents");
    const QImage image = grab();
    image.save(QStringLiteral(ONDREL_BIN_DIR "/tuner_view.png"));
    // The 0 tick, at the top centre of the dial; the needle over it is green too (in tune).
    const QRectF box = rectOf(dial);
    // The tick's outer end is 15 % down the box, and 8 pixels more land inside it: in a box 100
    // high that is y = 23, between 15 and 37.
    const QPoint top(qRound(box.center().x()), qRound(box.top() + 0.15 * box.height() + 8));
    EXPECT_EQ(QColor(image.pixel(top)).rgb() | 0xFF000000u, darkPalette.signalInk);

    // An invalid variant stands for no reading, which must clear the note and hide the octave.
    root->findChild<QQuickItem*>("tuner")->setProperty("hertz", QVariant());
    settle();
    EXPECT_EQ(find("tuner-note")->property("text").toString(), "–");
    EXPECT_FALSE(find("tuner-octave")->isVisible());
    EXPECT_EQ(find("tuner-reading")->property("text").toString(), "Play a note");
}

}  // namespace
}  // namespace ondrel::app
