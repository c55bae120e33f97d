/*
 * Works out what a level tile shows and sends: meter fill and colour, gain text, slider positions
 * and the output trim's note and choices. Linear levels pass through levelDb before they are
 * compared or scaled, so the meter's bar and colour share one decibel scale. The trim functions
 * read the controller afresh on each call and keep nothing.
 */
#include "app/ui/level.hpp"

#include "app/l10n/strings.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/theme.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {

double levelDb(double level) {
    // The two branches meet at the threshold, as 20 × log10(0.000001) is −120; zero and negative
    // levels never reach the logarithm.
    return level > 0.000001 ? 20 * std::log10(level) : -120;
}

double heldLevel(double shown, double level, double seconds) {
    // A peak of 1.0 after half a second has fallen 12 dB, to about 0.25. Negative seconds count as
    // 0, so the held peak cannot rise.
    const double fallen = shown * std::pow(10.0, -meterFallDbPerSecond * std::max(seconds, 0.0) / 20);
    return std::max(level, fallen);
}

double popupY(double tileTop, double tileBottom, double popupHeight, double windowHeight) {
    // A tile from 100 to 152 with a 200 high pop-up needs 152 + 6 + 200 + 8 = 366: a window of 400
    // gives 58, one of 360 gives −206.
    if (tileBottom + 6 + popupHeight + 8 <= windowHeight) return tileBottom - tileTop + 6;
    return -popupHeight - 6;
}

double meterFraction(double level) {
    // Level 1.0 is 0 dB and fills 60/66, about 0.91.
    return std::clamp((levelDb(level) - meterFloorDb) / meterSpanDb, 0.0, 1.0);
}

QRgb meterColour(double level) {
    return meterColour(level, danger());
}

QString LevelRules::gainTip(QObject* context, const QString& label) const {
    return S::of(context).rigGain(label);
}

QRgb meterColour(double level, QRgb dangerColour) {
    const double db = levelDb(level);
    if (db > 0) return dangerColour;
    if (db > -6) return 0xFFFFB84A;
    return 0xFF59C79E;
}

QString decibels(double db) {
    // std::round keeps the sign of what it rounds (−0.4 gives −0): add 0 to lose a negative zero.
    const double rounded = std::round(db) + 0.0;
    const QString number = QString::number(static_cast<long long>(rounded));
    return (rounded >= 0 ? QStringLiteral("+") : QString()) + number + QStringLiteral(" dB");
}

QString outputTrimNote(const RigController* controller, const S& texts) {
    const std::optional<OutputTrim> trim = controller ? controller->outputTrim() : std::nullopt;
    if (!trim) return {};
    return texts.rigOutputTrimTip(decibels(trim->trimmed), decibels(trim->chosen));
}

QVariantList outputTrimChoices(const RigController* controller, const S& texts) {
    const std::optional<OutputTrim> trim = controller ? controller->outputTrim() : std::nullopt;
    if (!trim) return {};
    // The keys are those chooseOnOutputTrim compares with.
    return {QVariantMap{{QStringLiteral("key"), QStringLiteral("back")},
                        {QStringLiteral("text"), texts.rigTrimBack(decibels(trim->chosen))}},
            QVariantMap{{QStringLiteral("key"), QStringLiteral("keep")},
                        {QStringLiteral("text"), texts.rigTrimKeep(decibels(trim->trimmed))}}};
}

void chooseOnOutputTrim(RigController* controller, const QString& key) {
    if (!controller) return;
    if (key == QStringLiteral("back")) controller->undoTrim();
    if (key == QStringLiteral("keep")) controller->keepTrim();
}

double sliderGain(double value) {
    return std::round(value) + 0.0;
}

double sliderValue(double gain, double minimum, double maximum) {
    // std::clamp needs its lower bound not above its upper one; a maximum below the minimum
    // therefore gives the minimum.
    return std::clamp(gain, minimum, std::max(minimum, maximum));
}

}  // namespace ondrel::app
