#pragma once
// A take set beside one reference voice, measure by measure: vibrato, note starts, glides, phrase
// ends and rhythm. Tone is left out, since a reference is often mixed: the values rest on the
// singing profile without tone measures plus five numbers read straight from the report.
#include "app/voice/take.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

enum class CompareGroup { vibrato, attacks, glides, phraseEnds, rhythm };

// In the order of the comparison's rows.
enum class CompareMeasure {
    vibratoShare,
    vibratoRate,
    vibratoExtent,
    attack,
    scoops,
    fromAbove,
    glide,
    legato,
    endsDown,
    release,
    phrase,
    steadiness,
    deviation,
    pulse,
};

inline constexpr std::array<CompareMeasure, 14> compareMeasures{
    CompareMeasure::vibratoShare, CompareMeasure::vibratoRate, CompareMeasure::vibratoExtent,
    CompareMeasure::attack,       CompareMeasure::scoops,      CompareMeasure::fromAbove,
    CompareMeasure::glide,        CompareMeasure::legato,      CompareMeasure::endsDown,
    CompareMeasure::release,      CompareMeasure::phrase,      CompareMeasure::steadiness,
    CompareMeasure::deviation,    CompareMeasure::pulse,
};

// The group a measure is shown under.
CompareGroup groupOf(CompareMeasure measure);

struct CompareRow {
    CompareMeasure measure = CompareMeasure::vibratoShare;
    std::optional<double> reference = std::nullopt;
    std::optional<double> take = std::nullopt;

    friend bool operator==(const CompareRow&, const CompareRow&) = default;
};

// One row for every measure that at least one of the two reports has, in measure order. Throws
// FormatError when a report's sections have the wrong kind.
std::vector<CompareRow> compareWithReference(const TakeReport& take, const TakeReport& reference);

// The value as shown: "40 %", "5.5 Hz", "+12 cents", "180 ms", "4.5 s", "120 bpm".
std::string formatCompared(CompareMeasure measure, double value);

}  // namespace ondrel::app
