#pragma once
// A point in time as the app's JSON records hold it: an instant in microseconds, and whether it is
// held as a UTC time or as a local one. Its ISO-8601 text is YYYY-MM-DDTHH:MM:SS.mmm, three more
// digits of microseconds only when those are not zero, and "Z" only for a UTC time. Times compare
// as instants, whatever their zone.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ondrel::app {

struct Moment {
    std::int64_t micros = 0;  // since 1970-01-01T00:00:00Z
    bool utc = false;

    // The current time, held as a local time.
    static Moment nowLocal();
    static Moment utcAt(std::int64_t micros) { return {micros, true}; }
    static Moment localAt(std::int64_t micros) { return {micros, false}; }

    // Reads YYYY-MM-DD, optionally followed by "T" or a space and HH:MM, :SS and a fraction, then
    // optionally a zone mark ("Z", or +HH:MM, +HHMM, +HH and the same with "-"). A text with a zone
    // mark gives a UTC time, one without a local time of this device. None for any other text.
    static std::optional<Moment> parse(std::string_view text);

    // The text as held: local wall time without a zone mark, or UTC with "Z".
    std::string iso() const;
    // The text of the same instant as a UTC time (always ending in "Z").
    std::string isoUtc() const { return Moment{micros, true}.iso(); }

    friend bool operator==(const Moment& a, const Moment& b) { return a.micros == b.micros; }
    friend std::strong_ordering operator<=>(const Moment& a, const Moment& b) { return a.micros <=> b.micros; }
};

}  // namespace ondrel::app
