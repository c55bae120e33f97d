/*
 * Reduces two take reports to plain numbers and lines them up as rows for a side-by-side table.
 * Each report becomes a map that holds only the measures with a finite value; the fixed measure
 * list is then walked and looked up in both maps, so an absent key turns into an empty cell. Some
 * numbers come through the singing profile, others from the report's notes and sections. Grouping
 * and formatting are separate switches that keep no state, and the formatter expects values in the
 * units the maps hold.
 */
#include "app/voice/compare.hpp"

#include "app/voice/profile.hpp"

#include <cmath>
#include <map>

namespace ondrel::app {
namespace {

using Values = std::map<CompareMeasure, double>;

// Every value enters the map through here. An empty, NaN or infinite one is dropped, which later
// reads as "not measured" instead of as a number.
void keep(Values& values, CompareMeasure measure, const std::optional<double>& value) {
    if (value && std::isfinite(*value)) values.insert_or_assign(measure, *value);
}

// Both reports go through this one function, so the two columns are always measured the same way.
Values valuesOf(const TakeReport& report) {
    const SingingProfile profile = SingingProfile::of(report, false);
    Values values;
    keep(values, CompareMeasure::vibratoShare, profile[ProfileMeasure::vibratoShare]);
    keep(values, CompareMeasure::vibratoRate, profile[ProfileMeasure::vibratoRate]);
    keep(values, CompareMeasure::vibratoExtent, profile[ProfileMeasure::vibratoExtent]);

    std::vector<double> attacks;
    for (const TakeNote& note : report.notes()) {
        // Notes shorter than a quarter of a second are left out, as are those without an attack.
        // Of notes lasting 0.2, 0.25 and 1 s, the last two can count.
        if (note.duration() >= 0.25 && note.attack) attacks.push_back(*note.attack);
    }
    keep(values, CompareMeasure::attack, medianOf(std::move(attacks)));

    keep(values, CompareMeasure::scoops, profile[ProfileMeasure::scoops]);
    keep(values, CompareMeasure::fromAbove, profile[ProfileMeasure::fromAbove]);
    keep(values, CompareMeasure::glide, profile[ProfileMeasure::glide]);
    keep(values, CompareMeasure::legato, profile[ProfileMeasure::legato]);
    keep(values, CompareMeasure::endsDown, profile[ProfileMeasure::endsDown]);

    keep(values, CompareMeasure::release, statsMedian(report.section("intonation"), "release"));
    keep(values, CompareMeasure::phrase, statsMedian(report.section("dynamics"), "phrase_seconds"));
    const Json& rhythm = report.section("rhythm");
    keep(values, CompareMeasure::steadiness, plainNumber(rhythm, "steadiness"));
    keep(values, CompareMeasure::deviation, plainNumber(rhythm, "deviation_ms"));
    // The report's pulse is the time of one beat in seconds, and the map holds beats per minute:
    // 0.5 becomes 60 / 0.5 = 120. The check for a positive value keeps zero out of the division.
    if (const auto pulse = plainNumber(rhythm, "pulse"); pulse && *pulse > 0)
        keep(values, CompareMeasure::pulse, 60 / *pulse);
    return values;
}

std::optional<double> find(const Values& values, CompareMeasure measure) {
    auto it = values.find(measure);
    if (it == values.end()) return std::nullopt;
    return it->second;
}

}  // namespace

CompareGroup groupOf(CompareMeasure measure) {
    switch (measure) {
        case CompareMeasure::vibratoShare:
        case CompareMeasure::vibratoRate:
        case CompareMeasure::vibratoExtent:
            return CompareGroup::vibrato;
        case CompareMeasure::attack:
        case CompareMeasure::scoops:
        case CompareMeasure::fromAbove:
            return CompareGroup::attacks;
        case CompareMeasure::glide:
        case CompareMeasure::legato:
            return CompareGroup::glides;
        case CompareMeasure::endsDown:
        case CompareMeasure::release:
        case CompareMeasure::phrase:
            return CompareGroup::phraseEnds;
        case CompareMeasure::steadiness:
        case CompareMeasure::deviation:
        case CompareMeasure::pulse:
            return CompareGroup::rhythm;
    }
    // Each enumerator returns above, so only a value cast from outside the enum gets here. A new
    // measure needs its own case, or it lands under rhythm.
    return CompareGroup::rhythm;
}

std::vector<CompareRow> compareWithReference(const TakeReport& take, const TakeReport& reference) {
    const Values ofTake = valuesOf(take);
    const Values ofReference = valuesOf(reference);
    std::vector<CompareRow> rows;
    // compareMeasures sets the row order and decides what can appear: a measure that valuesOf
    // fills but the array lacks would never be shown.
    for (CompareMeasure measure : compareMeasures) {
        CompareRow row{
            .measure = measure, .reference = find(ofReference, measure), .take = find(ofTake, measure)};
        // One side is enough. A take with vibrato against a reference without it still gives a
        // row, with the reference left empty.
        if (row.reference || row.take) rows.push_back(row);
    }
    return rows;
}

std::string formatCompared(CompareMeasure measure, double value) {
    switch (measure) {
        case CompareMeasure::vibratoShare:
        case CompareMeasure::scoops:
        case CompareMeasure::fromAbove:
        case CompareMeasure::legato:
        case CompareMeasure::endsDown:
        case CompareMeasure::steadiness:
            // These measures are held as fractions of one, so 0.4 is shown as "40 %".
            return wholeText(value * 100) + " %";
        case CompareMeasure::vibratoRate:
            return tenthsText(value) + " Hz";
        case CompareMeasure::vibratoExtent:
            return wholeText(value) + " cents";
        case CompareMeasure::attack:
        case CompareMeasure::release:
            // The sign follows the value, so a small rise shows as "+0".
            return (value > 0 ? "+" : "") + wholeText(value) + " cents";
        case CompareMeasure::glide:
        case CompareMeasure::deviation:
            return wholeText(value) + " ms";
        case CompareMeasure::phrase:
            return tenthsText(value) + " s";
        case CompareMeasure::pulse:
            return wholeText(value) + " bpm";
    }
    return {};
}

}  // namespace ondrel::app
