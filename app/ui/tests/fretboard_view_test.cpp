// The neck window: its geometry numbers, and its drawing painted into images and read back by
// pixel colour (nut or left wire, strings, inlays, marks, fret numbers), the lead offset of a
// focus, and the spoken description.
#include "app/engine/tests/qt_app.hpp"
#include "app/ui/tests/pixels.hpp"
#include "app/l10n/strings.hpp"
#include "app/ui/fretboard_view/fretboard_view.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ondrel::app {
namespace {

namespace fb = fretboard;

const QStringList six{"E2", "A2", "D3", "G3", "B3", "E4"};
// Pure colours for the palette's ink and faint, so the numbers' colour is told apart.
constexpr fb::Colours numbers{0xFF0000FF, 0xFF00FF00};

class FretboardViewTest : public ::testing::Test {
  public:
    void SetUp() override { testing::ensureQtApp(); }

    static QImage paint(const fb::Neck& neck, const std::vector<FretNote>& notes = {}, const QStringList& strings = six) {
        QImage image(static_cast<int>(std::ceil(neck.width())), static_cast<int>(std::ceil(neck.height())),
                     QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        fb::paint(p, neck, strings, notes, numbers);
        return image;
    }
    static QRgb at(const QImage& image, double x, double y) {
        return image.pixel(static_cast<int>(std::floor(x)), static_cast<int>(std::floor(y)));
    }
    static bool anyNear(const QImage& image, QRectF area, QRgb colour, int tolerance) {
        const QRect box = area.toAlignedRect().intersected(image.rect());
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255 && testing::colourDistance(image.pixel(x, y), colour) <= tolerance) return true;
        return false;
    }
    static QRectF numberBox(const fb::Neck& neck, int fret) {
        const double y = neck.middleY() + neck.widthAt(neck.x(neck.last())) / 2 + 12;
        return {neck.x(fret) - 8, y - 7, 16, 14};
    }
};

TEST_F(FretboardViewTest, geometryAndScaleClamp) {
    EXPECT_DOUBLE_EQ(fb::wireDistance(12), 647.7 / 2);
    EXPECT_NEAR(fb::wireDistance(24), 647.7 * 0.75, 1e-9);
    // A narrow room: 2.6 and wider than the room; a wide room for a short window: 3.4.
    const fb::Neck narrow(0, 24, 300);
    EXPECT_DOUBLE_EQ(narrow.scale(), 2.6);
    EXPECT_GT(narrow.width(), 300);
    const fb::Neck wide(0, 12, 1400);
    EXPECT_DOUBLE_EQ(wide.scale(), 3.4);
    EXPECT_LT(wide.width(), 1400);
    // Unclamped, the drawing is the available width plus 4.
    for (double w : {1000.0, 1100.0}) {
        const fb::Neck fitted(0, 12, w);
        EXPECT_GT(fitted.scale(), 2.6);
        EXPECT_LT(fitted.scale(), 3.4);
        EXPECT_NEAR(fitted.width(), w + 4, 1e-9);
    }
    // The left edge at 70: the nut, or the wire before the window.
    EXPECT_DOUBLE_EQ(wide.x(0), 70);
    const fb::Neck fifth(5, 7, 1000);
    EXPECT_DOUBLE_EQ(fifth.from(), fb::wireDistance(4));
    EXPECT_DOUBLE_EQ(fifth.x(4), 70);
    // 42 mm at the nut, 50 over the whole scale; the centre line leaves 12 above the widest point.
    EXPECT_DOUBLE_EQ(wide.widthAt(70), 42 * 3.4);
    EXPECT_DOUBLE_EQ(wide.widthAt(0), 42 * 3.4);
    EXPECT_DOUBLE_EQ(wide.middleY(), wide.widthAt(wide.x(12)) / 2 + 12);
    EXPECT_DOUBLE_EQ(wide.height(), wide.widthAt(wide.x(12)) + 50);
    // Strings 9 % inside the edges, string 0 at the bottom; a lone string on the centre line.
    const double x = wide.x(3);
    const double v = wide.widthAt(x);
    EXPECT_DOUBLE_EQ(wide.stringY(0, 6, x), wide.middleY() + v / 2 - 0.09 * v);
    EXPECT_DOUBLE_EQ(wide.stringY(5, 6, x), wide.middleY() - v / 2 + 0.09 * v);
    EXPECT_DOUBLE_EQ(wide.stringY(0, 1, x), wide.middleY());
}

TEST_F(FretboardViewTest, gaugesAndIntervalColours) {
    std::vector<double> gauges6, gauges7;
    for (int k = 0; k < 6; ++k) gauges6.push_back(fb::gauge(k, 6));
    for (int k = 0; k < 7; ++k) gauges7.push_back(fb::gauge(k, 7));
    EXPECT_EQ(gauges6, (std::vector<double>{1.17, 0.91, 0.66, 0.43, 0.33, 0.254}));
    EXPECT_EQ(gauges7, (std::vector<double>{1.17, 0.91, 0.66, 0.43, 0.43, 0.33, 0.254}));
    EXPECT_TRUE(fb::wound(0.66));
    EXPECT_FALSE(fb::wound(0.43));
    EXPECT_DOUBLE_EQ(fb::gauge(0, 1), 1.17);
    for (int interval : {0, 12, -12, 24}) EXPECT_EQ(fb::intervalColour(interval), 0xFFFF6B6Bu) << interval;
    EXPECT_EQ(fb::intervalColour(7), 0xFFFFA94Du);
    EXPECT_EQ(fb::intervalColour(-1), 0xFFE6EE9Cu);
    EXPECT_EQ(fb::intervalColour(15), 0xFF7DA7FFu);
}

TEST_F(FretboardViewTest, nutWindowOpenMarksAndNumbers) {
    const fb::Neck neck(0, 12, 1000);
    const QImage bare = paint(neck);
    const double ym = neck.middleY();
    // The nut ends at x(0), 7 wide; no wire before it.
    EXPECT_LE(testing::colourDistance(at(bare, neck.x(0) - 3, ym), 0xFFEFE8D4), 2);
    // Strings begin at the nut's left side.
    const double y0 = neck.stringY(0, 6, neck.x(0));
    EXPECT_GT(qAlpha(at(bare, neck.x(0) - 6, y0)), 200);
    EXPECT_EQ(qAlpha(at(bare, neck.x(0) - 10, y0)), 0);
    // "0" stands under the nut in faint; 3 in ink; 4 in faint.
    EXPECT_TRUE(anyNear(bare, numberBox(neck, 0), numbers.faint, 40));
    EXPECT_TRUE(anyNear(bare, numberBox(neck, 3), numbers.ink, 40));
    EXPECT_FALSE(anyNear(bare, numberBox(neck, 3), numbers.faint, 40));
    EXPECT_TRUE(anyNear(bare, numberBox(neck, 4), numbers.faint, 40));
    EXPECT_FALSE(anyNear(bare, numberBox(neck, 4), numbers.ink, 40));

    // An open-string mark 24 px left of the nut; a later mark on the same place covers an earlier one.
    const std::vector<FretNote> marks{{0, 0, "E", 0, "1"}, {3, 2, "A", 0, "4"}, {3, 2, "A", 7, "5"}};
    const QImage marked = paint(neck, marks);
    const double cx = neck.x(0) - 24;
    const double cy = neck.stringY(0, 6, cx);
    EXPECT_EQ(at(marked, cx - 14, cy), 0xFFFF6B6Bu);
    EXPECT_LE(testing::colourDistance(at(marked, cx + 14, cy), qRgb(0xFF * 78 / 100, 0x6B * 78 / 100, 0x6B * 78 / 100)), 2);
    const double fx = (neck.x(1) + neck.x(2)) / 2;
    EXPECT_EQ(at(marked, fx - 14, neck.stringY(3, 6, fx)), 0xFFFFA94Du);
}

TEST_F(FretboardViewTest, windowFromFifthFretDrawsPlainLeftWireAndSkipsLowerMarks) {
    const fb::Neck neck(5, 7, 1000);
    const std::vector<FretNote> marks{{2, 3, "C", 0, "1"}, {2, 0, "D", 0, "1"}, {2, 12, "E", 5, "4"}};
    const QImage image = paint(neck, marks);
    const double ym = neck.middleY();
    auto brightest = [&](double x) {
        int most = 0;
        for (int px = static_cast<int>(x) - 3; px <= static_cast<int>(x) + 3; ++px)
            most = std::max(most, qRed(image.pixel(px, static_cast<int>(ym))));
        return most;
    };
    EXPECT_EQ(at(image, neck.x(4), ym), 0xFF8A8D91u);  // the wire before the window, plain
    EXPECT_LE(brightest(neck.x(4)), 0x8A + 2);
    EXPECT_GE(brightest(neck.x(5)), 0xC0);  // a window wire carries its highlight
    // Marks below fret 5 are skipped; the one at 12 is drawn.
    bool root = false;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) root = root || image.pixel(x, y) == 0xFFFF6B6Bu;
    EXPECT_FALSE(root);
    const double x12 = (neck.x(11) + neck.x(12)) / 2;
    EXPECT_EQ(at(image, x12 - 14, neck.stringY(2, 6, x12)), 0xFF81C784u);
    // Numbers 5 … 12 only; the strings start at the left wire.
    EXPECT_FALSE(anyNear(image, numberBox(neck, 4), numbers.faint, 40));
    EXPECT_TRUE(anyNear(image, numberBox(neck, 5), numbers.ink, 40));
    EXPECT_TRUE(anyNear(image, numberBox(neck, 6), numbers.faint, 40));
    EXPECT_EQ(qAlpha(at(image, neck.x(4) - 6, neck.stringY(0, 6, neck.x(4)))), 0);
}

