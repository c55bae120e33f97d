/*
 * Paints the room with QPainter and offers it to QML through two painted items. RoomPainter::paint
 * hands its size and two fields to paintPlainRoom, which draws either the parquet or a wall and a
 * floor, with light and shade laid over them; ContactShadow::paint goes to paintContact. The
 * parquet's lengths, tones and grain come from chance, called with row and plank indices, so no
 * state is kept between calls. The front view hangs on roomBackEdge: wall, floor, board lines and
 * vanishing point are measured from it.
 */
#include "app/ui/rig_page/room_painters.hpp"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace ondrel::app {

// Mixes the pair and keeps the remainder by 1000: a final x of 1234567 gives 0.567. The order of
// the arguments counts, since each has its own factor.
double chance(std::int64_t a, std::int64_t b) {
    // Products wrap in 64 bits; only the low 31 bits survive the mask.
    const auto wrap = [](std::int64_t x, std::int64_t k) {
        // Multiplied as unsigned, because signed overflow would be undefined behaviour.
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(x) * static_cast<std::uint64_t>(k));
    };
    std::int64_t x = wrap(a, 73856093) ^ wrap(b, 19349663) ^ 0x5BD1E995;
    // The mask clears the sign bit, so the remainder below cannot be negative.
    x = wrap(x ^ (x >> 13), 1274126177) & 0x7FFFFFFF;
    x = x ^ (x >> 16);
    return static_cast<double>(x % 1000) / 1000.0;
}

double parquetRowStart(std::int64_t row) { return -300 * chance(row, 0); }

namespace {

QColor blend(QRgb from, QRgb to, double t) {
    const QColor a = QColor::fromRgba(from);
    const QColor b = QColor::fromRgba(to);
    const auto mix = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()), mix(a.alpha(), b.alpha()));
}

// Beyond the radius the last stop's colour goes on: a light therefore ends transparent, while a
// vignette keeps its corners dark.
void fillRadial(QPainter& painter, const QRectF& area, QPointF centre, double radius,
                std::initializer_list<std::pair<double, QRgb>> stops) {
    if (radius <= 0) return;
    QRadialGradient gradient(centre, radius);
    for (const auto& [at, colour] : stops) gradient.setColorAt(at, QColor::fromRgba(colour));
    painter.fillRect(area, gradient);
}

}  // namespace

// Planks overrun the right and bottom edges and may begin left of 0, so the caller has to clip. A
// height of 100 takes rows at 0 and 58, the second ending at 116. The painter's pen is left
// changed.
void paintParquet(QPainter& painter, QSizeF size) {
    const double Wp = size.width();
    const double Hp = size.height();
    const QColor seam(0, 0, 0, 115);  // black at 45 %
    for (std::int64_t r = 0; parquetRowHeight * static_cast<double>(r) < Hp; ++r) {
        const double top = parquetRowHeight * static_cast<double>(r);
        double start = parquetRowStart(r);
        // k starts at 1 because chance(r, 0) has already placed the row.
        for (std::int64_t k = 1; start < Wp; ++k) {
            const double L = 260 + 200 * chance(r, k);
            // The sign of t picks the lighter or the darker wood, its size the strength: -0.4
            // mixes 28 % of the dark tone into the base.
            const double t = chance(k, r + 40) - 0.5;
            const QColor tone = blend(0xFF30271F, t > 0 ? 0xFF4A3B2D : 0xFF1B1612, 0.7 * std::abs(t));
            painter.fillRect(QRectF(start, top, L, parquetRowHeight), tone);
            for (int i = 0; i < 4; ++i) {
                painter.setPen(QPen(QColor::fromRgba(i % 2 == 0 ? 0x12000000 : 0x08FFFFFF), 1));
                // The factors keep the grain inside its plank: y stays 6 to 52 below the top of a
                // row 58 high, and a streak starts in the left half and spans at most 45 % of the
                // length.
                const double y = top + 6 + 46 * chance(31 * r + k, i);
                const double x0 = start + 0.5 * L * chance(k, i + 7);
                const double x1 = std::min(x0 + 0.45 * L, start + L - 4);
                painter.drawLine(QPointF(x0, y), QPointF(x1, y));
            }
            painter.fillRect(QRectF(start, top, 1, parquetRowHeight), seam);
            start += L;
        }
        // Drawn after the row's planks, whose fills would cover it.
        painter.fillRect(QRectF(0, top, Wp, 1), seam);
        painter.fillRect(QRectF(0, top + 1, Wp, 1), QColor::fromRgba(0x0DFFFFFF));
    }
}

// A height of 600 with an inset of 100 gives 470, which leaves a floor of 130. On a very low
// canvas the result is negative.
double roomBackEdge(double height, double bottomInset) { return height - bottomInset - 30; }

// Has to agree with the board lines in paintPlainRoom: each moves 2x - W sideways over a drop of
// 300, so following it 150 up from (x, edge) lands on W / 2.
QPointF roomVanishingPoint(QSizeF size, double bottomInset) {
    return {size.width() / 2, roomBackEdge(size.height(), bottomInset) - 150};
}

