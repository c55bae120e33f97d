#pragma once
// Singing profiles: one take's report condensed into seventeen measures of how it is sung, and the
// ranges of those measures pooled over several voices. A measure whose inputs the report lacks, or
// whose value is not finite, is absent.
#include "app/voice/take.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app {

// In the order in which ranges are computed and listed.
enum class ProfileMeasure {
    heldError,
    heldWithin25,
    spread,
    vibratoShare,
    vibratoRate,
    vibratoExtent,
    scoops,
    fromAbove,
    endsDown,
    legato,
    glide,
    tessituraLow,
    tessituraHigh,
    cpps,
    h1h2,
    alpha,
    spr,
};

inline constexpr std::array<ProfileMeasure, 17> profileMeasures{
    ProfileMeasure::heldError,     ProfileMeasure::heldWithin25, ProfileMeasure::spread,
    ProfileMeasure::vibratoShare,  ProfileMeasure::vibratoRate,  ProfileMeasure::vibratoExtent,
    ProfileMeasure::scoops,        ProfileMeasure::fromAbove,    ProfileMeasure::endsDown,
    ProfileMeasure::legato,        ProfileMeasure::glide,        ProfileMeasure::tessituraLow,
    ProfileMeasure::tessituraHigh, ProfileMeasure::cpps,         ProfileMeasure::h1h2,
    ProfileMeasure::alpha,         ProfileMeasure::spr,
};

class SingingProfile {
  public:
    // The take's profile; the four tone measures (cpps, h1h2, alpha, spr) only with tone, for an
    // unprocessed voice. Throws FormatError when the report's "range"."tessitura" (or a section it
    // reads) has the wrong kind.
    static SingingProfile of(const TakeReport& report, bool tone);

    std::optional<double> operator[](ProfileMeasure measure) const;
    // Keeps the value when it is finite; drops the measure otherwise.
    void set(ProfileMeasure measure, double value);
    const std::map<ProfileMeasure, double>& values() const { return values_; }
    bool empty() const { return values_.empty(); }

  private:
    std::map<ProfileMeasure, double> values_;
};

// One measure's range over several voices.
struct MeasureRange {
    double high = 0;
    double low = 0;
    double median = 0;
    std::int64_t voices = 0;  // how many profiles have the measure

    friend bool operator==(const MeasureRange&, const MeasureRange&) = default;
};

// The ranges of the measures that at least one profile has, in measure order.
std::map<ProfileMeasure, MeasureRange> styleProfile(const std::vector<SingingProfile>& profiles);

// The value as the take screen shows it: "12 cents", "40 %", "5.5 Hz", "180 ms", "C4", "-3.5 dB".
std::string formatMeasure(ProfileMeasure measure, double value);

// The median of the values (the mean of the two middle ones for an even count); none for no values.
std::optional<double> medianOf(std::vector<double> values);

// Number texts of the voice measures: halves round away from zero, a negative value has a leading
// hyphen-minus, and a value that rounds to zero has no sign.
std::string wholeText(double value);
std::string tenthsText(double value);

// Reading numbers from a report's sections: a plain value counts only when it is a JSON number, a
// statistics value only when it is an object whose "median" is a number.
std::optional<double> plainNumber(const Json& section, std::string_view key);
std::optional<double> statsMedian(const Json& section, std::string_view key);

}  // namespace ondrel::app