TEST_F(FretboardViewTest, inlaysOnTheirFrets) {
    const fb::Neck neck(0, 24, 300);
    const QImage image = paint(neck);
    const double ym = neck.middleY();
    for (int k = 1; k <= 24; ++k) {
        const double cx = (neck.x(k - 1) + neck.x(k)) / 2;
        const bool one = k == 3 || k == 5 || k == 7 || k == 9 || k == 15 || k == 17 || k == 19 || k == 21;
        const bool two = k == 12 || k == 24;
        EXPECT_EQ(testing::colourDistance(at(image, cx + 2, ym + 1), 0xFFEDE6D6) <= 6, one) << k;
        const double apart = 0.22 * neck.widthAt(cx);
        EXPECT_EQ(testing::colourDistance(at(image, cx + 2, ym + apart + 1), 0xFFEDE6D6) <= 6, two) << k;
        EXPECT_EQ(testing::colourDistance(at(image, cx + 2, ym - apart + 1), 0xFFEDE6D6) <= 6, two) << k;
    }
    // The grain is the same at every paint.
    EXPECT_EQ(paint(neck), image);
}

TEST_F(FretboardViewTest, leadOffsetOfAFocus) {
    const fb::Neck neck(0, 17, 500);
    EXPECT_DOUBLE_EQ(fb::lead(neck, std::nullopt, 500), 0);
    // Just far enough to show fret 9's wire with 24 px to spare ...
    const double offset = fb::lead(neck, std::pair{7, 9}, 500);
    EXPECT_GT(offset, 0);
    EXPECT_NEAR(neck.x(9) + 24 - offset, 500, 1e-9);
    // ... but never pushing fret 6's wire past 24 px from the left edge.
    const double held = fb::lead(neck, std::pair{7, 9}, 200);
    EXPECT_NEAR(neck.x(6) - held, 24, 1e-9);
    // A focus inside a wide viewport needs no scroll.
    EXPECT_DOUBLE_EQ(fb::lead(neck, std::pair{1, 3}, 2000), 0);

    // The view takes it at its first layout and keeps its scroll afterwards.
    FretboardView view;
    view.setStrings(six);
    view.setFrets(17);
    view.setFretFocus(std::pair{7, 9});
    view.setSize({500, 200});
    EXPECT_NEAR(view.scrollX(), offset, 1e-9);
    EXPECT_NEAR(view.implicitHeight(), view.neck().height(), 1e-9);
    view.setFretFocus(std::pair{15, 17});
    view.setNotes({{0, 16, "G#", 4, "3"}});
    EXPECT_NEAR(view.scrollX(), offset, 1e-9);
    view.setScrollX(1e9);
    EXPECT_NEAR(view.scrollX(), view.drawingWidth() - 500, 1e-9);
}

