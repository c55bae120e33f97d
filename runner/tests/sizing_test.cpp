#include "runner/sizing.hpp"

#include <gtest/gtest.h>

namespace ondrel::runner {
namespace {

TEST(Sizing, keepsTheClientAreaAt16By10) {
    struct Case {
        SizingEdge edge;
        Rect proposed;
        int frameWidth;
        int frameHeight;
        Rect kept;
    };
    // A window at (100, 50) with borders of 16 × 39 pixels.
    const Case cases[] = {
        // Right edge: client width 1001 gives a height of 625 (10010 / 16).
        {SizingEdge::right, {100, 50, 100 + 16 + 1001, 50 + 39 + 700}, 16, 39, {100, 50, 1117, 50 + 39 + 625}},
        {SizingEdge::left, {100, 50, 100 + 16 + 1001, 900}, 16, 39, {100, 50, 1117, 714}},
        // Top edge: client height 601 gives a width of 961 (9616 / 10).
        {SizingEdge::top, {100, 50, 2000, 50 + 39 + 601}, 16, 39, {100, 50, 100 + 16 + 961, 690}},
        {SizingEdge::bottom, {100, 50, 2000, 50 + 39 + 601}, 16, 39, {100, 50, 1077, 690}},
        // The top corners move the top edge, never the bottom.
        {SizingEdge::topLeft, {100, 50, 100 + 16 + 1001, 1000}, 16, 39, {100, 1000 - 39 - 625, 1117, 1000}},
        {SizingEdge::topRight, {100, 50, 100 + 16 + 1280, 1000}, 16, 39, {100, 1000 - 39 - 800, 1396, 1000}},
        // The bottom corners keep the width the mouse gives.
        {SizingEdge::bottomLeft, {10, 10, 10 + 16 + 1280, 300}, 16, 39, {10, 10, 1306, 10 + 39 + 800}},
        {SizingEdge::bottomRight, {10, 10, 10 + 16 + 641, 300}, 16, 39, {10, 10, 667, 10 + 39 + 400}},
        // Without borders (the client area is the rectangle).
        {SizingEdge::right, {10, 10, 1011, 500}, 0, 0, {10, 10, 1011, 635}},
    };
    for (const Case& c : cases) {
        const Rect kept = sizeTo16By10(c.edge, c.proposed, c.frameWidth, c.frameHeight);
        EXPECT_EQ(kept, c.kept) << static_cast<int>(c.edge) << ": " << kept.left << "," << kept.top << ","
                                << kept.right << "," << kept.bottom;
    }
}

TEST(Sizing, aWindowNeverGrowsPastTheScreensAvailableArea) {
    struct Case {
        QSize size;
        QSize room;
        QSize kept;
    };
    const Case cases[] = {
        {{1280, 800}, {1920, 1050}, {1280, 800}},    // fits: unchanged
        {{1920, 1200}, {1920, 1200}, {1920, 1200}},  // exactly the room
        // 1920 × 1080 asked on a 1940 × 1100 screen, the 16:10 rule made it 1920 × 1200.
        {{1920, 1200}, {1940, 1100}, {1760, 1100}},
        {{2560, 1600}, {1366, 740}, {1184, 740}},    // too high: the width from the height
        {{1600, 1000}, {1200, 1900}, {1200, 750}},   // too wide: the height from the width
        {{1280, 800}, {600, 380}, {640, 400}},       // a screen under the smallest size
        {{1280, 800}, {0, 0}, {1280, 800}},          // no screen known
    };
    for (const Case& c : cases) {
        const QSize kept = fitOnScreen(c.size, c.room);
        EXPECT_EQ(kept, c.kept) << c.size.width() << " × " << c.size.height() << " in " << c.room.width() << " × "
                                << c.room.height() << " gave " << kept.width() << " × " << kept.height();
    }
}

TEST(Sizing, onlyAHeightChangeCountsAsTheBottomEdge) {
    EXPECT_EQ(edgeOf({1280, 800}, {1280, 900}), SizingEdge::bottom);
    EXPECT_EQ(edgeOf({1280, 800}, {1300, 800}), SizingEdge::right);
    EXPECT_EQ(edgeOf({1280, 800}, {1300, 900}), SizingEdge::right);
    EXPECT_EQ(edgeOf({-1, -1}, {1280, 800}), SizingEdge::right);  // the first size of all
}

}  // namespace
}  // namespace ondrel::runner
