/*
 * Puts the result of judging played notes into words, from one bar up to a whole run. heardBar and
 * heardRight read the counts of a BarHeard, the first as a full sentence and the second as a short
 * mark that needs no language. roundsHeard works on lists of rounds and joins neighbours that
 * share a tempo, which keeps its line short. The judging itself is done before these are called.
 */
#include "app/l10n/listening_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

bool ListeningStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString ListeningStrings::listenTooltip() const {
    return french() ? QStringLiteral("Écouter les notes jouées")
                    : QStringLiteral("Listen to the notes played");
}

QString ListeningStrings::listenOn() const {
    return french() ? QStringLiteral("À l’écoute : chaque mesure est jugée note par note, hauteur et rythme, notes seules uniquement.")
                    : QStringLiteral("Listening: each bar is judged note by note, pitch and time, single notes only.");
}

QString ListeningStrings::listenNoTuner() const {
    return french() ? QStringLiteral("Le moteur ne sait pas dire la hauteur jouée : rien n’est écouté.")
                    : QStringLiteral("The engine cannot tell the pitch played: nothing is listened to.");
}

QString ListeningStrings::heardBar(int bar, const BarHeard& heard) const {
    const bool fr = french();
    QString text = fr ? QStringLiteral("Mesure ") + QString::number(bar) + QStringLiteral(" : ") + QString::number(heard.right())
                            + QStringLiteral(" notes justes sur ") + QString::number(heard.notes())
                      : QStringLiteral("Bar ") + QString::number(bar) + QStringLiteral(": ") + QString::number(heard.right())
                            + QStringLiteral(" of ") + QString::number(heard.notes()) + QStringLiteral(" notes right");
    // Each kind of mistake is named only if there was at least one, so a bar with 7 of 8 right and
    // one missed reads "Bar 3: 7 of 8 notes right, 1 not heard."
    if (heard.wrong() >= 1)
        text += QStringLiteral(", ") + QString::number(heard.wrong()) + (fr ? QStringLiteral(" à une autre hauteur") : QStringLiteral(" at another pitch"));
    if (heard.off() >= 1)
        text += QStringLiteral(", ") + QString::number(heard.off()) + (fr ? QStringLiteral(" hors du rythme") : QStringLiteral(" out of time"));
    if (heard.missed() >= 1)
        text += QStringLiteral(", ") + QString::number(heard.missed()) + (fr ? QStringLiteral(" non entendues") : QStringLiteral(" not heard"));
    return text + QStringLiteral(".");
}

QString ListeningStrings::roundsHeard(int exercise, const QList<RoundAt>& passed, const QList<RoundAt>& failed) const {
    const bool fr = french();
    // Rounds in a row at one tempo share it: "1, 2 at 60 bpm; 3 at 70 bpm".
    auto list = [&](const QList<RoundAt>& rounds) {
        QStringList groups;
        QStringList numbers;
        for (qsizetype i = 0; i < rounds.size(); ++i) {
            numbers << QString::number(rounds[i].round);
            const bool last = i + 1 == rounds.size();
            // A group ends at the last round, or where the next one has another tempo or unit.
            // last is tested first, so rounds[i + 1] is not read past the end. Only neighbours are
            // compared: tempos 60, 70, 60 give three groups.
            if (last || rounds[i + 1].tempo != rounds[i].tempo || rounds[i + 1].unit != rounds[i].unit) {
                groups << numbers.join(QStringLiteral(", ")) + (fr ? QStringLiteral(" à ") : QStringLiteral(" at ")) +
                              QString::number(rounds[i].tempo) + QStringLiteral(" bpm") + rounds[i].unit;
                // Without this, the next group would repeat the round numbers of this one.
                numbers.clear();
            }
        }
        return groups.join(QStringLiteral("; "));
    };
    QStringList parts;
    // An empty list adds no part, so no heading stands without rounds after it.
    if (!passed.isEmpty())
        parts << (fr ? (passed.size() == 1 ? QStringLiteral("tour réussi : ") : QStringLiteral("tours réussis : "))
                     : (passed.size() == 1 ? QStringLiteral("round passed: ") : QStringLiteral("rounds passed: "))) +
                     list(passed);
    if (!failed.isEmpty())
        parts << (fr ? (failed.size() == 1 ? QStringLiteral("tour à reprendre : ") : QStringLiteral("tours à reprendre : "))
                     : (failed.size() == 1 ? QStringLiteral("round not passed: ") : QStringLiteral("rounds not passed: "))) +
                     list(failed);
    // With both lists empty the answer is an empty string, not a lone full stop.
    if (parts.isEmpty()) return {};
    QString line = parts.join(QStringLiteral(" · ")) + QStringLiteral(".");
    if (exercise > 0) return (fr ? QStringLiteral("Exercice ") : QStringLiteral("Exercise ")) + QString::number(exercise) + QStringLiteral(" — ") + line;
    // With no exercise named in front, the line starts with a small "round" or "tour", so its
    // first letter is raised here. After "Exercise 2 — " it stays small.
    line[0] = line[0].toUpper();
    return line;
}

// The mark follows clean() and the figures follow right() and notes(): 6 right of 8 with clean()
// false gives "✗ 6/8".
QString heardRight(const BarHeard& heard) {
    return (heard.clean() ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + QString::number(heard.right()) + QStringLiteral("/")
        + QString::number(heard.notes());
}

}  // namespace ondrel::app
