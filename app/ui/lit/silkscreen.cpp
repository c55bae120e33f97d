/*
 * Makes the silkscreen label's look from its text, size and weight, and gives QML the brand font's
 * name, which the constructor loads first.
 */
#include "app/ui/lit/silkscreen.hpp"

#include "app/ui/brand.hpp"
#include "app/ui/lit/lit_look.hpp"

#include <QFont>

namespace ondrel::app {

SilkscreenLook silkscreenLook(const QString& text, double size, bool bold) {
    // At size 10 the spacing is 0.5 for bold and 0.8 otherwise.
    return {text.toUpper(), bold ? 700 : 600, (bold ? 0.05 : 0.08) * size};
}

QPointF silkscreenShadowOffset() {
    return lightDirection * -0.7;
}

SilkscreenRules::SilkscreenRules(QObject* parent) : QObject(parent) {
    BrandRules().loadFont();
}

QString SilkscreenRules::fontFamily() const {
    return QString::fromLatin1(brandFontFamily);
}

}  // namespace ondrel::app
