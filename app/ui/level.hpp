#pragma once
// The level tile's rules: the meter (−60 dB empty to +6 dB full), its colours, the gain text and
// the slider's whole-decibel steps.
#include "app/ui/theme.hpp"

#include <QColor>
#include <QObject>
#include <QString>
#include <QRgb>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace ondrel::app {

inline constexpr double meterFloorDb = -60;
inline constexpr double meterSpanDb = 66;

// 20 × log10 of the linear level above 0.000001, else −120.
double levelDb(double level);
// How fast a held peak falls, in dB per second.
inline constexpr double meterFallDbPerSecond = 24;
// The level the meter shows: the new peak, or the one shown before fallen by the seconds since,
// whichever is higher; so a peak read in one meters message of several stays in sight.
double heldLevel(double shown, double level, double seconds);
// Where the gain pop-up opens: 6 below the tile when it fits above the window's bottom (keeping 8
// free), else 6 above the tile. The tile's top and bottom and the window's height in window
// coordinates; the result is the pop-up's y relative to the tile's top.
double popupY(double tileTop, double tileBottom, double popupHeight, double windowHeight);
// The share of the meter's track the bar fills, 0 to 1.
double meterFraction(double level);
// Danger above 0 dB, the accent above −6 dB, else the signal green.
QRgb meterColour(double level, QRgb dangerColour);
QRgb meterColour(double level);
// "+3 dB", "+0 dB", "-12 dB": the number rounded to a whole one (halves away from zero), its sign
// taken from the rounded number, so nothing shows as "-0 dB".
QString decibels(double db);
class RigController;
class S;
// What an OUTPUT tile tells and offers once the engine turned the output down: the note, and the
// choices "back" (to the level the user had) and "keep"; nothing while no trim stands.
QString outputTrimNote(const RigController* controller, const S& texts);
QVariantList outputTrimChoices(const RigController* controller, const S& texts);
// Takes one of those choices; any other key does nothing.
void chooseOnOutputTrim(RigController* controller, const QString& key);
// A slider position as the gain it sends: rounded to a whole dB, halves away from zero.
double sliderGain(double value);
// The slider's position for a gain: the gain clamped to the slider's range.
double sliderValue(double gain, double minimum, double maximum);

class LevelRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(qreal tileWidth READ tileWidth CONSTANT)
    Q_PROPERTY(qreal tileHeight READ tileHeight CONSTANT)
    Q_PROPERTY(QColor captionColour READ captionColour CONSTANT)
  public:
    using QObject::QObject;
    qreal tileWidth() const { return 64; }
    qreal tileHeight() const { return 52; }
    // The stage's ink at 85 %.
    QColor captionColour() const { return QColor::fromRgba(withAlpha(stageInk, 0xD9)); }
    Q_INVOKABLE qreal meterFraction(qreal level) const { return ondrel::app::meterFraction(level); }
    // danger: the current palette's, so that a binding follows the look.
    Q_INVOKABLE QColor meterColour(qreal level, const QColor& danger) const {
        return QColor::fromRgba(ondrel::app::meterColour(level, danger.rgba()));
    }
    // The tile's tooltip, in the language in force at the context item.
    Q_INVOKABLE QString gainTip(QObject* context, const QString& label) const;
    Q_INVOKABLE QString decibels(qreal db) const { return ondrel::app::decibels(db); }
    Q_INVOKABLE qreal sliderGain(qreal value) const { return ondrel::app::sliderGain(value); }
    Q_INVOKABLE qreal heldLevel(qreal shown, qreal level, qreal seconds) const {
        return ondrel::app::heldLevel(shown, level, seconds);
    }
    Q_INVOKABLE qreal popupY(qreal tileTop, qreal tileBottom, qreal popupHeight, qreal windowHeight) const {
        return ondrel::app::popupY(tileTop, tileBottom, popupHeight, windowHeight);
    }
    Q_INVOKABLE qreal sliderValue(qreal gain, qreal minimum, qreal maximum) const {
        return ondrel::app::sliderValue(gain, minimum, maximum);
    }
};

}  // namespace ondrel::app
