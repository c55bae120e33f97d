// The take canvas and the overview strip painted on images: the pitch range, the note colours and
// labels, the remark rows, the ruler's steps and labels, the trace's pieces and the lost stretches.
#include "app/engine/tests/qt_app.hpp"
#include "app/ui/voice/voice_take_painter.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace ondrel::app {
namespace {

// Checks the take painters in two ways: geometry and label functions are compared with exact
// numbers, and whole pictures are painted on an in-memory image whose pixels are then sampled. The
// data goes from noteAt's JSON through takeWith, which wraps it in a report on a take, to
// pictureOf, which adds the visible span of seconds that a TakePainter maps to pixels. The
// overview strip is tested apart, straight from peaks and lost stretches. Tests that paint call
// ensureQtApp first.
Json noteAt(double start, double end, double pitch, double error) {
    return Json{{"start", start}, {"end", end}, {"pitch", pitch}, {"name", "C4"}, {"error", error}, {"spread", 5.0}};
}

// A null Json leaves the take without a report, while Json::object() gives it an empty one; the
// tests use both cases.
std::shared_ptr<SungTake> takeWith(double seconds, Json report, std::vector<double> peaks = {}) {
    const std::optional<std::string> none;
    auto take = std::make_shared<SungTake>(1, seconds, std::move(peaks), none, std::vector<std::pair<double, double>>{}, none);
    if (!report.is_null()) take->report = std::make_shared<const TakeReport>(std::move(report));
    return take;
}

TakePicture pictureOf(std::shared_ptr<SungTake> take, std::pair<double, double> view) {
    TakePicture picture;
    picture.take = take;
    picture.report = take->report;
    picture.view = view;
    return picture;
}

// A new QImage holds uninitialised pixels, so the fill is what makes the sampled colours
// predictable.
QImage canvas(int width, int height, QColor fill = Qt::black) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(fill);
    return image;
}

// How many pixels of the rectangle are near the colour (each channel within the tolerance).
int pixelsNear(const QImage& image, QRect rect, QColor colour, int tolerance = 40) {
    int count = 0;
    // Clipping keeps pixelColor inside the image. A rectangle wholly outside becomes empty and
    // counts 0, so a check for zero pixels would also pass on a misplaced rectangle.
    rect = rect.intersected(image.rect());
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
                std::abs(c.blue() - colour.blue()) <= tolerance)
                ++count;
        }
    return count;
}

TEST(TakePainterRange, emptyReportsShowTwoOctavesAndNarrowOnesAnOctaveAroundTheirMiddle) {
    EXPECT_EQ(TakePainter::pitchRange(nullptr), (std::pair<double, double>{48, 72}));
    const TakeReport empty(Json::object());
    EXPECT_EQ(TakePainter::pitchRange(&empty), (std::pair<double, double>{48, 72}));
    // Notes at 60 and 61, a voiced frame at 62 and a target at 61: 2 semitones wide.
    const TakeReport narrow(Json{{"notes", Json::array({noteAt(0, 1, 60, 0), noteAt(1, 2, 61, 0)})},
                                 {"track", Json::array({nullptr, 62.0})},
                                 {"target_notes", Json::array({Json::array({0.0, 1.0, 61.0})})}});
    // The lowest pitch is 60 and the highest 62, so the middle is 61 and six semitones either way
    // give 55 to 67.
    EXPECT_EQ(TakePainter::pitchRange(&narrow), (std::pair<double, double>{55, 67}));
    const TakeReport wide(Json{{"notes", Json::array({noteAt(0, 1, 50, 0), noteAt(1, 2, 70, 0)})}});
    // Notes 20 semitones apart need no widening to an octave; they only get 1.5 semitones of
    // margin at each end.
    EXPECT_EQ(TakePainter::pitchRange(&wide), (std::pair<double, double>{48.5, 71.5}));
    // The range fills the lane less 8 pixels at each end; higher is higher up.
    EXPECT_DOUBLE_EQ(TakePainter::yOf(72, 0, 100, {48, 72}), 8);
    // The 84 pixels between the margins hold 24 semitones, 3.5 pixels each.
    EXPECT_DOUBLE_EQ(TakePainter::yOf(48, 0, 100, {48, 72}), 92);
}

