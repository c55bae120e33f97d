#pragma once
// The thumbnail of a sound's peaks: one vertical line per pixel column, the loudest peak of the
// column's share of the list, its half height the square root of that peak over half the height
// (so quiet passages still show). Used by the reference voices, the import page and the kept
// takes.
#include <QColor>
#include <QList>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <span>

namespace ondrel::app {

// Draws the peaks (values 0..1, others clamped) over the rectangle (0, 0, size) in ink at 70 %
// opacity; nothing for no peaks.
void paintPeaks(QPainter& painter, QSizeF size, std::span<const double> peaks, QColor ink);

class PeaksPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QList<double> peaks READ peaks WRITE setPeaks NOTIFY peaksChanged)
    // The palette's faint colour.
    Q_PROPERTY(QColor ink READ ink WRITE setInk NOTIFY inkChanged)

  public:
    explicit PeaksPainter(QQuickItem* parent = nullptr);

    const QList<double>& peaks() const { return peaks_; }
    // Every new list repaints, even an equal one.
    void setPeaks(const QList<double>& peaks);
    QColor ink() const { return ink_; }
    void setInk(const QColor& ink);

    void paint(QPainter* painter) override;

  signals:
    void peaksChanged();
    void inkChanged();

  private:
    QList<double> peaks_;
    QColor ink_{0x80, 0x80, 0x80};
};

}  // namespace ondrel::app
