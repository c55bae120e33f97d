/*
 * Words the best tempo of a workout in the language of the enclosing S object.
 */
#include "app/l10n/best_tempo_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

bool BestTempoStrings::french() const {
    return static_cast<const S&>(*this).french();
}

// No space is put before mark, so it must bring its own: 120 and " *" give "Best: 120 bpm *". An
// empty mark adds nothing.
QString BestTempoStrings::bestTempo(int bpm, const QString& mark) const {
    return french() ? QStringLiteral("Record : ") + QString::number(bpm) + QStringLiteral(" bpm") + mark
                    : QStringLiteral("Best: ") + QString::number(bpm) + QStringLiteral(" bpm") + mark;
}


}  // namespace ondrel::app
