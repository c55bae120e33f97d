#pragma once
// The pink pre-alpha mark: its text, its reading for assistive technologies and its fixed look.
#include "app/l10n/strings.hpp"

#include <QColor>
#include <QObject>
#include <QRgb>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

inline constexpr const char* brandFontFamily = "Barlow Condensed";
inline constexpr double preAlphaTilt = -4;  // degrees, about the box's centre
inline constexpr QRgb preAlphaFill = 0xFF2A1424;
inline constexpr QRgb preAlphaInk = 0xFFFF8CC6;
inline constexpr QRgb preAlphaLine = 0xBFFF5CAA;  // 0xFFFF5CAA at 75 %
inline constexpr QRgb preAlphaTextGlow = 0xCCFF5CAA;  // 0xFFFF5CAA at 80 %, blurred 6
inline constexpr QRgb preAlphaTagGlow = 0x73FF5CAA;   // 0xFFFF5CAA at 45 %, blurred 8, around the tag
inline constexpr double preAlphaTextBlur = 6;
inline constexpr double preAlphaTagBlur = 8;

// "PRE-ALPHA" / "PRÉ-ALPHA".
QString preAlphaText(const S& texts);
// "Pre-alpha" + ". " + the note.
QString preAlphaReading(const S& texts);

class BrandRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString fontFamily READ fontFamily CONSTANT)
    Q_PROPERTY(qreal tilt READ tilt CONSTANT)
    Q_PROPERTY(QColor fill READ fill CONSTANT)
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor line READ line CONSTANT)
    Q_PROPERTY(QColor textGlow READ textGlow CONSTANT)
    Q_PROPERTY(qreal textBlur READ textBlur CONSTANT)
    Q_PROPERTY(QColor tagGlow READ tagGlow CONSTANT)
    Q_PROPERTY(qreal tagBlur READ tagBlur CONSTANT)
  public:
    using QObject::QObject;
    QString fontFamily() const { return QString::fromLatin1(brandFontFamily); }
    qreal tilt() const { return preAlphaTilt; }
    QColor fill() const { return QColor::fromRgba(preAlphaFill); }
    QColor ink() const { return QColor::fromRgba(preAlphaInk); }
    QColor line() const { return QColor::fromRgba(preAlphaLine); }
    QColor textGlow() const { return QColor::fromRgba(preAlphaTextGlow); }
    qreal textBlur() const { return preAlphaTextBlur; }
    QColor tagGlow() const { return QColor::fromRgba(preAlphaTagGlow); }
    qreal tagBlur() const { return preAlphaTagBlur; }
    // The texts in the language in force at the context item.
    Q_INVOKABLE QString text(QObject* context) const { return preAlphaText(S::of(context)); }
    Q_INVOKABLE QString reading(QObject* context) const { return preAlphaReading(S::of(context)); }
    Q_INVOKABLE QString note(QObject* context) const { return S::of(context).preAlphaNote(); }
    // Loads the brand font from the app's assets once; false when it cannot be had.
    Q_INVOKABLE bool loadFont() const;
};

}  // namespace ondrel::app
