#include "runner/sizing.hpp"

#include <algorithm>

namespace ondrel::runner {

Rect sizeTo16By10(SizingEdge edge, Rect proposed, int frameWidth, int frameHeight) {
    const int clientWidth = proposed.right - proposed.left - frameWidth;
    const int clientHeight = proposed.bottom - proposed.top - frameHeight;
    switch (edge) {
    case SizingEdge::top:
    case SizingEdge::bottom:
        proposed.right = proposed.left + frameWidth + (clientHeight * 16) / 10;
        break;
    case SizingEdge::topLeft:
    case SizingEdge::topRight:
        proposed.top = proposed.bottom - frameHeight - (clientWidth * 10) / 16;
        break;
    case SizingEdge::left:
    case SizingEdge::right:
    case SizingEdge::bottomLeft:
    case SizingEdge::bottomRight:
        proposed.bottom = proposed.top + frameHeight + (clientWidth * 10) / 16;
        break;
    }
    return proposed;
}

QSize fitOnScreen(QSize size, QSize room) {
    if (room.isEmpty() || (size.width() <= room.width() && size.height() <= room.height())) return size;
    int width = std::min({size.width(), room.width(), (room.height() * 16) / 10});
    width = std::max(width, smallestSize.width());
    return {width, std::max((width * 10) / 16, smallestSize.height())};
}

SizingEdge edgeOf(QSize before, QSize after) {
    if (after.width() == before.width() && after.height() != before.height()) return SizingEdge::bottom;
    return SizingEdge::right;
}

}  // namespace ondrel::runner