TEST(TakePainterLanes, pitchAboveWaveAboveAnEighteenPixelRuler) {
    // A height of 318 less the 18 of the ruler leaves 300, shared three to two between pitch and
    // wave.
    const TakeLanes lanes = TakePainter::lanes(QSizeF(700, 318));
    EXPECT_EQ(lanes.pitch, QRectF(0, 0, 700, 180));
    EXPECT_EQ(lanes.wave, QRectF(0, 180, 700, 120));
    EXPECT_EQ(lanes.ruler, QRectF(0, 300, 700, 18));
}

TEST(TakePainterNotes, theErrorBandsColourTheBarsAndLabels) {
    const TakeInks inks;
    struct Case {
        double error;
        QRgb bar;
        QColor label;
    };
    // The sign of the error does not matter, and the amber band includes its edge: 30 is still
    // amber, 31 is not.
    const Case cases[] = {
        {15, takeGreen, inks.signalText}, {-15, takeGreen, inks.signalText}, {30, takeAmber, inks.accentInk},
        {-30, takeAmber, inks.accentInk}, {31, inks.danger.rgba(), inks.danger},  {-31, inks.danger.rgba(), inks.danger},
    };
    for (const Case& c : cases) {
        const auto [bar, label] = TakePainter::noteInks(c.error, inks);
        EXPECT_EQ(bar.rgba(), c.bar) << c.error;
        EXPECT_EQ(label, c.label) << c.error;
    }
    EXPECT_EQ(TakePainter::noteInks(std::nullopt, inks).first, inks.danger);
}

TEST(TakePainterNotes, barsArePaintedInTheirBandAndLabelledOnlyWhenWiderThan34Pixels) {
    testing::ensureQtApp();
    // On 1000 pixels for 10 s: the first note 3.4 s wide is 34 px (no label), the second 40 px.
    const auto take = takeWith(10, Json{{"notes", Json::array({noteAt(2.0, 2.34, 60, 30), noteAt(6.0, 6.4, 60, 30)})}});
    TakePicture picture = pictureOf(take, {0, 10});
    // Only the notes are drawn, so no other layer can tint the sampled pixels.
    picture.layers = {TakeLayer::notes};
    picture.position = 9.9;
    const QSizeF size(1000, 318);
    QImage image = canvas(1000, 318);
    {
        // The painter lives in its own block so that it has finished with the image before pixels
        // are read.
        QPainter painter(&image);
        TakePainter(picture).paint(painter, size);
    }
    const TakeLanes lanes = TakePainter::lanes(size);
    // Both notes are at 60, so the range is 54 to 66 and the line falls in the middle of the
    // 180-pixel lane, at y 90.
    const double line = TakePainter::yOf(60, lanes.pitch.top(), lanes.pitch.bottom(), TakePainter::pitchRange(take->report.get()));
    // The bar's fill: amber at 0.35 over black.
    const QColor amber = QColor::fromRgba(takeAmber);
    // Over black the background adds nothing, so each channel is simply 0.35 of the amber.
    const QColor fill(static_cast<int>(amber.red() * 0.35), static_cast<int>(amber.green() * 0.35),
                      static_cast<int>(amber.blue() * 0.35));
    // The second bar spans x 600 to 640, so this 30 by 3 patch lies inside it; more than 60 of its
    // 90 pixels must match.
    EXPECT_GT(pixelsNear(image, QRect(605, static_cast<int>(line) - 4, 30, 3), fill, 12), 60);
    const TakeInks inks;
    const int labelTop = static_cast<int>(line) - 19;
    // Both checks look at the same offset from their note's start, so only the bar's width can
    // explain the difference.
    EXPECT_EQ(pixelsNear(image, QRect(202, labelTop, 40, 12), inks.accentInk, 60), 0);
    EXPECT_GT(pixelsNear(image, QRect(602, labelTop, 40, 12), inks.accentInk, 60), 0);
}

