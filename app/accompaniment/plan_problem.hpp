#pragma once
// The vocabulary the accompaniment uses to say what is wrong with a song plan and where: the
// problem codes, the place of a problem in a plan, a problem with its arguments, and a checked
// result that holds a value exactly when it holds no problem. Checking never throws: every
// problem is one of these values.
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace ondrel::app::accompaniment {

// The problems that checking or performing a song plan can find, in the order of their table.
enum class Issue {
    notAPlan, version, instrument, tuning, tempo, meter, feel, sections, section, sectionName, repeats,
    bars, style, subdivision, pattern, patternLength, patternSymbol, accents, chordChange,
    chordUnsupported, chordOutside, chordOffGrid, chordOrder, noChordAtStart, noVoicing, voiceMissing,
    riffChords, tabBars, tabSyntax, techniqueUnsupported, articulationUnplayable, stringTwice, fret,
    range, tooShort, tooLong, tooManyNotes,
};

// The code's name as written in the code ("chordOffGrid").
std::string_view issueName(Issue issue);

// Where a problem lies in a plan; every part is optional, and the empty place stands for the plan
// as a whole. Top-level places carry a key alone.
struct Place {
    std::optional<int> sectionIndex;     // from 0
    std::optional<QString> sectionTitle;  // the section's name, when it is text
    std::optional<std::int64_t> bar;     // from 1
    std::optional<double> beat;          // from 1; may be fractional (2.5)
    std::optional<QString> key;          // the JSON key concerned, such as "pattern"

    // A copy with its key set.
    Place of(const QString& key) const;
    // The same section at a bar, without beat or key.
    Place atBar(std::int64_t bar) const;
    // A plain, unlocalized text: "section 2 (Chorus), bar 3, beat 2.5, pattern".
    QString toString() const;

    friend bool operator==(const Place&, const Place&) = default;
};

struct PlanProblem {
    Issue issue = Issue::notAPlan;
    Place place;
    // The values that fill the message, by position: whole numbers as qint64, texts as QString.
    QVariantList arguments;

    // The plain key of a problem: the place, ": ", the code's name and the arguments joined by
    // spaces, trimmed. Two problems with the same key are the same problem.
    QString toString() const;

    friend bool operator==(const PlanProblem&, const PlanProblem&) = default;
};

// A result that has a value exactly when the list of problems is empty.
template <class T>
struct Checked {
    std::optional<T> value;
    std::vector<PlanProblem> problems;

    static Checked of(T v) { return Checked{std::move(v), {}}; }
    static Checked failed(std::vector<PlanProblem> problems) { return Checked{std::nullopt, std::move(problems)}; }
    bool ok() const { return value.has_value(); }
};

// A number as a plan's texts write it: whole numbers without a point, others in their shortest
// decimal form (2.5, 1.25).
QString numberText(double number);
// An argument as a problem's text writes it: texts as they stand, whole numbers plainly.
QString argumentText(const QVariant& argument);

}  // namespace ondrel::app::accompaniment
