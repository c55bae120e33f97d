/*
 * Draws a rounded rectangle or a line of text into an image, blurs it and keeps the result, so
 * that a repaint only copies a picture. A setter that gets a new value, or a change of size, asks
 * for a polish; updatePolish then renders picture_ and requests the repaint, in which paint
 * stretches it over the item.
 */
#include "app/ui/glow.hpp"

#include "app/ui/image_blur.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

#include <cmath>

namespace ondrel::app {

double sigmaOfBlur(double radius) {
    return radius > 0 ? radius * 0.57735 + 0.5 : 0;
}

double glowMargin(double radius) {
    // A blur of 10 has sigma 6.2735; three of those are 18.82, so the margin is 19.
    return std::ceil(3 * sigmaOfBlur(radius));
}

QImage renderGlow(QSizeF shape, double cornerRadius, const QString& text, const QFont& font, QColor colour,
                  double blur, double ratio) {
    const double margin = glowMargin(blur);
    const QSize size(static_cast<int>(std::ceil((shape.width() + 2 * margin) * ratio)),
                     static_cast<int>(std::ceil((shape.height() + 2 * margin) * ratio)));
    // An item smaller than two margins gives a shape of negative size; the null image returned
    // here makes paint draw nothing.
    if (size.isEmpty() || shape.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(ratio, ratio);
        const QRectF box(margin, margin, shape.width(), shape.height());
        if (text.isEmpty()) {
            QPainterPath path;
            path.addRoundedRect(box, cornerRadius, cornerRadius);
            painter.fillPath(path, colour);
        } else {
            painter.setFont(font);
            painter.setPen(colour);
            painter.drawText(box, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
        }
    }
    // The image is in device pixels, so sigma grows with the ratio: 6.2735 becomes 12.547 at ratio
    // 2.
    gaussianBlur(image, sigmaOfBlur(blur) * ratio, BlurEdge::decal);
    return image;
}

Glow::Glow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
}

void Glow::setColour(const QColor& colour) {
    if (colour == colour_) return;
    colour_ = colour;
    emit changed();
    renew();
}

void Glow::setBlur(qreal blur) {
    if (blur == blur_) return;
    blur_ = blur;
    emit changed();
    renew();
}

void Glow::setRadius(qreal radius) {
    if (radius == radius_) return;
    radius_ = radius;
    emit changed();
    renew();
}

void Glow::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    emit changed();
    renew();
}

void Glow::setFont(const QFont& font) {
    if (font == font_) return;
    font_ = font;
    emit changed();
    renew();
}

void Glow::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) renew();
}

void Glow::renew() {
    // polish only marks the item, so several changes before one frame, such as a new colour and a
    // new blur, end in a single render.
    polish();
}

void Glow::updatePolish() {
    const double ratio = window() != nullptr ? window()->effectiveDevicePixelRatio() : 1.0;
    const double m = margin();
    picture_ = renderGlow(QSizeF(width() - 2 * m, height() - 2 * m), radius_, text_, font_, colour_, blur_, ratio);
    update();
}

void Glow::paint(QPainter* painter) {
    if (picture_.isNull()) return;
    painter->drawImage(QRectF(0, 0, width(), height()), picture_);
}

}  // namespace ondrel::app
