// The tab strip, judged bars, loop band and the view item, painted into images: geometry read
// back from pixel colours, the note texts, let rings, repeating passes, and the cursor read once
// per frame.
#include "app/engine/tests/qt_app.hpp"
#include "app/ui/tests/pixels.hpp"
#include "app/lessons/tab.hpp"
#include "app/protocol/json.hpp"
#include "app/ui/tab_view/tab_paint.hpp"
#include "app/ui/tab_view/tab_view.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace ondrel::app {
namespace {

namespace tp = tab_paint;

Tab viewTabOf(const char* json) { return Tab::fromJson(Json::parse(json)); }

class TabViewTest : public ::testing::Test {
  public:
    void SetUp() override { testing::ensureQtApp(); }

    static QImage paper(QSize size) {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(QColor::fromRgba(tp::paper));
        return image;
    }
    static QImage strip(const Tab& tab, double c, QSize size = {800, 150}) {
        QImage image = paper(size);
        QPainter p(&image);
        tp::paintTab(p, QSizeF(size), tab, c);
        return image;
    }
    // Whether any pixel of the rectangle lies within tolerance of the colour.
    static bool anyNear(const QImage& image, QRect area, QRgb colour, int tolerance = 40) {
        area = area.intersected(image.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (testing::colourDistance(image.pixel(x, y), colour) <= tolerance) return true;
        return false;
    }
    // Whether every pixel of the rectangle is bare paper.
    static bool bare(const QImage& image, QRect area) {
        area = area.intersected(image.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (image.pixel(x, y) != tp::paper) return false;
        return true;
    }
};

TEST_F(TabViewTest, geometryAndTapPositions) {
    const double w = 800;
    EXPECT_DOUBLE_EQ(tp::xOf(3, 3, w), 200);
    EXPECT_DOUBLE_EQ(tp::xOf(4.5, 3, w), 200 + 1.5 * 72);
    // A tap 72 px right of the cursor reports c + 1; at the left edge c − W/288.
    EXPECT_DOUBLE_EQ(tp::positionAt(200 + 72, 3, w), 4);
    EXPECT_DOUBLE_EQ(tp::positionAt(0, 3, w), 3 - w / 288);
    EXPECT_DOUBLE_EQ(tp::positionAt(0, -7.25, w), -7.25 - w / 288);
    struct Case {
        double h;
        int strings;
        double spacing;
    };
    for (const Case& k : {Case{150, 6, 22}, Case{60, 6, 14}, Case{1000, 6, 30}, Case{100, 4, 20}, Case{40, 1, 30}})
        EXPECT_DOUBLE_EQ(tp::stringSpacing(k.h, k.strings), k.spacing) << k.h << " " << k.strings;

    // The view item: its drawing is 20 in from every edge, and taps report through the same rule.
    TabView view;
    view.setSize({840, 190});
    view.setCursorFunction([] { return 2.5; });
    view.frame();
    EXPECT_DOUBLE_EQ(view.positionAt(20 + 200 + 72), 3.5);
    EXPECT_DOUBLE_EQ(view.positionAt(20), 2.5 - 800.0 / 288);
    EXPECT_EQ(view.acceptedMouseButtons(), Qt::NoButton);  // no tap handler: taps are not detected
    double tapped = 0;
    view.setOnTap([&](double at) { tapped = at; });
    EXPECT_EQ(view.acceptedMouseButtons(), Qt::LeftButton);
    (void)tapped;
}

TEST_F(TabViewTest, noteTexts) {
    struct Case {
        const char* token;
        const char* text;
    };
    const Case cases[] = {{"1.7h", "7h"}, {"1.5b1", "5b½"}, {"1.12n", "<12>"}, {"1.3t", "(3)"}, {"1.5r", "5"},
                          {"1.5b", "5b"}, {"1.5b2", "5b"},   {"1.5b3", "5b1½"}, {"1.5b4", "5b2"}, {"1.9hbv", "9hbv"}};
    for (const Case& c : cases) {
        const TabBar bar = TabBar::parse(std::string(c.token) + " - - -", 4, 6);
        EXPECT_EQ(tp::shown(bar.steps[0].notes[0]), QString::fromUtf8(c.text)) << c.token;
    }
}

TEST_F(TabViewTest, stringsGridAndCursorLine) {
    const Tab tab = viewTabOf(R"({"bars":["- - - -","- - - -"]})");
    const QImage image = strip(tab, 0);
    const double s = tp::stringSpacing(150, 6);  // 22
    // Six string lines 22 apart from y 28, in the string-line colour between clicks.
    for (int k = 1; k <= 6; ++k)
        EXPECT_TRUE(anyNear(image, QRect(236, static_cast<int>(tp::stringY(k, s)) - 1, 1, 2), tp::stringLine(), 80)) << k;
    EXPECT_TRUE(bare(image, QRect(236, static_cast<int>(tp::stringY(1, s)) + 2, 1, 18)));
    // Bar lines at positions 0 and 4 (x 200, 488), a tick above the top string at click 1.
    EXPECT_TRUE(anyNear(image, QRect(487, 60, 2, 1), tp::playedInk, 60));
    EXPECT_TRUE(anyNear(image, QRect(271, 25, 2, 1), tp::muted, 65));
    EXPECT_TRUE(bare(image, QRect(271, 60, 2, 1)));
    // The cursor line at W/4 runs from y 20 to 8 below the bottom string.
    EXPECT_TRUE(anyNear(image, QRect(199, 21, 2, 1), tp::accent, 10));
    EXPECT_TRUE(anyNear(image, QRect(199, 28 + 5 * 22 + 7, 2, 1), tp::accent, 10));
    EXPECT_FALSE(anyNear(image, QRect(199, 28 + 5 * 22 + 10, 2, 1), tp::accent, 10));
}

TEST_F(TabViewTest, beforeBarOneTheLastBarsShowAndCountsGoOn) {
    // Bar 1 on string 1, the last bar on string 2.
    const Tab tab = viewTabOf(R"({"bars":["1.0 1.0 1.0 1.0","2.5 2.5 2.5 2.5"]})");
    const double c = -2;
    const QImage image = strip(tab, c);
    const double s = tp::stringSpacing(150, 6);
    auto box = [&](double p, int string) {
        const int x = static_cast<int>(tp::xOf(p, c, 800) + 8);
        return QRect(x - 4, static_cast<int>(tp::stringY(string, s)) - 6, 9, 12);
    };
    // The last bar's notes left of bar 1: played before the cursor, still to come after it.
    EXPECT_TRUE(anyNear(image, box(-4, 2), tp::playedInk, 20));
    EXPECT_FALSE(anyNear(image, box(-4, 1), tp::playedInk, 20));
    EXPECT_TRUE(anyNear(image, box(-1, 2), tp::ink, 20));
    EXPECT_TRUE(anyNear(image, box(1, 1), tp::ink, 20));
    // Counts go on without a gap: the click before bar 1 is the last bar's fourth.
    EXPECT_EQ(tp::inBar(tab, -1), 3);
    EXPECT_EQ(tp::inBar(tab, -4), 0);
    EXPECT_TRUE(anyNear(image, QRect(static_cast<int>(tp::xOf(-4, c, 800)) - 1, 60, 2, 1), tp::playedInk, 60));
    // A cursor beyond the tab's length shows bar 1 again.
    const QImage again = strip(tab, 8 + 0.5);
    EXPECT_TRUE(anyNear(again, QRect(static_cast<int>(tp::xOf(9, 8.5, 800) + 4), 22, 9, 12), tp::ink, 20));
}

TEST_F(TabViewTest, letRingRunsToTheNextUntiedNoteOrTheEndOfThePass) {
    // A ring on string 1 at 0, a tie on string 1 at 1 (it does not end the ring), the next untied
    // note on string 1 at 3.
    const Tab tab = viewTabOf(R"({"bars":["1.5r 1.5t 2.0 1.7"]})");
    const double c = -5;  // everything to come, in ink
    const QImage image = strip(tab, c);
    const int x0 = static_cast<int>(tp::xOf(0, c, 800));  // 200 − 360 + 360: integral
    const int end = static_cast<int>(tp::xOf(3, c, 800)) - 3;
    // Dashes 4 long every 7 from the note's centre (x0 + 8): one across x(2) + 8, one cut at end.
    const int across = x0 + 8 + 7 * 20 + 1;
    EXPECT_TRUE(anyNear(image, QRect(across, 27, 1, 2), tp::ink, 30));
    EXPECT_FALSE(anyNear(image, QRect(x0 + 8 + 7 * 20 + 5, 27, 1, 2), tp::ink, 30));  // the gap between dashes
    EXPECT_TRUE(anyNear(image, QRect(end - 1, 27, 1, 2), tp::ink, 30));
    EXPECT_FALSE(anyNear(image, QRect(end, 27, 2, 2), tp::ink, 30));
    // The step itself shows "5" alone.
    EXPECT_EQ(tp::shown(tab.bars()[0].steps[0].notes[0]), QStringLiteral("5"));

    // The last note played on its string rings to the start of the next pass.
    const Tab last = viewTabOf(R"({"bars":["2.0 1.5r 2.0 2.0"]})");
    const QImage tail = strip(last, -4);
    const int passEnd = static_cast<int>(tp::xOf(4, -4, 800)) - 3;
    EXPECT_TRUE(anyNear(tail, QRect(passEnd - 1, 27, 1, 2), tp::ink, 30));
    EXPECT_FALSE(anyNear(tail, QRect(passEnd, 27, 2, 2), tp::ink, 30));

    // A ringing note far left of the view still draws the part of its ring that reaches in.
    const Tab longRing = viewTabOf(R"({"beats":16,"bars":["1.5r - - - - - - - - - - - - - - -"]})");
    const QImage reach = strip(longRing, 6);  // the note lies 432 px left of the cursor, x −232
    EXPECT_TRUE(anyNear(reach, QRect(0, 27, 60, 2), tp::playedInk, 30));
}

TEST_F(TabViewTest, judgedBarsOnEveryPassAndEmptyMapAddsNoLayer) {
    const Tab tab = viewTabOf(R"({"bars":["1.0 1.2 1.3 1.5","2.0 2.2 2.3 2.5"]})");
    std::map<std::int64_t, BarHeard> heard;
    heard[0] = BarHeard{{NoteHeard::right, NoteHeard::right, NoteHeard::right, NoteHeard::right}};
    heard[1] = BarHeard{{NoteHeard::right, NoteHeard::wrong, NoteHeard::off, NoteHeard::missed}};
    heard[7] = BarHeard{{NoteHeard::right}};  // outside the tab: never drawn
    const QSize size(800, 150);
    const double row = 28 + 5 * 22 + 16;  // 154, held at H − 6 = 144
    EXPECT_GT(row, 144);
    for (double c : {0.5, 8.5, -7.5}) {  // pass 0, pass 1, pass −1: the same place in the bars
        QImage image = paper(size);
        QPainter p(&image);
        tp::paintHeard(p, QSizeF(size), tab, c, heard, 0);
        p.end();
        const double bar0 = std::floor(c / 8) * 8;
        auto at = [&](double pos) { return static_cast<int>(std::lround(tp::xOf(bar0 + pos, c, 800))); };
        // A clean bar's band is green, a faulty one's red.
        const QRgb band0 = image.pixel(at(0) + 30, 80);
        const QRgb band1 = image.pixel(at(4) + 30, 80);
        EXPECT_GT(qGreen(band0), qRed(band0)) << c;
        EXPECT_GT(qRed(band1), qGreen(band1)) << c;
        // The marks: a dot, a cross, a ring and a dash at each step's head, 6 above the bottom.
        EXPECT_TRUE(anyNear(image, QRect(at(0) + 7, 143, 3, 3), tp::signal, 30)) << c;
        EXPECT_TRUE(anyNear(image, QRect(at(5) + 5, 141, 7, 7), tp::danger, 40)) << c;
        EXPECT_TRUE(anyNear(image, QRect(at(6) + 5, 141, 7, 7), tp::accentInk, 40)) << c;
        EXPECT_TRUE(anyNear(image, QRect(at(7) + 5, 143, 7, 2), tp::muted, 30)) << c;
        EXPECT_FALSE(anyNear(image, QRect(at(6) + 7, 143, 3, 2), tp::accentInk, 40)) << c;  // a ring is hollow
    }

    // An empty map paints nothing more than none at all.
    const std::map<std::int64_t, BarHeard> empty;
    tp::TabPicture without{&tab, 1.25, false, nullptr, std::nullopt};
    tp::TabPicture withEmpty{&tab, 1.25, false, &empty, std::nullopt};
    QImage a = paper({840, 190}), b = paper({840, 190});
    {
        QPainter p(&a);
        tp::paintView(p, QSizeF(840, 190), without);
    }
    {
        QPainter p(&b);
        tp::paintView(p, QSizeF(840, 190), withEmpty);
    }
    EXPECT_EQ(a, b);
    TabView view;
    view.setHeard(empty);
    EXPECT_FALSE(view.hasHeardLayer());
    view.setHeard(heard);
    EXPECT_TRUE(view.hasHeardLayer());
}

TEST_F(TabViewTest, loopBandOnEveryPass) {
    const Tab tab = viewTabOf(R"({"bars":["- - - -","- - - -"]})");
    const QSize size(800, 150);
    QImage image = paper(size);
    {
        QPainter p(&image);
        tp::paintLoop(p, QSizeF(size), tab, 3, 1, 3);
    }
    // Passes 0 and 1 in view: from 1 to 3 and from 9 to 11.
    for (double from : {1.0, 9.0}) {
        const int x1 = static_cast<int>(tp::xOf(from, 3, 800));
        const QRgb inside = image.pixel(x1 + 40, 75);
        EXPECT_NE(inside, tp::paper) << from;
        EXPECT_TRUE(anyNear(image, QRect(x1, 75, 1, 1), tp::accent, 120)) << from;
    }
    EXPECT_EQ(image.pixel(static_cast<int>(tp::xOf(5, 3, 800)), 75), tp::paper);
}

TEST_F(TabViewTest, staffOnlyAboveHeight170AndCursorNotFiniteDrawsAtZero) {
    const Tab tab = viewTabOf(R"({"bars":["- - - -"]})");
    auto view = [&](int drawingHeight, double c, bool notation) {
        const QSize size(840, drawingHeight + 40);
        QImage image = paper(size);
        QPainter p(&image);
        tp::paintView(p, QSizeF(size), tp::TabPicture{&tab, c, notation, nullptr, std::nullopt});
        return image;
    };
    const int x = 20 + 200 + 30;  // between clicks
    const QImage low = view(170, 0, true);
    EXPECT_TRUE(anyNear(low, QRect(x, 20 + 28 - 1, 1, 2), tp::stringLine(), 80));
    const QImage high = view(171, 0, true);
    EXPECT_TRUE(bare(high, QRect(x, 20 + 28 - 1, 1, 2)));
    EXPECT_TRUE(anyNear(high, QRect(x, 20 + 110 + 28 - 1, 1, 2), tp::stringLine(), 80));
    EXPECT_TRUE(anyNear(high, QRect(x, 20 + 80 - 1, 1, 2), tp::stringLine(), 80));  // the staff's bottom line
    EXPECT_EQ(view(171, 0, false), view(171, 0, false));
    EXPECT_NE(view(171, 0, false), high);

    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity()})
        EXPECT_EQ(view(171, bad, true), high);
    EXPECT_EQ(tp::safeCursor(1e300), 4503599627370496.0);
    EXPECT_NO_THROW(view(171, 1e300, true));
}

TEST_F(TabViewTest, cursorReadOncePerFrameRepaintsOnlyOnChange) {
    TabView view;
    view.setSize({840, 190});
    view.setTab(std::make_shared<const Tab>(viewTabOf(R"({"bars":["1.0 1.0 1.0 1.0"]})")));
    const int base = view.repaints();
    EXPECT_FALSE(view.frame());  // no cursor: it stays at 0
    double value = 1.5;
    int reads = 0;
    view.setCursorFunction([&] {
        ++reads;
        return value;
    });
    EXPECT_TRUE(view.frame());
    EXPECT_FALSE(view.frame());
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(view.repaints(), base + 1);
    EXPECT_DOUBLE_EQ(view.cursor(), 1.5);
    value = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(view.frame());
    EXPECT_TRUE(view.frame());  // NaN never equals the last value
    EXPECT_EQ(view.repaints(), base + 3);
    EXPECT_DOUBLE_EQ(view.positionAt(20 + 200), 0);  // drawn and tapped as position 0

    // The same tab object again is no change; another one is.
    auto tab = std::make_shared<const Tab>(viewTabOf(R"({"bars":["1.0 1.0 1.0 1.0"]})"));
    view.setTab(tab);
    const int now = view.repaints();
    view.setTab(tab);
    view.setNotation(false);
    EXPECT_EQ(view.repaints(), now);
    view.setNotation(true);
    view.setLoop(std::pair{1.0, 2.0});
    EXPECT_EQ(view.repaints(), now + 2);
}

}  // namespace
}  // namespace ondrel::app
