/*
 * Turns problem values into plain, unlocalized text that can serve as a key for telling problems
 * apart. A problem's text is built from its place, the name of its issue and its arguments, and
 * numbers in both the place and the arguments go through one number format, so equal values read
 * the same wherever they stand. Nothing here keeps state or alters the value it is given.
 */
#include "app/accompaniment/plan_problem.hpp"

#include <nlohmann/json.hpp>

#include <QStringList>

#include <array>
#include <cmath>

namespace ondrel::app::accompaniment {

std::string_view issueName(Issue issue) {
    // Indexed by the enum's value, so the order must match Issue exactly; a new issue needs its
    // name at the same position and a larger array size.
    static constexpr std::array<std::string_view, 37> names{
        "notAPlan", "version", "instrument", "tuning", "tempo", "meter", "feel", "sections", "section",
        "sectionName", "repeats", "bars", "style", "subdivision", "pattern", "patternLength", "patternSymbol",
        "accents", "chordChange", "chordUnsupported", "chordOutside", "chordOffGrid", "chordOrder",
        "noChordAtStart", "noVoicing", "voiceMissing", "riffChords", "tabBars", "tabSyntax",
        "techniqueUnsupported", "articulationUnplayable", "stringTwice", "fret", "range", "tooShort",
        "tooLong", "tooManyNotes"};
    const auto index = static_cast<std::size_t>(issue);
    return index < names.size() ? names[index] : std::string_view("?");
}

Place Place::of(const QString& newKey) const {
    Place place = *this;
    place.key = newKey;
    return place;
}

Place Place::atBar(std::int64_t newBar) const {
    return Place{sectionIndex, sectionTitle, newBar, std::nullopt, std::nullopt};
}

QString Place::toString() const {
    QStringList parts;
    if (sectionIndex) {
        QString section = QStringLiteral("section ") + QString::number(*sectionIndex + 1);
        if (sectionTitle) section += QStringLiteral(" (") + *sectionTitle + QStringLiteral(")");
        parts << section;
    }
    if (bar) parts << QStringLiteral("bar ") + QString::number(*bar);
    if (beat) parts << QStringLiteral("beat ") + numberText(*beat);
    if (key) parts << *key;
    return parts.join(QStringLiteral(", "));
}

QString PlanProblem::toString() const {
    QStringList args;
    for (const QVariant& argument : arguments) args << argumentText(argument);
    // The empty place without arguments gives ": notAPlan": trimming drops the space at the end
    // but keeps the colon.
    const QString text = place.toString() + QStringLiteral(": ") + QString::fromLatin1(issueName(issue).data(),
        static_cast<qsizetype>(issueName(issue).size())) + QLatin1Char(' ') + args.join(QLatin1Char(' '));
    return text.trimmed();
}

// Whole values pass through an integer, so 3.0 reads "3". Infinities and NaN go to Qt because JSON
// would write them as null.
QString numberText(double number) {
    if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 1e15)
        return QString::number(static_cast<long long>(number));
    if (!std::isfinite(number)) return QString::number(number);
    return QString::fromStdString(nlohmann::json(number).dump());
}

QString argumentText(const QVariant& argument) {
    switch (argument.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return numberText(argument.toDouble());
    default: return argument.toString();
    }
}

}  // namespace ondrel::app::accompaniment
