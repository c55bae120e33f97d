// The rig page's room arithmetic with numbers: frames, island lines, keys, the board's rows, the
// studio scene's horizon, rug and band, far gear, contact shadows and the mascot's ground.
#include "app/ui/rig_page/room_layout.hpp"
#include "app/ui/studio_scene.hpp"

#include <Qt>

#include <gtest/gtest.h>

#include <vector>

namespace ondrel::app::testing {
namespace {

// Ids run from 1 and every block gets the same size, so a row's width depends only on the count.
// The defaults, 172 by 256, are behind most of the literals below: n pedals measure n * (172 + 18)
// + 24, which gives 404 for two, 594 for three and 784 for four.
std::vector<RoomGear> pedals(int n, double w = 172, double h = 256, double under = 0) {
    std::vector<RoomGear> out;
    for (int i = 0; i < n; ++i) out.push_back(RoomGear{i + 1, w, h, under});
    return out;
}

// Equality belongs to the room: the rack begins only once the height exceeds the width.
TEST(RoomFrameTest, AsWideAsHighIsTheRoomAndOnePixelHigherTheRack) {
    EXPECT_TRUE(roomFrame(QSizeF(800, 800)));
    EXPECT_FALSE(roomFrame(QSizeF(800, 801)));
    EXPECT_TRUE(roomFrame(QSizeF(1280, 800)));
}

// Both limits are inclusive, so 900 and 1161 still give one line while 899 and 1160 fold. Without
// snapshots there is nothing to fold, and even 400 stays on one line.
TEST(RoomFrameTest, TheIslandTakesOneLineFrom900WideWithSnapshots) {
    using I = IslandItem;
    EXPECT_EQ(islandLines(true, 900), (std::vector<std::vector<I>>{{I::snapshots, I::tools, I::io}}));
    EXPECT_EQ(islandLines(true, 899), (std::vector<std::vector<I>>{{I::snapshots}, {I::tools, I::io}}));
    EXPECT_EQ(islandLines(false, 400), (std::vector<std::vector<I>>{{I::tools, I::io}}));
    // Wider than 900 but narrower than what its parts need at their narrowest: folded all the same.
    EXPECT_EQ(islandLines(true, 1160, 1161), (std::vector<std::vector<I>>{{I::snapshots}, {I::tools, I::io}}));
    EXPECT_EQ(islandLines(true, 1161, 1161), (std::vector<std::vector<I>>{{I::snapshots, I::tools, I::io}}));
}

// Digits 1 to 9 map to the zero-based index digit - 1, and 0 recalls nothing. One modifier of any
// listed kind turns the key off, including the keypad flag Qt sets on number pad digits.
TEST(RoomFrameTest, KeysWithoutModifiersOnly) {
    struct Case {
        int key;
        int modifiers;
        PageKey action;
        int index;
    };
    const Case cases[] = {
        {Qt::Key_3, 0, PageKey::recall, 2},
        {Qt::Key_1, 0, PageKey::recall, 0},
        {Qt::Key_9, 0, PageKey::recall, 8},
        {Qt::Key_0, 0, PageKey::none, 0},
        {Qt::Key_1, Qt::ShiftModifier, PageKey::none, 0},
        {Qt::Key_1, Qt::ControlModifier, PageKey::none, 0},
        {Qt::Key_1, Qt::AltModifier, PageKey::none, 0},
        {Qt::Key_1, Qt::MetaModifier, PageKey::none, 0},
        {Qt::Key_1, Qt::KeypadModifier, PageKey::none, 0},
        {Qt::Key_B, 0, PageKey::scene, 0},
        {Qt::Key_B, Qt::ControlModifier, PageKey::none, 0},
        {Qt::Key_Escape, 0, PageKey::cancelLearn, 0},
    };
    for (const Case& c : cases) {
        const PageKeyAction action = pageKey(c.key, c.modifiers);
        EXPECT_EQ(action.action, c.action) << c.key << " " << c.modifiers;
        // The index has meaning only for a recall; the zeros in the other cases are fillers and
        // stay unchecked.
        if (c.action == PageKey::recall) {
            EXPECT_EQ(action.index, c.index);
        }
    }
}

TEST(BoardRowsTest, ThreePedalsSplitOneAndTwoOnATieAndStayOneRowWhenTooLow) {
    const auto three = pedals(3);
    EXPECT_DOUBLE_EQ(rowWidth(three), 594);
    // Three pedals need 594 and only 560 is there, so a second row is tried. It needs two pedal
    // heights plus the 26 between the rows' feet: 2 * 256 + 26 = 538, which just fits.
    const RoomRows rows = rowsOf(three, 560, 538);
    EXPECT_EQ(rows.rows(), 2);
    EXPECT_EQ(rows.split, 1u);  // costs 404 and 404: the smaller index
    // A tenth of a pixel less refuses the second row. The split then equals the pedal count,
    // meaning that the single row holds them all, even though it is too wide.
    const RoomRows low = rowsOf(three, 560, 537.9);
    EXPECT_EQ(low.rows(), 1);
    EXPECT_EQ(low.split, 3u);
}

TEST(BoardRowsTest, TwoEqualPedalsSplitOneAndOneAndASingleWidePedalIsOneRow) {
    // Two pedals measure 404, more than 300, and 600 is enough height for two rows.
    const RoomRows two = rowsOf(pedals(2), 300, 600);
    EXPECT_EQ(two.rows(), 2);
    EXPECT_EQ(two.split, 1u);
    // One block cannot be divided, so it keeps its row although it is three times too wide.
    const RoomRows wide = rowsOf(pedals(1, 900), 300, 600);
    EXPECT_EQ(wide.rows(), 1);
    EXPECT_EQ(rowsOf({}, 300, 600).rows(), 0);
    // Fitting in width: one row whatever the height.
    EXPECT_EQ(rowsOf(pedals(3), 594, 10).rows(), 1);
}

// The shadow is tied to the block's own height, not to the line under it: its bottom is 256 + 16 =
// 272 in both cases. Only the view's bottom moves, from 256 to 304.
TEST(BoardRowsTest, ACaptureLineCounts48HigherAndMovesTheShadowUp48) {
    std::vector<RoomGear> row = pedals(2);
    EXPECT_DOUBLE_EQ(rowHeight(row), 256);
    row[1].under = 48;
    EXPECT_DOUBLE_EQ(rowHeight(row), 304);
    const QRectF plain = contactRect(row[0]);
    const QRectF captured = contactRect(row[1]);
    EXPECT_DOUBLE_EQ(plain.width(), 172 + 24);
    EXPECT_DOUBLE_EQ(plain.height(), 28);
    // A centred shadow would start at -12, half of the extra 24; this one lies 6.72 further right.
    EXPECT_DOUBLE_EQ(plain.left(), -5.28);
    // Measured from the view's bottom (h + under): 16 below it without a line, 32 above it with one.
    EXPECT_DOUBLE_EQ((256 + 0) - plain.bottom(), -16);
    EXPECT_DOUBLE_EQ((256 + 48) - captured.bottom(), 32);
}

// The third value is the island's lower edge and the fourth the height kept free at the bottom.
// With a further 20 of margin the board ends at 800 - 106 - 20 = 674, the B of the tests below.
RoomFrame frame1280() { return RoomFrame{QSizeF(1280, 800), Insets{}, 50, 106}; }

TEST(StudioLayoutTest, NoPedalsAndNoFocus) {
    const StudioLayout l = studioLayout(frame1280(), {}, false);
    const double B = 800 - 106 - 20;
    EXPECT_DOUBLE_EQ(l.board.bottom(), B);
    EXPECT_DOUBLE_EQ(l.horizon, B - 120);
    EXPECT_DOUBLE_EQ(l.gearTop, l.horizon);
    EXPECT_FALSE(l.rug);
    EXPECT_FALSE(l.band);
    // With no row to measure from, the free width is a fixed fifth of the frame, here 256.
    EXPECT_DOUBLE_EQ(l.freeWidth, 0.2 * 1280);
    // Clamped: never higher than 60 under the island.
    const StudioLayout low = studioLayout(RoomFrame{QSizeF(1280, 400), Insets{}, 200, 106}, {}, false);
    // Unclamped, the horizon would be 400 - 106 - 20 - 120 = 154, above the island's edge at 200,
    // so 200 + 60 wins.
    EXPECT_DOUBLE_EQ(low.horizon, 260);
}

TEST(StudioLayoutTest, OneRowAndTwoRows) {
    const RoomFrame f = frame1280();
    const StudioLayout one = studioLayout(f, pedals(3), false);
    const double B = 674;
    EXPECT_EQ(one.rows.rows(), 1);
    EXPECT_DOUBLE_EQ(one.baseline, B);
    // 0.6 * 256 = 153.6 beats the minimum of 90, so the horizon is at 520.4 and the rug's top, a
    // quarter of the way down to the baseline, at 558.8.
    EXPECT_DOUBLE_EQ(one.horizon, B - std::max(90.0, 0.6 * 256));
    EXPECT_DOUBLE_EQ(one.gearTop, B - 256 - 8);
    // Asserted rather than expected, because the lines after it dereference the optional.
    ASSERT_TRUE(one.rug);
    EXPECT_DOUBLE_EQ(one.rug->centre, 640);
    EXPECT_DOUBLE_EQ(one.rug->halfWidth, 594.0 / 2 + 70);
    EXPECT_DOUBLE_EQ(one.rug->bottom, B + 40);
    EXPECT_DOUBLE_EQ(one.rug->top, one.horizon + 0.25 * (B - one.horizon));
    // With a single row the band collapses to zero height on the baseline; with two it spans from
    // the back row's foot to the front's.
    EXPECT_EQ(one.band, (Band{B, B}));
    EXPECT_DOUBLE_EQ(one.freeWidth, 1280 - (640 + 594.0 / 2) - 30);

    // Eight pedals are wider than the board: two rows of four, the back row's foot 26 above the front.
    const RoomFrame tall{QSizeF(1280, 1000), Insets{}, 50, 106};
    // Eight pedals measure 1544 against a 1280 frame, while each half needs 784. The baseline is
    // the back row's, 874 - 256 - 26 = 592.
    const StudioLayout two = studioLayout(tall, pedals(8), false);
    ASSERT_EQ(two.rows.rows(), 2);
    EXPECT_EQ(two.rows.split, 4u);
    const double B2 = 1000 - 106 - 20;
    EXPECT_DOUBLE_EQ(two.baseline, B2 - 256 - 26);
    EXPECT_DOUBLE_EQ(two.horizon, two.baseline - 64);
    EXPECT_EQ(two.band, (Band{two.baseline, B2}));
    // The tuner shows no rows.
    EXPECT_EQ(studioLayout(f, pedals(3), true).rows.rows(), 0);
}

// The tuner's column stands centred over the middle of the wall: the poster is left out while it
// shows (the note is never drawn over it), and the window stays on the wall.
TEST(StudioLayoutTest, TheTunerLeavesThePosterOutAndTheWindowIn) {
    for (const QSizeF size : {QSizeF(1280, 800), QSizeF(1920, 1080), QSizeF(1728, 1200), QSizeF(1000, 620)}) {
        const RoomFrame f{size, Insets{}, 106, 106};
        // The tuner flag goes only into studioLayout, so the poster's absence has to travel
        // through the horizon and gearTop it returns. The check inside is an EXPECT since gtest's
        // ASSERT cannot be used in a lambda that returns a value.
        const auto wall = [&](bool tuner) {
            const StudioLayout l = studioLayout(f, {}, tuner);
            const RoomGeometry g = roomGeometry(size, l.horizon, l.gearTop, std::nullopt, StudioLight::evening);
            EXPECT_FALSE(g.flat);
            return roomLayout(g.columns, g.horizon, g.wallLimit);
        };
        EXPECT_TRUE(wall(false).poster) << size.width();
        const RoomLayout tuned = wall(true);
        EXPECT_FALSE(tuned.poster) << size.width();
        EXPECT_GT(tuned.window.height, 0) << size.width();
    }
}

TEST(StudioLayoutTest, TheAmplifierSceneDropsAFarBoardOfScaleAtMost008) {
    const RoomFrame f = frame1280();
    const RoomGear amp{9, 560, 300, 0};
    const AmpScene few = ampScene(f, amp, pedals(2));
    EXPECT_GT(few.farScale, 0.08);
    EXPECT_TRUE(few.farShown);
    EXPECT_DOUBLE_EQ(few.farBoard.right(), 1280 - 18);
    // Far gear stands 10 below the horizon, so its foot is on the floor and not on the wall.
    EXPECT_DOUBLE_EQ(few.farBoard.bottom(), few.horizon + 10);
    EXPECT_DOUBLE_EQ(few.farShadow.left(), few.farBoard.left() - 8);
    EXPECT_DOUBLE_EQ(few.band.top, 674 - 30);

    // Eighty pedals measure 15224 in one row, and 7624 even when halved, so fitting them beside
    // the amplifier pushes the scale under the limit.
    const AmpScene many = ampScene(f, amp, pedals(80));
    EXPECT_LE(many.farScale, 0.08);
    EXPECT_FALSE(many.farShown);
    const AmpScene alone = ampScene(f, amp, {});
    EXPECT_DOUBLE_EQ(alone.farScale, 0);
    EXPECT_FALSE(alone.farShown);
    // The focused block stays within three quarters of the board's height.
    EXPECT_LE(few.scaled.height(), 0.75 * few.board.height() + 1e-9);
}

// The limit tested is 0.12 of the frame's width, 153.6 here, and one pixel less gives no picture
// at all.
TEST(StudioLayoutTest, TheFarAmplifierNeedsAnEighthOfTheWidth) {
    const RoomFrame f = frame1280();
    EXPECT_FALSE(farAmp(f, QSizeF(560, 300), 500, 0.12 * 1280 - 1));
    const auto far = farAmp(f, QSizeF(560, 300), 500, 256);
    ASSERT_TRUE(far);
    // The three candidates are 1.2 from the wall's height, 0.457 from the free width and the cap
    // of 0.5. The width decides, so the picture fills all 256.
    EXPECT_DOUBLE_EQ(far->scale, std::min({0.8 * (500 - 50) / 300, 256.0 / 560, 0.5}));
    EXPECT_DOUBLE_EQ(far->picture.right(), 1280 - 18);
    EXPECT_DOUBLE_EQ(far->picture.bottom(), 510);
    EXPECT_DOUBLE_EQ(far->shadow.width(), far->picture.width() + 26);
}

TEST(MascotGroundTest, SegmentsPerchesAndFloor) {
    const RoomFrame f = frame1280();
    MascotScene scene;
    const MascotGround empty = mascotGround(f, {}, scene);
    EXPECT_TRUE(empty.segments.empty());
    EXPECT_DOUBLE_EQ(empty.floor, 800 - 106 - 14);
    EXPECT_DOUBLE_EQ(empty.entry, 12);

    const auto three = pedals(3);
    const MascotGround board = mascotGround(f, three, scene);
    ASSERT_EQ(board.segments.size(), 1u);
    const double Wu = 1280 - 12 - 12;
    // The row is centred between side margins of 12, so the segment starts at 640 - 297 = 343.
    EXPECT_DOUBLE_EQ(board.segments[0].first, 12 + Wu / 2 - 594.0 / 2);
    ASSERT_EQ(board.perches.size(), 3u);
    // Perches follow the pedals themselves, not the padded row: half of the 24 padding and 9 of
    // spacing put the first at 343 + 12 + 9 = 364.
    EXPECT_DOUBLE_EQ(board.perches[0].left(), 12 + (1280 - 12 - 12) / 2.0 - 570.0 / 2 + 9);
    EXPECT_DOUBLE_EQ(board.perches[0].bottom(), 674);
    EXPECT_DOUBLE_EQ(board.perches[0].height(), 256);

    // The same three pedals are passed again, yet outside the studio with a focus only the focused
    // block gives ground: one segment as wide as the block, no perches, and a floor 6 lower.
    scene.studio = false;
    scene.focused = true;
    scene.focus = RoomGear{5, 560, 300, 0};
    const MascotGround front = mascotGround(f, three, scene);
    EXPECT_DOUBLE_EQ(front.floor, 800 - 106 - 8);
    EXPECT_TRUE(front.perches.empty());
    ASSERT_EQ(front.segments.size(), 1u);
    EXPECT_DOUBLE_EQ(front.segments[0].second - front.segments[0].first, 560);
}

}  // namespace
}  // namespace ondrel::app::testing
