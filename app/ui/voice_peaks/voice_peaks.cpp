/*
 * Draws a list of peaks as mirrored vertical lines around the middle of an item. PeaksPainter
 * holds the list and the ink, asks for a repaint when they are set, and hands both to paintPeaks,
 * which keeps no state and can draw with any painter.
 */
#include "app/ui/voice_peaks/voice_peaks.hpp"

#include <QPen>

#include <algorithm>
#include <cmath>

namespace ondrel::app {

void paintPeaks(QPainter& painter, QSizeF size, std::span<const double> peaks, QColor ink) {
    if (peaks.empty()) return;
    const double width = size.width();
    const double height = size.height();
    const double n = static_cast<double>(peaks.size());
    const double middle = height / 2;
    // Scales the ink's own opacity: an ink at 0.5 is drawn at 0.35.
    ink.setAlphaF(ink.alphaF() * 0.7f);
    QPen pen(ink);
    pen.setWidthF(1);
    pen.setCapStyle(Qt::FlatCap);
    painter.save();
    painter.setPen(pen);
    for (int x = 0; x < width; ++x) {
        // Rounding outwards lets neighbouring columns share a peak, so none is skipped. With 250
        // peaks on 100 pixels, column 0 reads peaks 0 to 2 and column 1 reads 2 to 4.
        const auto from = static_cast<std::size_t>(std::floor(x / width * n));
        auto to = static_cast<std::size_t>(std::ceil((x + 1) / width * n));
        // Keeps at least one peak per column and stays inside the list; with fewer peaks than
        // pixels, several columns repeat the same peak.
        to = std::min(std::max(to, from + 1), peaks.size());
        double loudest = 0;
        for (std::size_t i = from; i < to; ++i) loudest = std::max(loudest, peaks[i]);
        const double value = std::clamp(loudest, 0.0, 1.0);
        // Silence still gets a line one pixel tall, and the loudest peak stops a pixel short of
        // each edge. At height 42 a peak of 0.25 reaches 0.5 * 20 = 10 pixels each way.
        const double half = std::max(0.5, std::sqrt(value) * (height / 2 - 1));
        painter.drawLine(QPointF(x + 0.5, middle - half), QPointF(x + 0.5, middle + half));
    }
    painter.restore();
}

PeaksPainter::PeaksPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void PeaksPainter::setPeaks(const QList<double>& peaks) {
    peaks_ = peaks;
    emit peaksChanged();
    update();
}

void PeaksPainter::setInk(const QColor& ink) {
    if (ink == ink_) return;
    ink_ = ink;
    emit inkChanged();
    update();
}

void PeaksPainter::paint(QPainter* painter) {
    paintPeaks(*painter, size(), std::span<const double>(peaks_.constData(), static_cast<std::size_t>(peaks_.size())), ink_);
}

}  // namespace ondrel::app
