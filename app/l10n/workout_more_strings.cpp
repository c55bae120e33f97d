/*
 * Builds short workout texts by joining fixed pieces with numbers, choosing French or English at
 * each call through french(). No text is cached, so a change of the flag shows in the next call.
 */
#include "app/l10n/workout_more_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// The cast selects the french() of S; a plain call would find this function again and recurse
// without end. It is unchecked, so the object must really be an S.
bool WorkoutMoreStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString WorkoutMoreStrings::restAfter(int seconds) const {
    return french() ? QStringLiteral("Puis ") + QString::number(seconds) + QStringLiteral(" s de repos")
                    : QStringLiteral("Then ") + QString::number(seconds) + QStringLiteral(" s of rest");
}

QString WorkoutMoreStrings::restLeft(int seconds) const {
    return french() ? QStringLiteral("Repos · ") + QString::number(seconds) + QStringLiteral(" s")
                    : QStringLiteral("Rest · ") + QString::number(seconds) + QStringLiteral(" s");
}

QString WorkoutMoreStrings::skipRest() const {
    return french() ? QStringLiteral("Passer le repos")
                    : QStringLiteral("Skip the rest");
}

// Equal bounds give the singular: 3 and 3 make "Bar 3, round", 3 and 5 make "Bars 3–5, round". The
// bounds are neither sorted nor shifted.
QString WorkoutMoreStrings::barsPlayed(int first, int last) const {
    if (french()) {
        if (first == last) return QStringLiteral("Mesure ") + QString::number(first) + QStringLiteral(", en boucle");
        return QStringLiteral("Mesures ") + QString::number(first) + QStringLiteral(" à ") + QString::number(last) + QStringLiteral(", en boucle");
    }
    if (first == last) return QStringLiteral("Bar ") + QString::number(first) + QStringLiteral(", round");
    return QStringLiteral("Bars ") + QString::number(first) + QStringLiteral("–") + QString::number(last) + QStringLiteral(", round");
}

// The leading space lets the mark follow a number directly. "4" and unknown units both give an
// empty text.
QString WorkoutMoreStrings::tempoUnitMark(const QString& unit) const {
    if (unit == u"4") return {};
    if (unit == u"8") return QStringLiteral(" (♪)");
    if (unit == u"8.") return QStringLiteral(" (♪.)");
    if (unit == u"4.") return QStringLiteral(" (♩.)");
    if (unit == u"2") return french() ? QStringLiteral(" (blanches)") : QStringLiteral(" (half notes)");
    if (unit == u"2.") return french() ? QStringLiteral(" (blanches pointées)") : QStringLiteral(" (dotted halves)");
    return {};
}

}  // namespace ondrel::app
