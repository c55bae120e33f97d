#include "ondrel-spice/error.hpp"

#include <charconv>
#include <cmath>

namespace ondrel::spice {

SpiceError SpiceError::message(std::string text) {
    return SpiceError{SpiceErrorKind::message, std::move(text), 0, 0};
}

SpiceError SpiceError::netlist(std::size_t line, std::string text) {
    return SpiceError{SpiceErrorKind::netlist, std::move(text), line, 0};
}

SpiceError SpiceError::unsupported(std::string text) {
    return SpiceError{SpiceErrorKind::unsupported, std::move(text), 0, 0};
}

SpiceError SpiceError::singular(std::string text) {
    return SpiceError{SpiceErrorKind::singular, std::move(text), 0, 0};
}

SpiceError SpiceError::no_dc_operating_point() {
    return SpiceError{SpiceErrorKind::no_dc_operating_point, {}, 0, 0};
}

SpiceError SpiceError::invalid_sample_rate(double rate) {
    return SpiceError{SpiceErrorKind::invalid_sample_rate, {}, 0, rate};
}

std::string format_sample_rate(double rate) {
    if (std::isnan(rate)) return "NaN";
    if (std::isinf(rate)) return rate > 0 ? "inf" : "-inf";
    // Fixed notation without a precision is the shortest text that reads back to the same double.
    char buffer[400];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, rate, std::chars_format::fixed);
    return std::string(buffer, ec == std::errc{} ? end : buffer);
}

std::string SpiceError::display() const {
    switch (kind) {
    case SpiceErrorKind::message: return text;
    case SpiceErrorKind::netlist: return fmt::format("netlist line {}: {}", line, text);
    case SpiceErrorKind::unsupported: return fmt::format("unsupported circuit: {}", text);
    case SpiceErrorKind::singular: return fmt::format("singular circuit: {}", text);
    case SpiceErrorKind::no_dc_operating_point: return "no DC operating point found";
    case SpiceErrorKind::invalid_sample_rate:
        return fmt::format("invalid sample rate {}", format_sample_rate(sample_rate));
    }
    return text;
}

}  // namespace ondrel::spice
