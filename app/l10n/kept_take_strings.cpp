/*
 * Builds the texts about kept takes, reading the flag again at each call that needs it, so a
 * change of language shows the next time a text is asked for. Lengths, counts and dates are joined
 * on with + inside each language's own branch, which leaves both free in their word order.
 * keptTakeName adds its words in front of keptStamp, which takes no flag.
 */
#include "app/l10n/kept_take_strings.hpp"

#include "app/l10n/strings.hpp"

namespace ondrel::app {

// The cast down to S needs the full class, hence the include of strings.hpp. It is not checked at
// run time: the object must really be the base part of an S.
bool KeptTakeStrings::french() const {
    return static_cast<const S&>(*this).french();
}

QString KeptTakeStrings::keepTake() const {
    return french() ? QStringLiteral("Garder cette prise")
                    : QStringLiteral("Keep this take");
}

QString KeptTakeStrings::takeIsKept() const {
    return french() ? QStringLiteral("Gardée : elle sera là la prochaine fois")
                    : QStringLiteral("Kept: it will be here next time");
}

QString KeptTakeStrings::keptNotHanded() const {
    return french() ? QStringLiteral("Le moteur n’a pas rendu la prise : elle n’a pas été gardée.")
                    : QStringLiteral("The engine did not hand the take back: it was not kept.");
}

// Both lengths arrive as finished text with their units, and nothing here compares them: "12 min"
// and "10 min" give "This take lasts 12 min, longer than the 10 min the engine takes".
QString KeptTakeStrings::keptTooLong(const QString& length, const QString& longest) const {
    return french() ? QStringLiteral("Cette prise dure ") + length + QStringLiteral(", plus que les ") + longest +
                          QStringLiteral(" que prend le moteur : elle reste gardée, sans être ouverte.")
                    : QStringLiteral("This take lasts ") + length + QStringLiteral(", longer than the ") + longest +
                          QStringLiteral(" the engine takes: it stays kept, unopened.");
}

// The size is part of both literals, so it does not follow a changed limit by itself.
QString KeptTakeStrings::keptTooLarge() const {
    return french() ? QStringLiteral("Le fichier de cette prise dépasse 500 Mo : elle reste gardée, sans être ouverte.")
                    : QStringLiteral("This take’s file is larger than 500 MB: it stays kept, unopened.");
}

QString KeptTakeStrings::keptTakeName(const QDateTime& moment) const {
    return french() ? QStringLiteral("Prise du ") + keptStamp(moment)
                    : QStringLiteral("Take of ") + keptStamp(moment);
}

QString KeptTakeStrings::keptTakes() const {
    return french() ? QStringLiteral("Prises gardées")
                    : QStringLiteral("Kept takes");
}

QString KeptTakeStrings::keptNone() const {
    return french() ? QStringLiteral("Aucune prise gardée.")
                    : QStringLiteral("No take kept.");
}

QString KeptTakeStrings::keptPlay() const {
    return french() ? QStringLiteral("Écouter")
                    : QStringLiteral("Play");
}

QString KeptTakeStrings::keptWithin(int percent) const {
    return french() ? QString::number(percent) + QStringLiteral(" % des notes tenues à moins de 25 cents")
                    : QString::number(percent) + QStringLiteral(" % of held notes within 25 cents");
}

QString KeptTakeStrings::keptDeleteAsk() const {
    return french() ? QStringLiteral("Supprimer cette prise pour de bon ? Son et annotations partent avec.")
                    : QStringLiteral("Delete this take for good? Its sound and its notes go with it.");
}

// The flag is not read, since both languages spell the word alike: 1 gives "1 note", 2 gives "2
// notes".
QString KeptTakeStrings::keptNotes(int count) const {
    return count == 1 ? QStringLiteral("1 note") : QString::number(count) + QStringLiteral(" notes");
}

QString keptStamp(const QDateTime& moment) {
    const QDate date = moment.date();
    const QTime time = moment.time();
    // Pads to two digits in base 10 with a zero, so 9 becomes "09" and 12 stays as it is.
    const auto two = [](int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return QString::number(date.year()) + QStringLiteral("-") + two(date.month()) + QStringLiteral("-") + two(date.day())
        + QStringLiteral(" ") + two(time.hour()) + QStringLiteral(":") + two(time.minute());
}

}  // namespace ondrel::app
