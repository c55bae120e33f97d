/*
 * Condenses a take report into a sparse map of measures, pools such maps over several voices and
 * writes measures as text. SingingProfile::of sorts note values into lists by note length, reduces
 * each list to a median or a share, and reads the other measures from the report's JSON sections.
 * Results travel as optionals through setIf, so a missing input leaves no entry rather than a
 * zero. styleProfile reads finished profiles back through operator[].
 */
#include "app/voice/profile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace ondrel::app {
namespace {

// The share of values for which test holds; none for no values.
template <class Test>
std::optional<double> shareOf(const std::vector<double>& values, Test test) {
    // Keeps an empty list from dividing zero by zero, and keeps "no notes to judge" apart from a
    // share of 0.
    if (values.empty()) return std::nullopt;
    const auto hits = std::count_if(values.begin(), values.end(), test);
    return static_cast<double>(hits) / static_cast<double>(values.size());
}

void setIf(SingingProfile& profile, ProfileMeasure measure, const std::optional<double>& value) {
    if (value) profile.set(measure, *value);
}

std::string noteName(double value) {
    static constexpr std::array<const char*, 12> names{"C",  "C#", "D",  "D#", "E",  "F",
                                                       "F#", "G",  "G#", "A",  "A#", "B"};
    const long long n = std::llround(value);
    // The remainder of a negative number is negative in C++, so the second step keeps the index
    // within 0 to 11. For 61.4, n is 61, the pitch class 1 and the octave 61 / 12 - 1 = 4: "C#4".
    const long long pitchClass = ((n % 12) + 12) % 12;
    return fmt::format("{}{}", names[static_cast<std::size_t>(pitchClass)], n / 12 - 1);
}

}  // namespace

// The list comes by value, so sorting leaves the caller's order alone. For 3, 9, 4, 8 the middle
// is 2 and the result (4 + 8) / 2 = 6.
std::optional<double> medianOf(std::vector<double> values) {
    if (values.empty()) return std::nullopt;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1) return values[middle];
    return (values[middle - 1] + values[middle]) / 2;
}

std::string wholeText(double value) {
    return fmt::format("{}", std::llround(value));
}

std::string tenthsText(double value) {
    // Rounding to whole tenths first lets integers give the digits. The sign is written apart
    // because -5 / 10 is 0 and would lose it: -0.5 gives "-0.5", while -0.04 rounds to 0 tenths
    // and gives "0.0".
    const long long tenths = std::llround(value * 10);
    const long long magnitude = std::llabs(tenths);
    return fmt::format("{}{}.{}", tenths < 0 ? "-" : "", magnitude / 10, magnitude % 10);
}

std::optional<double> plainNumber(const Json& section, std::string_view key) {
    const Json& value = member(section, key);
    if (!value.is_number()) return std::nullopt;
    return value.get<double>();
}

std::optional<double> statsMedian(const Json& section, std::string_view key) {
    const Json& value = member(section, key);
    if (!value.is_object()) return std::nullopt;
    return plainNumber(value, "median");
}

