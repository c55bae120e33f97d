#pragma once
// A soft glow or shadow: a shape filled with one colour and blurred, drawn behind what it lights.
// The shape is a rounded rectangle, or a line of text in a font. Its blur is given as a blur
// radius, whose Gaussian has sigma = radius × 0.57735 + 0.5 (0 for no blur).
//
// The item is as large as the shape grown by `margin` on every side, room enough for the blur;
// place it `margin` up and left of the shape. It takes no pointer input.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

double sigmaOfBlur(double radius);
// The room a blur of that radius needs beyond its shape: three sigmas, whole pixels.
double glowMargin(double radius);

// The glow of a shape of a size, `margin` of room on every side, at a device pixel ratio.
// A text shape is drawn from the top left of the shape's box, as a Text item lays out one line.
QImage renderGlow(QSizeF shape, double cornerRadius, const QString& text, const QFont& font, QColor colour,
                  double blur, double ratio);

class Glow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER colour_ WRITE setColour NOTIFY changed)
    Q_PROPERTY(qreal blur MEMBER blur_ WRITE setBlur NOTIFY changed)
    Q_PROPERTY(qreal radius MEMBER radius_ WRITE setRadius NOTIFY changed)
    Q_PROPERTY(QString text MEMBER text_ WRITE setText NOTIFY changed)
    Q_PROPERTY(QFont font MEMBER font_ WRITE setFont NOTIFY changed)
    Q_PROPERTY(qreal margin READ margin NOTIFY changed)
  public:
    explicit Glow(QQuickItem* parent = nullptr);
    void setColour(const QColor& colour);
    void setBlur(qreal blur);
    void setRadius(qreal radius);
    void setText(const QString& text);
    void setFont(const QFont& font);
    qreal margin() const { return glowMargin(blur_); }
    void paint(QPainter* painter) override;

  signals:
    void changed();

  protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;
    void updatePolish() override;

  private:
    void renew();

    QColor colour_ = Qt::black;
    qreal blur_ = 0;
    qreal radius_ = 0;
    QString text_;
    QFont font_;
    QImage picture_;
};

}  // namespace ondrel::app
