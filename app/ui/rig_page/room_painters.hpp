#pragma once
// The painted plain room of the rig page and the soft shadow at the foot of its gear. The room is
// a wooden parquet seen from above under a warm light (the board), or a wall and a floor in
// perspective (one block standing alone). Planks, tones and grain come from a repeatable hash, so
// the same size always gives the same floor and nothing random is kept.
#include <QPainter>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace ondrel::app {

// A repeatable value in [0, 1), in steps of 0.001.
double chance(std::int64_t a, std::int64_t b);

// Where row r's first plank starts: at or left of 0.
double parquetRowStart(std::int64_t row);
inline constexpr double parquetRowHeight = 58;

// The parquet in the painter's present frame, over width × height of that frame.
void paintParquet(QPainter& painter, QSizeF size);

// The room on a canvas of the size, clipped to it.
void paintPlainRoom(QPainter& painter, QSizeF size, bool fromAbove, double bottomInset);
// The floor's back edge of the front view: the line the focused block stands on.
double roomBackEdge(double height, double bottomInset);
// The point the floor boards of the front view meet at.
QPointF roomVanishingPoint(QSizeF size, double bottomInset);

// The contact shadow filling the rectangle.
void paintContact(QPainter& painter, QRectF rect);

// The room as an item (RoomPainter in QML); it repaints only when one of its fields changes.
class RoomPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool fromAbove READ fromAbove WRITE setFromAbove NOTIFY changed)
    Q_PROPERTY(qreal bottomInset READ bottomInset WRITE setBottomInset NOTIFY changed)
  public:
    explicit RoomPainter(QQuickItem* parent = nullptr);
    bool fromAbove() const { return fromAbove_; }
    void setFromAbove(bool fromAbove);
    qreal bottomInset() const { return bottomInset_; }
    void setBottomInset(qreal inset);
    void paint(QPainter* painter) override;

  signals:
    void changed();

  private:
    bool fromAbove_ = true;
    qreal bottomInset_ = 0;
};

// The contact shadow as an item (ContactShadow in QML); it takes no pointer input.
class ContactShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
  public:
    explicit ContactShadow(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;
};

}  // namespace ondrel::app