void paintPlainRoom(QPainter& painter, QSizeF size, bool fromAbove, double bottomInset) {
    const double W = size.width();
    const double H = size.height();
    if (W <= 0 || H <= 0) return;
    painter.save();
    painter.setClipRect(QRectF(0, 0, W, H));
    const QPointF light(W * (0.5 - 0.56 * 0.45), 0);
    const double radius = 0.75 * W;
    const double longer = std::max(W, H);
    if (fromAbove) {
        painter.save();
        // A quarter turn and a mirror: the parquet's x runs down the canvas, its y across it.
        painter.setTransform(QTransform(0, 1, 1, 0, 0, 0), true);
        // Width and height are swapped along with the axes. The restore after it brings the canvas
        // axes back for the light.
        paintParquet(painter, QSizeF(H, W));
        painter.restore();
        const QRectF all(0, 0, W, H);
        fillRadial(painter, all, light, radius, {{0, 0x2EFFE7C4}, {0.5, 0x0FFFE7C4}, {1, 0x00FFE7C4}});
        fillRadial(painter, all, all.center(), 0.62 * longer, {{0, 0x00000000}, {0.45, 0x00000000}, {1, 0x99000000}});
    } else {
        const double edge = roomBackEdge(H, bottomInset);
        // A negative edge gives an empty wall instead of one of negative height.
        const QRectF wall(0, 0, W, std::max(0.0, edge));
        painter.fillRect(wall, QColor::fromRgba(0xFF191B20));
        fillRadial(painter, wall, light, radius, {{0, 0x24FFE7C4}, {0.5, 0x0CFFE7C4}, {1, 0x00FFE7C4}});
        fillRadial(painter, wall, wall.center(), 0.62 * longer, {{0, 0x00000000}, {0.55, 0x00000000}, {1, 0x70000000}});
        const QRectF band(0, edge - 46, W, 46);
        QLinearGradient shade(band.topLeft(), band.bottomLeft());
        shade.setColorAt(0, QColor::fromRgba(0x00000000));
        shade.setColorAt(1, QColor::fromRgba(0x59000000));
        painter.fillRect(band.intersected(wall), shade);

        const QRectF floor(0, edge, W, std::max(0.0, H - edge));
        QLinearGradient ground(floor.topLeft(), floor.bottomLeft());
        ground.setColorAt(0, QColor::fromRgba(0xFF352E28));
        ground.setColorAt(1, QColor::fromRgba(0xFF1C1917));
        painter.fillRect(floor, ground);
        painter.save();
        // Intersecting keeps the canvas clip in force too; the default operation would replace it.
        painter.setClipRect(floor, Qt::IntersectClip);
        painter.setPen(QPen(QColor::fromRgba(0x55000000), 1));
        // The remainder puts one line exactly on the middle: for W = 1000 it is 52, so the lines
        // start at -460 and one passes through 500.
        for (double x = std::fmod(W / 2, 64.0) - 512; x < W + 512; x += 64)
            painter.drawLine(QPointF(x, edge), QPointF(3 * x - W, edge + 300));
        QLinearGradient across(floor.topLeft(), floor.topRight());
        across.setColorAt(0, QColor::fromRgba(0x12FFE7C4));
        across.setColorAt(0.5, QColor::fromRgba(0x00000000));
        across.setColorAt(1, QColor::fromRgba(0x40000000));
        painter.fillRect(floor, across);
        painter.restore();
        const bool smooth = painter.testRenderHint(QPainter::Antialiasing);
        // Antialiasing would blur this thin line whenever the edge falls between pixels.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(QRectF(0, edge - 1, W, 2), QColor::fromRgba(0xFF51483F));
        painter.setRenderHint(QPainter::Antialiasing, smooth);
    }
    painter.restore();
}

// Draws a circle as wide as the rectangle and flattens it by scaling the painter, so the gradient
// becomes elliptical too: 200 by 40 gives a radius of 100 and a scale of 0.2. The size check also
// prevents a division by zero.
void paintContact(QPainter& painter, QRectF rect) {
    if (rect.width() <= 0 || rect.height() <= 0) return;
    painter.save();
    painter.translate(rect.center());
    painter.scale(1, rect.height() / rect.width());
    const double r = rect.width() / 2;
    QRadialGradient gradient(QPointF(0, 0), r);
    gradient.setColorAt(0, QColor::fromRgba(0xE6000000));
    gradient.setColorAt(0.55, QColor::fromRgba(0x80000000));
    gradient.setColorAt(1, QColor::fromRgba(0x00000000));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(QPointF(0, 0), r, r);
    painter.restore();
}

RoomPainter::RoomPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void RoomPainter::setFromAbove(bool fromAbove) {
    if (fromAbove == fromAbove_) return;
    fromAbove_ = fromAbove;
    emit changed();
    update();
}

void RoomPainter::setBottomInset(qreal inset) {
    if (inset == bottomInset_) return;
    bottomInset_ = inset;
    emit changed();
    update();
}

void RoomPainter::paint(QPainter* painter) { paintPlainRoom(*painter, size(), fromAbove_, bottomInset_); }

ContactShadow::ContactShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
}

void ContactShadow::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing, true);
    paintContact(*painter, QRectF(0, 0, width(), height()));
}

}  // namespace ondrel::app
