#pragma once
// The main window's size rules, in logical pixels: where and how large it opens, its minimum, and
// the rule that keeps its client area at 16:10 while the user drags an edge.
#include <QSize>

namespace ondrel::runner {

inline constexpr int openX = 10;
inline constexpr int openY = 10;
inline constexpr QSize openSize{1280, 800};
inline constexpr QSize smallestSize{640, 400};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

// The edge or corner being dragged.
enum class SizingEdge { left, right, top, topLeft, topRight, bottom, bottomLeft, bottomRight };

// The proposed window rectangle with its client area at 16:10: the height follows the width,
// except when the top or bottom edge moves (the width follows the height) and at a top corner
// (the top edge moves, never the bottom). frameWidth and frameHeight are the non-client borders.
// Integer arithmetic, divisions truncated toward zero.
Rect sizeTo16By10(SizingEdge edge, Rect proposed, int frameWidth, int frameHeight);

// The client size a window of `size` takes on a screen whose available area, less the window's
// borders, is `room`: `size` itself when it fits, else the largest 16:10 size that fits in both
// (the width from the narrower limit, the height from the width, truncated). Never under the
// smallest size: a screen smaller than that gets the smallest.
QSize fitOnScreen(QSize size, QSize room);

// The window manager does not say which edge moves: a resize that changed only the height
// counts as the bottom edge, any other as the right edge.
SizingEdge edgeOf(QSize before, QSize after);

}  // namespace ondrel::runner
