/*
 * Words the offer to judge a take against a melody or the click, the notice that such a take was
 * recorded, and the labels of its results. Several hints explain how one figure relates to
 * another: what has been taken out of it, or what its sign means. They are promises about the
 * calculation, so a change to the measures must be carried into both languages here.
 */
#include "app/l10n/take_target_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// Valid only on the base part of an S, as static_cast checks nothing at run time. If this class
// left the bases of S, the line would no longer compile.
bool TakeTargetStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString TakeTargetStrings::followRecording() const {
    return french() ? QStringLiteral("Enregistrement d’une prise…")
                    : QStringLiteral("Recording a take of it…");
}

// The number stands inside the sentence, so the text is built from two pieces around it: 3 gives
// “Take 3, sung against the melody, is in the Take tab.”
QString TakeTargetStrings::followRecorded(int number) const {
    return french() ? QStringLiteral("La prise ") + QString::number(number) + QStringLiteral(", chantée sur la mélodie, est dans l’onglet Prise.")
                    : QStringLiteral("Take ") + QString::number(number) + QStringLiteral(", sung against the melody, is in the Take tab.");
}

QString TakeTargetStrings::followOpenTake() const {
    return french() ? QStringLiteral("La voir")
                    : QStringLiteral("See it");
}

QString TakeTargetStrings::againstClick(int tempo) const {
    return french() ? QStringLiteral("Juger la prochaine prise sur le clic (") + QString::number(tempo) + QStringLiteral(" bpm)")
                    : QStringLiteral("Judge the next take against the click (") + QString::number(tempo) + QStringLiteral(" bpm)");
}

QString TakeTargetStrings::targetMelody() const {
    return french() ? QStringLiteral("Sur la mélodie")
                    : QStringLiteral("Against the melody");
}

QString TakeTargetStrings::targetClick() const {
    return french() ? QStringLiteral("Sur le clic")
                    : QStringLiteral("Against the click");
}

QString TakeTargetStrings::targetNotes() const {
    return french() ? QStringLiteral("Notes de la mélodie")
                    : QStringLiteral("The melody’s notes");
}

// The two languages place the total differently, so each builds its own sentence. With 5 sung of
// 8, English reads “5 of 8 notes sung” and French “5 notes chantées sur 8”.
QString TakeTargetStrings::targetSung(int sung, int count) const {
    return french() ? QString::number(sung) + QStringLiteral(" notes chantées sur ") + QString::number(count)
                    : QString::number(sung) + QStringLiteral(" of ") + QString::number(count) + QStringLiteral(" notes sung");
}

QString TakeTargetStrings::targetOff() const {
    return french() ? QStringLiteral("Écart aux notes (moyenne)")
                    : QStringLiteral("Off the notes (mean)");
}

QString TakeTargetStrings::targetThroughout() const {
    return french() ? QStringLiteral("Trop bas ou trop haut partout")
                    : QStringLiteral("Flat or sharp throughout");
}

// “Above” refers to the mean distance labelled by targetOff, so this hint reads correctly only
// when shown below that figure.
QString TakeTargetStrings::targetThroughoutHint() const {
    return french() ? QStringLiteral("retiré de l’écart ci-dessus")
                    : QStringLiteral("taken out of the distance above");
}

QString TakeTargetStrings::targetLate() const {
    return french() ? QStringLiteral("En retard dans l’ensemble")
                    : QStringLiteral("Late on the whole");
}

// Gives the sign rule, positive for late and negative for ahead, and warns that the figure also
// holds the delay of the sound through the computer, not the singer's timing alone.
QString TakeTargetStrings::targetLateHint() const {
    return french() ? QStringLiteral("négatif : en avance ; avec le temps que met le son à traverser l’ordinateur")
                    : QStringLiteral("negative: ahead; with the time the sound takes through the computer");
}

QString TakeTargetStrings::targetOnsets() const {
    return french() ? QStringLiteral("Attaques hors du temps (médiane)")
                    : QStringLiteral("Onsets off time (median)");
}

// Separates this figure from the one of targetLate: the lateness shared by the whole take is
// removed first, so what remains is how far single onsets stray.
QString TakeTargetStrings::targetOnsetsHint() const {
    return french() ? QStringLiteral("une fois retiré le retard de la prise entière")
                    : QStringLiteral("once the take’s own lateness is taken out");
}

QString TakeTargetStrings::targetOffBeat() const {
    return french() ? QStringLiteral("Hors du temps (médiane)")
                    : QStringLiteral("Off the beat (median)");
}

QString TakeTargetStrings::targetCaution() const {
    return french() ? QStringLiteral("Le début des notes est la moins sûre des mesures : une consonne le déplace.")
                    : QStringLiteral("Note starts are the least sure of the measures: a consonant moves them.");
}

QString TakeTargetStrings::noteTarget() const {
    return french() ? QStringLiteral("Note visée")
                    : QStringLiteral("Sung for");
}

// The start is described relative to the other notes, not to the target's time, in both languages.
QString TakeTargetStrings::noteOnset() const {
    return french() ? QStringLiteral("Début, comparé aux autres")
                    : QStringLiteral("Start against the others");
}


}  // namespace ondrel::app
