/*
 * Keeps an icon's glyph name and colour, emitting the one shared change signal and scheduling a
 * repaint only when a setter receives a different value.
 */
#include "app/ui/stroke_icon.hpp"

namespace ondrel::app {

StrokeIcon::StrokeIcon(qreal side, QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(side, side);
    setAntialiasing(true);
}

void StrokeIcon::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    emit changed();
    update();
}

void StrokeIcon::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit changed();
    update();
}

}  // namespace ondrel::app
