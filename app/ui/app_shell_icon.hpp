#pragma once
// The shell's navigation icons, drawn with simple strokes: "sliders", "graduation-cap", "medal",
// "music-note", "microphone", "hammer-wrench" and "person". An unknown name draws nothing.
#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

class ShellIcon : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  public:
    explicit ShellIcon(QQuickItem* parent = nullptr);
    QString name() const { return name_; }
    void setName(const QString& name);
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

  signals:
    void changed();

  private:
    QString name_;
    QColor color_ = Qt::white;
};

}  // namespace ondrel::app
