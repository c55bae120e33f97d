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
    if (heard.wrong() >= 1)
        text += QStringLiteral(", ") + QString::number(heard.wrong()) + (fr ? QStringLiteral(" à une autre hauteur") : QStringLiteral(" at another pitch"));
    if (heard.off() >= 1)
        text += QStringLiteral(", ") + QString::number(heard.off()) + (fr ? QStringLiteral(" hors du rythme") : QStringLiteral(" out of time"));
    if (heard.missed() >= 1)
        text += QStringLiteral(", ") + QString::number(heard.missed()) + (fr ? QStringLiteral(" non entendues") : QStringLiteral(" not heard"));
    return text + QStringLiteral(".");
}

QString ListeningStrings::roundsHeard(const QList<int>& passed, const QList<int>& failed) const {
    const bool fr = french();
    auto list = [&](const QList<int>& rounds) {
        QStringList numbers;
        for (const int round : rounds) numbers << QString::number(round);
        return numbers.join(QStringLiteral(", "));
    };
    QStringList parts;
    if (!passed.isEmpty())
        parts << (fr ? (passed.size() == 1 ? QStringLiteral("Tour réussi : ") : QStringLiteral("Tours réussis : "))
                     : (passed.size() == 1 ? QStringLiteral("Round passed: ") : QStringLiteral("Rounds passed: "))) +
                     list(passed);
    if (!failed.isEmpty())
        parts << (fr ? (failed.size() == 1 ? QStringLiteral("tour à reprendre : ") : QStringLiteral("tours à reprendre : "))
                     : (failed.size() == 1 ? QStringLiteral("round not passed: ") : QStringLiteral("rounds not passed: "))) +
                     list(failed);
    if (passed.isEmpty() && !parts.isEmpty()) parts[0][0] = parts[0][0].toUpper();
    return parts.join(QStringLiteral(" · ")) + (parts.isEmpty() ? QString() : QStringLiteral("."));
}

QString heardRight(const BarHeard& heard) {
    return (heard.clean() ? QStringLiteral("✓ ") : QStringLiteral("✗ ")) + QString::number(heard.right()) + QStringLiteral("/")
        + QString::number(heard.notes());
}

}  // namespace ondrel::app
