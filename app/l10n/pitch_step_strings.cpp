/*
 * Words the prompts, results and fallback notices of steps that check a played or sung pitch. Each
 * text method asks french(), which reads the language from the enclosing S, and returns a fresh
 * string; nothing is cached, so a text has to be fetched again after a language change. Note,
 * section and tab names go in by concatenation, unchanged. Two methods also shape numbers:
 * pitchHeard signs the cents, and pitchShift turns a signed count into a direction and a plural.
 */
#include "app/l10n/pitch_step_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// The downcast needs the full definition of S, hence the include of strings.hpp. It is not checked
// at run time and holds only because the object is a base part of an S.
bool PitchStepStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString PitchStepStrings::pitchAskPlay(const QString& note) const {
    return french() ? QStringLiteral("Joue ") + note
                    : QStringLiteral("Play ") + note;
}

QString PitchStepStrings::pitchAskSing(const QString& note) const {
    return french() ? QStringLiteral("Chante ") + note + QStringLiteral(", dans ton octave")
                    : QStringLiteral("Sing ") + note + QStringLiteral(", in your own octave");
}

QString PitchStepStrings::pitchHear() const {
    return french() ? QStringLiteral("Entendre les notes")
                    : QStringLiteral("Hear the notes");
}

QString PitchStepStrings::pitchListening() const {
    return french() ? QStringLiteral("J’écoute…")
                    : QStringLiteral("Listening…");
}

// "A2" with 7 gives "Heard: A2, +7 cents", and with -12 "Heard: A2, -12 cents".
QString PitchStepStrings::pitchHeard(const QString& note, int cents) const {
    // "+" from 0 up; a negative count keeps its own hyphen-minus.
    const QString signedCents = (cents >= 0 ? QStringLiteral("+") : QString()) + QString::number(cents);
    return french() ? QStringLiteral("Entendu : ") + note + QStringLiteral(", ") + signedCents + QStringLiteral(" cents")
                    : QStringLiteral("Heard: ") + note + QStringLiteral(", ") + signedCents + QStringLiteral(" cents");
}

QString PitchStepStrings::pitchPassed() const {
    return french() ? QStringLiteral("Réussi : toutes les notes sont justes.")
                    : QStringLiteral("Passed: every note was right.");
}

QString PitchStepStrings::pitchSkippable() const {
    return french() ? QStringLiteral("La vérification aide, elle ne bloque pas : Suivant est toujours là.")
                    : QStringLiteral("The check is a help, not a gate: Next is always there.");
}

QString PitchStepStrings::pitchNoTuner() const {
    return french() ? QStringLiteral("Ce moteur n’a pas d’accordeur : ce que tu joues ne peut pas être vérifié ici. Joue-le quand même, puis continue.")
                    : QStringLiteral("This engine has no tuner, so what you play cannot be checked here. Play it anyway, then go on.");
}

QString PitchStepStrings::pitchNoVoice() const {
    return french() ? QStringLiteral("L’entrée voix n’est pas disponible : ton chant ne peut pas être vérifié ici. Tu peux passer cette étape.")
                    : QStringLiteral("Voice input is not available, so your singing cannot be checked here. You can skip this step.");
}

QString PitchStepStrings::pitchComfort() const {
    return french() ? QStringLiteral("Chante là où c’est facile : déplace les notes plutôt que d’aller les chercher, et arrête si ça force. Toutes les étapes de chant suivent.")
                    : QStringLiteral("Sing where it is easy: move the notes rather than reach for them, and stop if it strains. Every singing step follows.");
}

QString PitchStepStrings::pitchHigher() const {
    return french() ? QStringLiteral("Plus haut")
                    : QStringLiteral("Higher");
}

QString PitchStepStrings::pitchLower() const {
    return french() ? QStringLiteral("Plus bas")
                    : QStringLiteral("Lower");
}

// The arguments put section before tab, but the sentence names the tab first in both languages.
// Both are strings, so swapped arguments would compile and read wrongly.
QString PitchStepStrings::voiceStepWhere(const QString& section, const QString& tab) const {
    return french() ? QStringLiteral("L’onglet ") + tab + QStringLiteral(" de la section ") + section + QStringLiteral(", réglé pour cette étape.")
                    : QStringLiteral("The ") + tab + QStringLiteral(" tab of the ") + section + QStringLiteral(" section, set up for this step.");
}

QString PitchStepStrings::pitchShift(int semitones) const {
    const bool fr = french();
    // Zero leaves first, since neither "up" nor "down" fits it.
    if (semitones == 0) return fr ? QStringLiteral("Comme écrit") : QStringLiteral("As written");
    // Words tell the direction, so only the size is printed: -3 gives "Moved down 3 semitones" and
    // 1 gives "Moved up 1 semitone".
    const int count = semitones > 0 ? semitones : -semitones;
    // One suffix serves both languages because the noun ends each sentence and takes a plain "s";
    // new wording has to keep the noun last.
    const QString plural = count == 1 ? QString() : QStringLiteral("s");
    if (semitones > 0) {
        return (fr ? QStringLiteral("Monté de ") + QString::number(count) + QStringLiteral(" demi-ton")
                   : QStringLiteral("Moved up ") + QString::number(count) + QStringLiteral(" semitone")) + plural;
    }
    return (fr ? QStringLiteral("Descendu de ") + QString::number(count) + QStringLiteral(" demi-ton")
               : QStringLiteral("Moved down ") + QString::number(count) + QStringLiteral(" semitone")) + plural;
}

}  // namespace ondrel::app
