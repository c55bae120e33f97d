/*
 * Computes where things stand in the rig page's room as plain functions of sizes, with no state
 * kept between calls. The row helpers measure the pedals and rowsOf splits them; studioLayout,
 * ampScene and mascotGround build on those measures. studioLayout yields a horizon and a free
 * width of the kind farAmp takes, so the board is laid out before the far amplifier is sized.
 * Coordinates grow downwards from the top left, while chainTop is measured up from the bottom edge
 * and is therefore subtracted from the height.
 */
#include "app/ui/rig_page/room_layout.hpp"

#include <Qt>

#include <algorithm>
#include <limits>

namespace ondrel::app {

bool isCabinetForm(Form form) {
    return form == Form::cabinet1x12 || form == Form::cabinet2x12 || form == Form::cabinet4x12;
}

bool roomFrame(QSizeF screen) { return screen.height() <= screen.width(); }

// The 18 added per block is 9 on either side of it, the same 9 that mascotGround steps over to
// reach a pedal's left edge.
double boardSum(std::span<const RoomGear> row) {
    double sum = 0;
    for (const RoomGear& gear : row) sum += gear.w + 18;
    return sum;
}

double rowWidth(std::span<const RoomGear> row) { return boardSum(row) + 24; }

double rowHeight(std::span<const RoomGear> row) {
    double height = 0;
    for (const RoomGear& gear : row) height = std::max(height, gear.h + gear.under);
    return height;
}

// Tries each split and keeps the one whose wider row is narrowest. Blocks 100, 100 and 200 wide
// cost 360 when split after the first and 260 after the second, so split is 2. An empty board
// gives count 0, hence no rows. The two rows may still be wider than the width: only their height
// is checked, and mascotGround shrinks them for that case.
RoomRows rowsOf(std::span<const RoomGear> pedals, double width, double height) {
    const std::size_t n = pedals.size();
    const RoomRows one{n, n};
    if (n < 2 || rowWidth(pedals) <= width) return one;
    std::size_t best = 1;
    double bestCost = std::numeric_limits<double>::infinity();
    for (std::size_t i = 1; i < n; ++i) {
        const double cost = std::max(boardSum(pedals.first(i)) + 24, boardSum(pedals.subspan(i)) + 24);
        // The strict comparison keeps the earlier split on a tie.
        if (cost < bestCost) {
            bestCost = cost;
            best = i;
        }
    }
    const RoomRows two{n, best};
    // 26 is the gap between the rows; studioLayout and mascotGround use the same number and must
    // change with it.
    if (rowHeight(two.first(pedals)) + 26 + rowHeight(two.second(pedals)) > height) return one;
    return two;
}

QRectF boardRect(const RoomFrame& frame) {
    const double left = frame.insets.left + 12;
    const double top = frame.islandBottom + 24;
    const double right = frame.size.width() - frame.insets.right - 12;
    const double bottom = frame.size.height() - frame.chainTop - 20;
    return QRectF(left, top, right - left, bottom - top);
}

namespace {

// The horizon kept between 60 under the island and 0.72 of the height (never above the first).
double clampHorizon(double y, const RoomFrame& frame) {
    // On a low screen 0.72 of the height can lie above the first limit; raising the upper limit to
    // it keeps std::clamp's precondition that low is not above high. With the island's bottom at
    // 60 and a height of 100, both limits are 120.
    const double low = frame.islandBottom + 60;
    const double high = std::max(low, 0.72 * frame.size.height());
    return std::clamp(y, low, high);
}

}  // namespace

StudioLayout studioLayout(const RoomFrame& frame, std::span<const RoomGear> pedals, bool tunerShown) {
    StudioLayout l;
    l.board = boardRect(frame);
    const double W = frame.size.width();
    const double B = l.board.bottom();
    // With the tuner up the rows stay at their default count of 0, so the rest runs as for an
    // empty board: no rug, no band and a fifth of the width free.
    if (!tunerShown && !pedals.empty()) l.rows = rowsOf(pedals, l.board.width(), l.board.height());
    const int rows = l.rows.rows();
    const double first = rows > 0 ? rowHeight(l.rows.first(pedals)) : 0;
    l.baseline = rows == 2 ? B - rowHeight(l.rows.second(pedals)) - 26 : B;
    // A single row 200 high puts the horizon 120 above its foot, one 100 high the minimum of 90;
    // an empty board counts as 200 high.
    const double gap = rows == 2 ? 64 : std::max(90.0, 0.6 * (rows > 0 ? first : 200));
    l.horizon = clampHorizon(l.baseline - gap, frame);
    l.gearTop = rows > 0 ? l.baseline - first - 8 : l.horizon;
    // The tuner's column stands centred in the board rectangle, over the middle of the wall where
    // the poster hangs: the gear-top line at the room's top leaves the poster out (the window, which
    // such a line leaves no room, keeps its own place), so that the note is never drawn over it.
    if (tunerShown) l.gearTop = 0;
    if (rows > 0) {
        double widest = rowWidth(l.rows.first(pedals));
        if (rows == 2) widest = std::max(widest, rowWidth(l.rows.second(pedals)));
        l.rug = Rug{l.board.center().x(), l.horizon + 0.25 * (l.baseline - l.horizon),
                    std::min(widest, l.board.width()) / 2 + 70, B + 40};
        l.band = Band{l.baseline, B};
        // Measured from the right edge of the back row. The 30 is the 18 that farAmp leaves at the
        // screen's edge plus 12 between the row and the far amplifier at its widest.
        l.freeWidth = W - (l.board.center().x() + rowWidth(l.rows.first(pedals)) / 2) - 30;
    } else {
        l.freeWidth = 0.2 * W;
    }
    return l;
}

AmpScene ampScene(const RoomFrame& frame, const RoomGear& focused, std::span<const RoomGear> pedals) {
    AmpScene a;
    a.board = boardRect(frame);
    const double W = frame.size.width();
    const double B = a.board.bottom();
    const double Wr = a.board.width();
    const double Hr = a.board.height();
    const double fullHeight = focused.h + focused.under;
    a.scale = 1;
    // The focused block is only ever shrunk, to the board's width and three quarters of its
    // height. The checks avoid dividing by zero, and the later floor of 0 covers a board rectangle
    // with a negative side.
    if (focused.w > 0) a.scale = std::min(a.scale, Wr / focused.w);
    if (fullHeight > 0) a.scale = std::min(a.scale, 0.75 * Hr / fullHeight);
    a.scale = std::max(a.scale, 0.0);
    a.scaled = QSizeF(focused.w * a.scale, fullHeight * a.scale);
    const double sw = a.scaled.width();
    const double sh = a.scaled.height();

    const double Wb = rowWidth(pedals);
    const double Hb = rowHeight(pedals);
    const double c = std::max(0.45 * sh, 90.0);
    const double free = W - 18 - (a.board.center().x() + sw / 2) - 30;
    // The far board goes beside the focused block only if over a tenth of the screen is free and
    // it could be drawn at 0.12 or more. With W 1200 and 150 free, a row 1000 wide fits (0.15) and
    // one 1400 wide does not (0.107). Wb is at least 24 even without pedals, so the division
    // holds.
    a.boardAtRight = free > 0.1 * W && free / Wb >= 0.12;
    // Beside the block, the horizon may pass behind it; otherwise it is lifted 40 above the
    // block's top, where the island leaves room, so that the far board stands over the block.
    a.horizon = a.boardAtRight ? clampHorizon(B - c, frame) : std::max(frame.islandBottom + 60, B - sh - 40);

    if (!pedals.empty() && Hb > 0) {
        a.farScale = std::min({0.5 * (a.horizon - frame.islandBottom) / Hb,
                               (a.boardAtRight ? free : 0.8 * Wr) / Wb, 0.22});
        a.farScale = std::max(a.farScale, 0.0);
    }
    const double m = a.farScale;
    // The far board's foot is 10 below the horizon, on the floor rather than on the wall's edge.
    // Without pedals m is 0 and the rectangle is empty, yet its top still counts in gearTop.
    a.farBoard = QRectF(W - 18 - Wb * m, a.horizon + 10 - Hb * m, Wb * m, Hb * m);
    a.farShadow = QRectF(W - 18 - Wb * m - 8, a.horizon + 1, Wb * m + 16, 18);
    a.farShown = m > 0.08;
    a.gearTop = std::min(B - sh, a.farBoard.top()) - 8;
    a.rug = Rug{a.board.center().x(), a.horizon + 0.25 * (B - a.horizon), sw / 2 + 70, B + 40};
    a.band = Band{B - 30, B};
    return a;
}

std::optional<FarAmp> farAmp(const RoomFrame& frame, QSizeF amp, double horizon, double freeWidth) {
    const double W = frame.size.width();
    if (freeWidth < 0.12 * W || amp.width() <= 0 || amp.height() <= 0) return std::nullopt;
    FarAmp f;
    // The tightest of wall height, free width and one half wins. A 600 × 300 amplifier with 440 of
    // wall and 200 free gets 0.333 from the width and is drawn 200 × 100. A horizon not below the
    // island gives no amplifier.
    f.scale = std::min({0.8 * (horizon - frame.islandBottom) / amp.height(), freeWidth / amp.width(), 0.5});
    if (f.scale <= 0) return std::nullopt;
    const double w = amp.width() * f.scale;
    const double h = amp.height() * f.scale;
    // Reaches 8 past the picture on the left and 18 on the right, which is exactly the screen's
    // edge.
    f.shadow = QRectF(W - 18 - w - 8, horizon + 1, w + 26, 18);
    f.picture = QRectF(W - 18 - w, horizon + 10 - h, w, h);
    return f;
}

QRectF contactRect(const RoomGear& gear) {
    // The capture line cancels out: the bottom is h + 16 with or without it, so the shadow stays
    // at the gear's own foot. Gear 200 high has it from 188 to 216.
    const double bottom = gear.h + gear.under - (gear.under - 16);
    return QRectF(-5.28, bottom - 28, gear.w + 24, 28);
}

MascotGround mascotGround(const RoomFrame& frame, std::span<const RoomGear> pedals, const MascotScene& scene) {
    MascotGround g;
    const double W = frame.size.width();
    const double H = frame.size.height();
    const bool front = scene.focused && !scene.studio;
    const double Ha = H - frame.islandBottom - 24 - frame.chainTop - (front ? 30 : 20);
    const double x0 = frame.insets.left + 12;
    const double Wu = W - x0 - 12;
    g.entry = x0;

    // e is the width of what stands in front, and the mascot's stretch is that width centred in
    // the room.
    double e = 0;
    if (scene.tunerShown) {
        e = std::min(Wu, 420.0);
    } else if (scene.focused) {
        double s = 1;
        if (scene.focus.w > 0) s = std::min(s, Wu / scene.focus.w);
        if (scene.focus.h > 0) s = std::min(s, Ha / scene.focus.h);
        e = scene.focus.w * std::max(s, 0.0);
    } else if (scene.studio) {
        const RoomRows rows = rowsOf(pedals, Wu, Ha);
        e = std::min(Wu, rowWidth(rows.last(pedals)));
    } else {
        e = std::min(Wu, boardSum(pedals) + 24);
    }
    // An empty board still measures 24 by its margins alone, so this test is what leaves it
    // without a stretch.
    if (e > 24) g.segments.emplace_back(x0 + Wu / 2 - e / 2, x0 + Wu / 2 + e / 2);
    g.floor = front ? H - frame.chainTop - 8 : H - frame.chainTop - 14;

    if (!scene.studio || scene.focused || scene.tunerShown || pedals.empty()) return g;
    const QRectF rect(x0, frame.islandBottom + 24, (W - 12) - x0, (H - frame.chainTop - 20) - (frame.islandBottom + 24));
    const double B = rect.bottom();
    const RoomRows rows = rowsOf(pedals, rect.width(), rect.height());
    struct Line {
        std::span<const RoomGear> row;
        double baseline;
    };
    Line lines[2];
    int count = 0;
    double m = 1;
    if (rows.rows() == 2) {
        const auto first = rows.first(pedals);
        const auto second = rows.second(pedals);
        // rowsOf returns two rows only when they fit the height at full size, so in practice the
        // width decides the shrink.
        m = std::min({rect.width() / std::max(boardSum(first), boardSum(second)),
                      rect.height() / (rowHeight(first) + 26 + rowHeight(second)), 1.0});
        lines[count++] = {first, B - m * (rowHeight(second) + 26)};
        lines[count++] = {second, B};
    } else if (rowWidth(pedals) <= rect.width()) {
        lines[count++] = {pedals, B};
    }
    for (int i = 0; i < count; ++i) {
        // Walks the row from its left end. Pedals 100 and 80 wide centred on 500 at scale 1 start
        // at 392 and give perches from 401 to 501 and from 519 to 599.
        double x = rect.center().x() - m * boardSum(lines[i].row) / 2;
        const double y = lines[i].baseline;
        for (const RoomGear& pedal : lines[i].row) {
            // The perch covers the pedal itself; the capture line under it is left out by raising
            // the bottom by under.
            g.perches.emplace_back(QPointF(x + 9 * m, y - m * (pedal.under + pedal.h)),
                                   QPointF(x + 9 * m + m * pedal.w, y - m * pedal.under));
            x += m * (pedal.w + 18);
        }
    }
    return g;
}

std::vector<std::vector<IslandItem>> islandLines(bool snapshots, double width, double oneLine) {
    if (!snapshots) return {{IslandItem::tools, IslandItem::io}};
    // Both limits must hold: a width of 950 with a oneLine of 1000 still folds. The default
    // oneLine of 0 leaves 900 as the sole limit.
    if (width >= 900 && width >= oneLine) return {{IslandItem::snapshots, IslandItem::tools, IslandItem::io}};
    return {{IslandItem::snapshots}, {IslandItem::tools, IslandItem::io}};
}

PageKeyAction pageKey(int key, int modifiers) {
    const int held = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // The keypad flag is not among the held modifiers, so it gets past this test and is refused
    // for digits alone.
    if ((modifiers & held) != 0) return {};
    if (key >= Qt::Key_1 && key <= Qt::Key_9) {
        if ((modifiers & Qt::KeypadModifier) != 0) return {};
        // Qt's digit keys are consecutive, so Key_1 gives index 0 and Key_9 gives 8; Key_0 is
        // outside the range and does nothing.
        return {PageKey::recall, key - Qt::Key_1};
    }
    if (key == Qt::Key_B) return {PageKey::scene, 0};
    if (key == Qt::Key_Escape) return {PageKey::cancelLearn, 0};
    return {};
}

}  // namespace ondrel::app
