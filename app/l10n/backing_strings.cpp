/*
 * Supplies the wording for picking a WAV file as a backing track, setting its tempo and first
 * beat, and reporting why it did not play. The member texts look up the language through french()
 * on each call and store nothing. File names, track names and reasons from the caller are joined
 * on unchanged.
 */
#include "app/l10n/backing_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// An unchecked cast to the enclosing S, valid only because this part cannot be constructed by
// itself from outside.
bool BackingStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString BackingStrings::backingClock() const {
    return french() ? QStringLiteral("Accompagnement")
                    : QStringLiteral("Backing track");
}

QString BackingStrings::backingPick() const {
    return french() ? QStringLiteral("Choisir un fichier WAV")
                    : QStringLiteral("Choose a WAV file");
}

QString BackingStrings::backingOther() const {
    return french() ? QStringLiteral("Un autre fichier")
                    : QStringLiteral("Another file");
}

// A free function, as the line has no words to translate and so needs no S object. File "riff.wav"
// and duration "3:20" give "riff.wav · 3:20"; the duration must arrive formatted.
QString backingFile(const QString& file, const QString& duration) {
    return file + QStringLiteral(" · ") + duration;
}

QString BackingStrings::backingNotWav() const {
    return french() ? QStringLiteral("Ce fichier n’est pas un WAV.")
                    : QStringLiteral("That file is not a WAV file.");
}

QString BackingStrings::backingTempo() const {
    return french() ? QStringLiteral("Enregistré à (bpm)")
                    : QStringLiteral("Recorded at (bpm)");
}

QString BackingStrings::backingStart() const {
    return french() ? QStringLiteral("Premier temps à (s)")
                    : QStringLiteral("First click at (s)");
}

// Ties together the tempo and first-beat fields above: the track is matched to the tablature from
// the tempo entered there.
QString BackingStrings::backingHint() const {
    return french() ? QStringLiteral("L’accompagnement suit les tempos et les mesures de la tablature à ce tempo ; la vitesse le ralentit sans le rendre plus grave.")
                    : QStringLiteral("The track follows the tablature’s tempo map and meters at that tempo; the speed plays it slower without lowering it.");
}

QString BackingStrings::backingFirst() const {
    return french() ? QStringLiteral("Choisissez d’abord l’accompagnement.")
                    : QStringLiteral("Choose the track first.");
}

QString BackingStrings::backingOver(const QString& track) const {
    return french() ? QStringLiteral("Sur ") + track
                    : QStringLiteral("Over ") + track;
}

// The reason ends the sentence as it stands, with no translation and no full stop added.
QString BackingStrings::backingRefused(const QString& reason) const {
    return french() ? QStringLiteral("L’accompagnement n’a pas pu être joué : ") + reason
                    : QStringLiteral("The track could not be played: ") + reason;
}


}  // namespace ondrel::app
