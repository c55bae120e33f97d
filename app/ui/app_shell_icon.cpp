/*
 * Paints one navigation glyph per call, chosen by comparing name_ with fixed strings. The painter
 * is scaled first, so each branch can use the same 24-unit coordinates, and one round-capped pen
 * in color_ draws the outlines. Filled parts switch the brush to color_ just before they are
 * drawn, and the brush must be cleared again before an outline shape that follows.
 */
#include "app/ui/app_shell_icon.hpp"

#include <QPainter>
#include <QPainterPath>

namespace ondrel::app {

// Drawn on a 24 × 24 grid, scaled to the item.
void ShellIcon::paint(QPainter* p) {
    p->setRenderHint(QPainter::Antialiasing);
    // The pen scales with the shapes, so its width of 2 is in grid units: at 48 × 48 the factor is
    // 2 and strokes come out 4 wide. The two axes scale separately, so an item that is not square
    // stretches the icon.
    p->scale(width() / 24, height() / 24);
    QPen pen(color_, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    if (name_ == QLatin1String("sliders")) {
        for (int i = 0; i < 3; ++i) {
            const double x = 6 + 6 * i;
            p->drawLine(QPointF(x, 4), QPointF(x, 20));
            // The knobs sit at heights 15, 8 and 12 from left to right.
            const double knob = i == 1 ? 8 : (i == 0 ? 15 : 12);
            p->setBrush(color_);
            p->drawRoundedRect(QRectF(x - 2.5, knob - 2, 5, 4), 1, 1);
            p->setBrush(Qt::NoBrush);
        }
    } else if (name_ == QLatin1String("graduation-cap")) {
        p->setBrush(color_);
        p->drawPolygon(QPolygonF({QPointF(12, 4), QPointF(23, 9), QPointF(12, 14), QPointF(1, 9)}));
        // An open path is still filled as if it were closed, so the base would become solid with
        // the brush left on.
        p->setBrush(Qt::NoBrush);
        QPainterPath base;
        base.moveTo(6, 12);
        base.lineTo(6, 17);
        base.cubicTo(9, 20, 15, 20, 18, 17);
        base.lineTo(18, 12);
        p->drawPath(base);
        p->drawLine(QPointF(21, 10), QPointF(21, 16));
    } else if (name_ == QLatin1String("medal")) {
        p->drawLine(QPointF(8, 2), QPointF(11, 10));
        p->drawLine(QPointF(16, 2), QPointF(13, 10));
        p->drawEllipse(QPointF(12, 15), 6, 6);
        p->setBrush(color_);
        p->drawEllipse(QPointF(12, 15), 2, 2);
    } else if (name_ == QLatin1String("music-note")) {
        p->drawLine(QPointF(15, 4), QPointF(15, 17));
        p->drawLine(QPointF(15, 4), QPointF(20, 7));
        p->setBrush(color_);
        p->drawEllipse(QPointF(11.5, 17.5), 3.5, 3);
    } else if (name_ == QLatin1String("microphone")) {
        p->drawRoundedRect(QRectF(9, 2, 6, 12), 3, 3);
        QPainterPath cup;
        cup.moveTo(5, 10);
        cup.cubicTo(5, 19, 19, 19, 19, 10);
        p->drawPath(cup);
        p->drawLine(QPointF(12, 17), QPointF(12, 22));
        p->drawLine(QPointF(8, 22), QPointF(16, 22));
    } else if (name_ == QLatin1String("hammer-wrench")) {
        p->drawLine(QPointF(5, 19), QPointF(17, 7));
        p->setBrush(color_);
        p->drawPolygon(QPolygonF({QPointF(13, 3), QPointF(21, 11), QPointF(19, 13), QPointF(11, 5)}));
        // Without this the circle below would be a disc instead of a ring.
        p->setBrush(Qt::NoBrush);
        p->drawLine(QPointF(7, 7), QPointF(19, 19));
        p->drawEllipse(QPointF(5.5, 5.5), 3, 3);
    } else if (name_ == QLatin1String("person")) {
        p->drawEllipse(QPointF(12, 12), 10, 10);
        p->drawEllipse(QPointF(12, 9.5), 3.5, 3.5);
        QPainterPath shoulders;
        shoulders.moveTo(5.5, 19);
        shoulders.cubicTo(8, 14, 16, 14, 18.5, 19);
        p->drawPath(shoulders);
    }
}

}  // namespace ondrel::app
