/*
 * Gives the voice drills their French or English wording, chosen at the moment of the call. Each
 * text first asks french(), which reads the flag from the S object this base belongs to. Fixed
 * labels return one of two literals, while scores join numbers into the sentence of the chosen
 * language. Figures go through two switches, a short name and a longer one that tells the shape of
 * the melody. Nothing is cached here, so a text already handed out keeps its language until it is
 * asked for again.
 */
#include "app/l10n/voice_exercise_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

bool VoiceExerciseStrings::french() const {
    // The downcast is valid only while this object is the base part of an S, and it needs the full
    // definition of S, hence the include of strings.hpp. The call must find a french() in S
    // itself; if the lookup came back to this one, it would recurse without end.
    return static_cast<const S&>(*this).french();
}

QString VoiceExerciseStrings::followMelody() const {
    return french() ? QStringLiteral("Mélodie")
                    : QStringLiteral("Melody");
}

QString VoiceExerciseStrings::followHint() const {
    return french() ? QStringLiteral("Montée et descente. Appuie sur Suivre : après quatre clics, chante chaque note quand elle arrive à la ligne.")
                    : QStringLiteral("Up and back down. Press Follow: after four clicks, sing each note as it reaches the line.");
}

QString VoiceExerciseStrings::followStart() const {
    return french() ? QStringLiteral("Suivre")
                    : QStringLiteral("Follow");
}

QString VoiceExerciseStrings::followFirstNote() const {
    return french() ? QStringLiteral("Première note")
                    : QStringLiteral("First note");
}

// The percentage is printed as given, neither clamped nor rounded here: 87 gives "87 % of the
// melody on its notes".
QString VoiceExerciseStrings::followShare(int percent) const {
    return french() ? QString::number(percent) + QStringLiteral(" % de la mélodie sur ses notes")
                    : QString::number(percent) + QStringLiteral(" % of the melody on its notes");
}

QString VoiceExerciseStrings::voiceFigureHint() const {
    return french() ? QStringLiteral("Une gamme ou un arpège est joué. Chante-le en retour, note après note.")
                    : QStringLiteral("A scale or an arpeggio is played. Sing it back, note by note.");
}

QString VoiceExerciseStrings::voicePhrase() const {
    return french() ? QStringLiteral("Une phrase de 4 notes")
                    : QStringLiteral("A phrase of 4 notes");
}

QString VoiceExerciseStrings::voiceNoteByNote() const {
    return french() ? QStringLiteral("Note après note")
                    : QStringLiteral("Note by note");
}

QString VoiceExerciseStrings::voiceInTime() const {
    return french() ? QStringLiteral("En rythme, au clic")
                    : QStringLiteral("In time, with the click");
}

QString VoiceExerciseStrings::voiceInTimeHint() const {
    return french() ? QStringLiteral("Joué avec le clic : chante-le en retour en rythme, dès la mesure suivante.")
                    : QStringLiteral("Played with the click: sing it back in time, from the bar after.");
}

QString VoiceExerciseStrings::voiceYourTurn() const {
    return french() ? QStringLiteral("À toi, en rythme")
                    : QStringLiteral("Your turn, in time");
}

QString VoiceExerciseStrings::voiceAnswer() const {
    return french() ? QStringLiteral("Réponse")
                    : QStringLiteral("Answer");
}

QString VoiceExerciseStrings::voiceAgain() const {
    return french() ? QStringLiteral("Encore")
                    : QStringLiteral("Again");
}

// good comes before count in both languages: 5 and 8 give "5 of 8 notes in time and in tune.
// Again?". Swapped arguments would still compile.
QString VoiceExerciseStrings::voiceInTimeScore(int good, int count) const {
    return french() ? QString::number(good) + QStringLiteral(" notes sur ") + QString::number(count) + QStringLiteral(" en rythme et justes. On recommence ?")
                    : QString::number(good) + QStringLiteral(" of ") + QString::number(count) + QStringLiteral(" notes in time and in tune. Again?");
}

QString VoiceExerciseStrings::followFigure(Figure figure) const {
    const bool fr = french();
    switch (figure) {
    case Figure::majorScale: return fr ? QStringLiteral("Gamme majeure") : QStringLiteral("Major scale");
    case Figure::minorScale: return fr ? QStringLiteral("Gamme mineure") : QStringLiteral("Minor scale");
    case Figure::fiveNotes: return fr ? QStringLiteral("Cinq notes") : QStringLiteral("Five notes");
    case Figure::majorArpeggio: return fr ? QStringLiteral("Arpège majeur") : QStringLiteral("Major arpeggio");
    case Figure::minorArpeggio: return fr ? QStringLiteral("Arpège mineur") : QStringLiteral("Minor arpeggio");
    }
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // out a new Figure. A value without a case ends here as a null QString, which shows as an
    // empty label.
    return {};
}

// The longer counterpart of followFigure: the scales and the five notes add "up and down", while
// the arpeggios read the same in both. A new figure needs a case in each switch.
QString VoiceExerciseStrings::voiceFigure(Figure figure) const {
    const bool fr = french();
    switch (figure) {
    case Figure::majorScale: return fr ? QStringLiteral("Gamme majeure, montée et descente") : QStringLiteral("Major scale, up and down");
    case Figure::minorScale: return fr ? QStringLiteral("Gamme mineure, montée et descente") : QStringLiteral("Minor scale, up and down");
    case Figure::fiveNotes: return fr ? QStringLiteral("Cinq notes, montée et descente") : QStringLiteral("Five notes, up and down");
    case Figure::majorArpeggio: return fr ? QStringLiteral("Arpège majeur") : QStringLiteral("Major arpeggio");
    case Figure::minorArpeggio: return fr ? QStringLiteral("Arpège mineur") : QStringLiteral("Minor arpeggio");
    }
    return {};
}

}  // namespace ondrel::app
