#pragma once
// What every stroke-drawn icon of the screens has: the glyph's name and its colour, a change of
// either repainting it. Each icon set derives and draws its own glyphs in paint().
#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

class StrokeIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  public:
    // side: the implicit width and height.
    StrokeIcon(qreal side, QQuickItem* parent);
    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);

  signals:
    void changed();

  protected:
    QString name_;
    QColor color_ = Qt::white;
};

}  // namespace ondrel::app
