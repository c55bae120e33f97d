#pragma once
// The silkscreen label of lit gear: upper-case condensed lettering printed on a surface, with a
// faint shadow falling away from the light.
#include <QColor>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

inline constexpr double silkscreenOpacity = 0.94;
inline constexpr QRgb silkscreenShadow = 0x59000000;  // black at 35 %

struct SilkscreenLook {
    QString text;   // upper case
    int weight = 0;  // QFont weight: 700 bold, else 600
    double letterSpacing = 0;
};
SilkscreenLook silkscreenLook(const QString& text, double size, bool bold);
// The shadow's offset: −0.7 × the light direction.
QPointF silkscreenShadowOffset();

class SilkscreenRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(qreal opacity READ opacity CONSTANT)
    Q_PROPERTY(QColor shadow READ shadow CONSTANT)
    Q_PROPERTY(QPointF shadowOffset READ shadowOffset CONSTANT)
  public:
    explicit SilkscreenRules(QObject* parent = nullptr);
    QString fontFamily() const;
    qreal opacity() const { return silkscreenOpacity; }
    QColor shadow() const { return QColor::fromRgba(silkscreenShadow); }
    QPointF shadowOffset() const { return silkscreenShadowOffset(); }
    Q_INVOKABLE QString text(const QString& text) const { return silkscreenLook(text, 0, false).text; }
    Q_INVOKABLE int weight(bool bold) const { return silkscreenLook({}, 0, bold).weight; }
    Q_INVOKABLE qreal spacing(qreal size, bool bold) const { return silkscreenLook({}, size, bold).letterSpacing; }
};

}  // namespace ondrel::app