TEST_F(FretboardViewTest, spokenDescriptionAndALoneString) {
    const std::vector<FretNote> marks{{0, 3, "G", 0, "1"}, {5, 15, "G", 0, "1"}, {2, 2, "E", 9, "6"}};
    EXPECT_EQ(fb::description(S(false), 0, 12, marks),
              QStringLiteral("Fretboard, frets 0 to 12: string 1 fret 3 G, degree 1, string 6 fret 15 G, degree 1, "
                             "string 3 fret 2 E, degree 6"));
    EXPECT_EQ(fb::description(S(false), 5, 9, {}), QStringLiteral("Fretboard, frets 5 to 9: "));
    FretboardView view;
    view.setFirstFret(3);
    view.setFrets(4);
    view.setNotes(marks);
    EXPECT_TRUE(view.description().startsWith(QStringLiteral("Fretboard, frets 3 to 7: string 1 fret 3 G")));

    // One string lies on the neck's centre line.
    const fb::Neck neck(0, 5, 600);
    const QImage image = paint(neck, {{0, 2, "A", 0, "1"}}, {"A2"});
    const double fx = (neck.x(1) + neck.x(2)) / 2;
    EXPECT_EQ(at(image, fx - 14, neck.middleY()), 0xFFFF6B6Bu);
    EXPECT_GT(qRed(at(image, (neck.x(3) + neck.x(4)) / 2, neck.middleY())), 0x60);  // the string itself, not the board
}

}  // namespace
}  // namespace ondrel::app
