/*
 * Words the readings of the live voice tool: the range in semitones, phrase lengths in seconds,
 * and vibrato. Counts arrive as whole numbers and are written out here, while seconds and the
 * vibrato rate arrive as strings, so the caller decides their digits and decimal sign. Units are
 * added here and must not be in the strings passed in.
 */
#include "app/l10n/live_voice_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

bool LiveVoiceStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString LiveVoiceStrings::liveTab() const {
    return french() ? QStringLiteral("En direct")
                    : QStringLiteral("Live");
}

QString LiveVoiceStrings::liveReset() const {
    return french() ? QStringLiteral("Recommencer")
                    : QStringLiteral("Start again");
}

QString LiveVoiceStrings::liveRange() const {
    return french() ? QStringLiteral("Tessiture")
                    : QStringLiteral("Range");
}

QString LiveVoiceStrings::liveRangeNone() const {
    return french() ? QStringLiteral("Tiens ta note la plus grave, puis la plus aiguë, un instant chacune.")
                    : QStringLiteral("Hold your lowest note, then your highest, for a moment each.");
}

QString LiveVoiceStrings::liveSemitones(int count) const {
    return french() ? QString::number(count) + QStringLiteral(" demi-tons")
                    : QString::number(count) + QStringLiteral(" semitones");
}

QString LiveVoiceStrings::liveBreath() const {
    return french() ? QStringLiteral("Souffle")
                    : QStringLiteral("Breath");
}

// seconds is a bare figure: "4.2" gives "This phrase: 4.2 s".
QString LiveVoiceStrings::livePhrase(const QString& seconds) const {
    return french() ? QStringLiteral("Cette phrase : ") + seconds + QStringLiteral(" s")
                    : QStringLiteral("This phrase: ") + seconds + QStringLiteral(" s");
}

QString LiveVoiceStrings::liveLongest(const QString& seconds) const {
    return french() ? QStringLiteral("La plus longue : ") + seconds + QStringLiteral(" s")
                    : QStringLiteral("Longest: ") + seconds + QStringLiteral(" s");
}

// The word is the same in both languages, so the flag is not read.
QString LiveVoiceStrings::liveVibrato() const {
    return QStringLiteral("Vibrato");
}

QString LiveVoiceStrings::liveVibratoNone() const {
    return french() ? QStringLiteral("Aucun sur la note tenue.")
                    : QStringLiteral("None on the note held now.");
}

// Hz, ± and cents read alike in both languages, so only the rate's decimal sign can differ, and
// that comes from the caller. A rate of "5.5" and an extent of 40 give "5.5 Hz, ± 40 cents".
QString LiveVoiceStrings::liveVibratoReading(const QString& rate, int extent) const {
    return rate + QStringLiteral(" Hz, ± ") + QString::number(extent) + QStringLiteral(" cents");
}


}  // namespace ondrel::app