TEST(TakePainterRemarks, aFourthRemarkAtTheSameTimeIsAnUnlabelledBarInTheBottomRow) {
    testing::ensureQtApp();
    const auto take = takeWith(10, Json::object());
    TakePicture picture = pictureOf(take, {0, 10});
    for (int i = 0; i < 4; ++i)
        picture.remarks.push_back({Remark{RemarkCode::offPitch, RemarkKind::work, 2.0, 3.0}, QStringLiteral("Off pitch")});
    // A remark of no length, apart from the others.
    picture.remarks.push_back({Remark{RemarkCode::scoop, RemarkKind::listen, 8.0, 8.0}, QStringLiteral("S")});
    const std::vector<TakePainter::RemarkPlace> places = TakePainter(picture).remarkPlaces(1000);
    ASSERT_EQ(places.size(), 5u);
    // The first three overlap in time, so each moves on to the next row and keeps its label.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(places[i].row, i);
        EXPECT_TRUE(places[i].labelled);
    }
    // With all three rows taken, the fourth falls back to row 0 and gives up its label.
    EXPECT_EQ(places[3].row, 0);
    EXPECT_FALSE(places[3].labelled);
    EXPECT_DOUBLE_EQ(places[4].x1 - places[4].x0, 4);
    EXPECT_TRUE(places[4].labelled);
    // At x 800 it is clear of the others, which end at 300, so row 0 is free again and the label
    // stays.
    EXPECT_EQ(places[4].row, 0);

    // On the image: the zero-length remark's amber bar is 4 pixels wide, 4 above the lane's bottom.
    QImage image = canvas(1000, 318);
    {
        QPainter painter(&image);
        TakePainter(picture).paint(painter, QSizeF(1000, 318));
    }
    const double bottom = TakePainter::lanes(QSizeF(1000, 318)).pitch.bottom() - 4;
    const int y = static_cast<int>(bottom) - 2;
    int amber = 0;
    for (int x = 790; x < 810; ++x)
        if (pixelsNear(image, QRect(x, y, 1, 1), QColor::fromRgba(takeAmber), 50) == 1) ++amber;
    // One pixel either way is allowed for edges blended with the background.
    EXPECT_GE(amber, 3);
    EXPECT_LE(amber, 5);
}

TEST(TakePainterRuler, stepsAndLabelsFollowTheZoom) {
    EXPECT_EQ(TakePainter::rulerStep(700, 10), 1);
    EXPECT_EQ(TakePainter::rulerStep(700, 2), 0.25);
    // 1200 s on 700 pixels with a step of 120 puts the marks 70 pixels apart, the same spacing as
    // 10 s with a step of 1.
    EXPECT_EQ(TakePainter::rulerStep(700, 20 * 60), 120);
    EXPECT_EQ(TakePainter::rulerLabel(0, 1), QStringLiteral("0 s"));
    EXPECT_EQ(TakePainter::rulerLabel(5, 1), QStringLiteral("5 s"));
    // The decimals follow the step and not the value, so even zero gets two at a step of 0.25.
    EXPECT_EQ(TakePainter::rulerLabel(0, 0.25), QStringLiteral("0.00"));
    EXPECT_EQ(TakePainter::rulerLabel(0.25, 0.25), QStringLiteral("0.25"));
    EXPECT_EQ(TakePainter::rulerLabel(1.5, 0.5), QStringLiteral("1.5"));
    EXPECT_EQ(TakePainter::rulerLabel(60, 30), QStringLiteral("1:00.0"));
    EXPECT_EQ(TakePainter::rulerLabel(240, 120), QStringLiteral("4:00.0"));
    // The form is chosen before rounding: 59.999 is under a minute and stays in seconds, although
    // it prints as 60.00.
    EXPECT_EQ(takeTime(59.999), "60.00 s");
    EXPECT_EQ(takeTime(60), "1:00.0");
}