std::optional<double> SingingProfile::operator[](ProfileMeasure measure) const {
    auto it = values_.find(measure);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void SingingProfile::set(ProfileMeasure measure, double value) {
    // Keeping NaN out also matters to styleProfile, whose sort needs values that can be ordered.
    if (std::isfinite(value)) {
        values_.insert_or_assign(measure, value);
    } else {
        values_.erase(measure);
    }
}

SingingProfile SingingProfile::of(const TakeReport& report, bool tone) {
    SingingProfile profile;
    const std::vector<TakeNote>& notes = report.notes();

    std::vector<double> heldErrors;
    std::vector<double> spreads;
    std::vector<double> attacks;
    std::vector<double> releases;
    // Each list has its own minimum length, so a note of 0.35 s feeds the held errors and the
    // attacks but not the spreads. Errors go in as magnitudes; attacks and releases keep their
    // sign, which tells the shares below the direction.
    for (const TakeNote& note : notes) {
        const double duration = note.duration();
        if (duration >= 0.3) heldErrors.push_back(std::abs(note.error));
        if (duration >= 0.4) spreads.push_back(note.spread);
        if (duration >= 0.25 && note.attack) attacks.push_back(*note.attack);
        if (note.release) releases.push_back(*note.release);
    }
    setIf(profile, ProfileMeasure::heldError, medianOf(heldErrors));
    setIf(profile, ProfileMeasure::heldWithin25, shareOf(heldErrors, [](double e) { return e <= 25; }));
    setIf(profile, ProfileMeasure::spread, medianOf(spreads));

    const Json& vibrato = report.section("vibrato");
    setIf(profile, ProfileMeasure::vibratoShare, plainNumber(vibrato, "share"));
    setIf(profile, ProfileMeasure::vibratoRate, statsMedian(vibrato, "rate"));
    setIf(profile, ProfileMeasure::vibratoExtent, statsMedian(vibrato, "extent"));

    // The limits are inclusive and the shares are of the collected attacks, not of all notes: -80,
    // -10, 5 and 60 give 0.25 for scoops and 0.25 for fromAbove.
    setIf(profile, ProfileMeasure::scoops, shareOf(attacks, [](double a) { return a <= -60; }));
    setIf(profile, ProfileMeasure::fromAbove, shareOf(attacks, [](double a) { return a >= 60; }));
    setIf(profile, ProfileMeasure::endsDown, shareOf(releases, [](double r) { return r <= -40; }));

    const Json& legato = report.section("legato");
    setIf(profile, ProfileMeasure::legato, plainNumber(legato, "connected"));
    setIf(profile, ProfileMeasure::glide, statsMedian(legato, "glide_ms"));

    const Json& tessitura = member(report.section("range"), "tessitura");
    // Null passes and counts as no tessitura; any other kind that is not an object stops the whole
    // profile instead of dropping two measures silently.
    if (!tessitura.is_null() && !tessitura.is_object())
        throw FormatError(std::string("\"tessitura\" is ") + tessitura.type_name() + ", expected an object");
    setIf(profile, ProfileMeasure::tessituraLow, plainNumber(tessitura, "p10"));
    setIf(profile, ProfileMeasure::tessituraHigh, plainNumber(tessitura, "p90"));

    // Without tone neither the "tone" nor the "resonance" section is read here, so their contents
    // cannot affect the profile.
    if (tone) {
        const Json& toneSection = report.section("tone");
        setIf(profile, ProfileMeasure::cpps, statsMedian(toneSection, "cpps"));
        setIf(profile, ProfileMeasure::h1h2, statsMedian(toneSection, "h1h2_corrected"));
        setIf(profile, ProfileMeasure::alpha, statsMedian(toneSection, "alpha"));
        setIf(profile, ProfileMeasure::spr, statsMedian(report.section("resonance"), "spr"));
    }
    return profile;
}

std::map<ProfileMeasure, MeasureRange> styleProfile(const std::vector<SingingProfile>& profiles) {
    std::map<ProfileMeasure, MeasureRange> ranges;
    for (ProfileMeasure measure : profileMeasures) {
        std::vector<double> values;
        for (const SingingProfile& profile : profiles) {
            if (const auto value = profile[measure]) values.push_back(*value);
        }
        // Also keeps front, back and the dereferenced median below valid, since each needs at
        // least one value.
        if (values.empty()) continue;
        std::sort(values.begin(), values.end());
        ranges.emplace(measure, MeasureRange{.high = values.back(),
                                             .low = values.front(),
                                             .median = *medianOf(values),
                                             .voices = static_cast<std::int64_t>(values.size())});
    }
    return ranges;
}

std::string formatMeasure(ProfileMeasure measure, double value) {
    switch (measure) {
        case ProfileMeasure::heldError:
        case ProfileMeasure::spread:
        case ProfileMeasure::vibratoExtent:
            return wholeText(value) + " cents";
        case ProfileMeasure::heldWithin25:
        case ProfileMeasure::vibratoShare:
        case ProfileMeasure::scoops:
        case ProfileMeasure::fromAbove:
        case ProfileMeasure::endsDown:
        case ProfileMeasure::legato:
            return wholeText(value * 100) + " %";
        case ProfileMeasure::vibratoRate:
            return tenthsText(value) + " Hz";
        case ProfileMeasure::glide:
            return wholeText(value) + " ms";
        case ProfileMeasure::tessituraLow:
        case ProfileMeasure::tessituraHigh:
            return noteName(value);
        case ProfileMeasure::cpps:
        case ProfileMeasure::h1h2:
        case ProfileMeasure::alpha:
        case ProfileMeasure::spr:
            return tenthsText(value) + " dB";
    }
    // Reached only for a value outside the enumerators; with no default label, compilers can warn
    // about a measure without a case.
    return {};
}

}  // namespace ondrel::app
