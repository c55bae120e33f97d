#pragma once
// The arithmetic of the rig page's room: which frame a screen gets, the island's lines, how the
// pedal board splits into rows, where the horizon, the rug and the in-focus band of the studio
// scene lie, where far gear stands and how big it is, and where the mascot may walk and perch.
// Plain computation over the blocks' drawn sizes: the page runs it on every meters message, so
// nothing here allocates beyond the result's own small vectors.
#include "app/protocol/enums.hpp"
#include "app/ui/fixed_canvas.hpp"
#include "app/ui/lit/lit_amp.hpp"

#include <QRectF>
#include <QSizeF>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace ondrel::app {

// cabinet_1x12, cabinet_2x12, cabinet_4x12.
bool isCabinetForm(Form form);

// The room frame (landscape, also square) or the rack (taller than wide).
bool roomFrame(QSizeF screen);

// One block as the room measures it: its drawn size and the capture line drawn under it.
struct RoomGear {
    std::int64_t id = 0;
    double w = 0;
    double h = 0;
    double under = 0;  // 48 when a capture line stands under the gear, else 0
};

// The sum over the blocks of (w + 18).
double boardSum(std::span<const RoomGear> row);
// boardSum + 24.
double rowWidth(std::span<const RoomGear> row);
// The largest (h + under); 0 for an empty row.
double rowHeight(std::span<const RoomGear> row);

// The board's rows as a split of the pedals: the first row holds pedals [0, split), the second
// the rest. One row when split equals the count; no row for no pedals.
struct RoomRows {
    std::size_t count = 0;
    std::size_t split = 0;

    int rows() const { return count == 0 ? 0 : (split == count ? 1 : 2); }
    std::span<const RoomGear> first(std::span<const RoomGear> pedals) const { return pedals.first(split); }
    std::span<const RoomGear> second(std::span<const RoomGear> pedals) const { return pedals.subspan(split); }
    // The last row (the front one).
    std::span<const RoomGear> last(std::span<const RoomGear> pedals) const {
        return rows() == 2 ? second(pedals) : pedals;
    }
};

// One row, or the two rows of the least wide split (the smaller index on a tie) when they fit in
// the height.
RoomRows rowsOf(std::span<const RoomGear> pedals, double width, double height);

// What the page gives the room for one layout.
struct RoomFrame {
    QSizeF size;          // W × H
    Insets insets;
    double islandBottom = 0;  // insets.top + 10 + island height
    double chainTop = 0;      // insets.bottom + 10 + chain bar height, from the bottom edge
};

struct Rug {
    double centre = 0;
    double top = 0;
    double halfWidth = 0;
    double bottom = 0;
    friend bool operator==(const Rug&, const Rug&) = default;
};

struct Band {
    double top = 0;
    double bottom = 0;
    friend bool operator==(const Band&, const Band&) = default;
};

// The board rectangle of the studio scene: left insets.left + 12, top islandBottom + 24, right
// W − insets.right − 12, bottom H − chainTop − 20.
QRectF boardRect(const RoomFrame& frame);

// The studio scene showing the board (no block focused).
struct StudioLayout {
    QRectF board;
    RoomRows rows;
    double baseline = 0;  // d: the back row's foot
    double horizon = 0;
    double gearTop = 0;
    std::optional<Rug> rug;
    std::optional<Band> band;
    double freeWidth = 0;  // what the far amplifier may take at the right
};
StudioLayout studioLayout(const RoomFrame& frame, std::span<const RoomGear> pedals, bool tunerShown);

// The studio scene with one block focused.
struct AmpScene {
    QRectF board;
    double scale = 1;     // s
    QSizeF scaled;        // sw × sh
    bool boardAtRight = false;
    double horizon = 0;
    double gearTop = 0;
    Rug rug;
    Band band;
    double farScale = 0;  // m; 0 without pedals
    QRectF farBoard;      // the pictured far board at its scaled size
    QRectF farShadow;
    bool farShown = false;  // m > 0.08
};
AmpScene ampScene(const RoomFrame& frame, const RoomGear& focused, std::span<const RoomGear> pedals);

// The far amplifier at the back, at its scale, with its shadow; none when the free width is under
// 0.12 W.
struct FarAmp {
    double scale = 0;
    QRectF picture;  // at the scaled size
    QRectF shadow;
};
std::optional<FarAmp> farAmp(const RoomFrame& frame, QSizeF amp, double horizon, double freeWidth);

// The contact shadow of a piece of gear, in the coordinates of the gear's view (0, 0 at its top
// left, w × (h + under)): w + 24 wide, 28 high, 5.28 left of the view, its bottom (under − 16)
// above the view's bottom.
QRectF contactRect(const RoomGear& gear);

// Where the mascot walks: the floor, the walkable stretches (start, end) and the perches.
struct MascotGround {
    double entry = 0;
    double floor = 0;
    std::vector<std::pair<double, double>> segments;
    std::vector<QRectF> perches;
};
struct MascotScene {
    bool studio = true;       // the studio scene flag
    bool focused = false;     // a block is focused (its gear given)
    RoomGear focus;
    bool tunerShown = false;
};
MascotGround mascotGround(const RoomFrame& frame, std::span<const RoomGear> pedals, const MascotScene& scene);

// The island's items by line. `oneLine` is the width that the single line needs at its narrowest
// (the snapshot bar with the least room for its chips): a width under it folds the line as a width
// under 900 does, so that no control lies past the line's end.
enum class IslandItem { snapshots, tools, io };
std::vector<std::vector<IslandItem>> islandLines(bool snapshots, double width, double oneLine = 0);

// What a key press on the page asks for.
enum class PageKey { none, recall, scene, cancelLearn };
struct PageKeyAction {
    PageKey action = PageKey::none;
    int index = 0;  // for recall: digit − 1
};
// key: a Qt::Key; modifiers: Qt::KeyboardModifiers as an int. The keypad's digits and any
// modifier but the keypad flag give nothing.
PageKeyAction pageKey(int key, int modifiers);

}  // namespace ondrel::app