TEST(TakePainterTrace, aStepOfMoreThanTwoSemitonesLiftsThePen) {
    // The rise from 60 to 62 is exactly two semitones, which still joins.
    const auto joined = takeWith(1, Json{{"track", Json::array({60.0, 62.0, 62.0})}});
    // The rise of 2.5 starts a second piece, and the null frame ends it, so 62.0 stands alone
    // although it is only half a semitone away.
    const auto split = takeWith(1, Json{{"track", Json::array({60.0, 62.5, 62.5, nullptr, 62.0})}});
    const QRectF lane(0, 0, 700, 180);
    EXPECT_EQ(TakePainter(pictureOf(joined, {0, 1})).tracePieces(lane, 700).size(), 1u);
    const std::vector<QPolygonF> pieces = TakePainter(pictureOf(split, {0, 1})).tracePieces(lane, 700);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[0].size(), 1);
    EXPECT_EQ(pieces[1].size(), 2);
    EXPECT_EQ(pieces[2].size(), 1);
}

TEST(TakePainterTrace, onlyTheVisibleFramesAndOneOnEachSideAreVisited) {
    Json track = Json::array();
    for (int i = 0; i < 500; ++i) track.push_back(60.0);  // 10 s
    const auto take = takeWith(10, Json{{"track", track}});
    const std::vector<QPolygonF> pieces = TakePainter(pictureOf(take, {2.0, 3.0})).tracePieces(QRectF(0, 0, 700, 180), 700);
    ASSERT_EQ(pieces.size(), 1u);
    // Frames 99 to 150 (a frame either way for the rounding of the 20 ms frames).
    EXPECT_GE(pieces[0].size(), 51);
    EXPECT_LE(pieces[0].size(), 54);
    // The trace starts left of the lane and ends at or past its right edge, so no gap shows at the
    // borders.
    EXPECT_LT(pieces[0].front().x(), 0);
    EXPECT_GE(pieces[0].back().x(), 700);
}

TEST(TakeOverviewPainter, aFewMillisecondsLostInALongTakeAreStillOnePixelWide) {
    testing::ensureQtApp();
    const std::vector<double> peaks(60000, 0.0);  // 10 minutes of silence
    const OverviewPainter overview(peaks, 600, {{300.0, 0.004}}, std::nullopt, std::nullopt);
    const QRectF gap = overview.gapRect({300.0, 0.004}, QSizeF(700, 28));
    // 700 pixels for 600 s put 300 s at x 350; 0.004 s would be about 0.005 pixels wide, hence the
    // minimum of one.
    EXPECT_DOUBLE_EQ(gap.left(), 350);
    EXPECT_DOUBLE_EQ(gap.width(), 1);
    QImage image = canvas(700, 28);
    {
        QPainter painter(&image);
        overview.paint(painter, QSizeF(700, 28));
    }
    const QColor here = image.pixelColor(350, 14);
    const QColor beside = image.pixelColor(340, 14);
    EXPECT_GT(here.red(), beside.red() + 40);
}

TEST(TakeOverviewPainter, aTakeWithoutPeaksIsJustItsBackground) {
    testing::ensureQtApp();
    const TakeInks inks;
    // Starting from transparent, a match with the surface colour proves that the background was
    // really painted.
    QImage image = canvas(300, 28, Qt::transparent);
    {
        QPainter painter(&image);
        // A lost stretch is passed in as well, to show that without peaks it is not drawn either.
        OverviewPainter({}, 5, {{1.0, 0.5}}, std::pair{0.0, 1.0}, 2.0, inks).paint(painter, QSizeF(300, 28));
    }
    for (int x = 8; x < 292; x += 7)
        for (int y = 6; y < 22; y += 3) ASSERT_EQ(image.pixelColor(x, y).rgba(), inks.surface.rgba()) << x << "," << y;
    // Neither is a waveform drawn on the canvas.
    const auto take = takeWith(5, Json());
    TakePicture picture = pictureOf(take, {0, 5});
    // A position before the visible span keeps its mark off the canvas.
    picture.position = -1;
    QImage drawn = canvas(300, 118);
    {
        QPainter painter(&drawn);
        TakePainter(picture, inks).paint(painter, QSizeF(300, 118));
    }
    const TakeLanes lanes = TakePainter::lanes(QSizeF(300, 118));
    // The 100 pixels above the ruler put the wave lane at 60 to 100, so rows 63 to 92 are
    // searched, clear of its top edge.
    EXPECT_EQ(pixelsNear(drawn, QRect(10, static_cast<int>(lanes.wave.top()) + 3, 280, 30), inks.faint, 30), 0);
}

}  // namespace
}  // namespace ondrel::app
