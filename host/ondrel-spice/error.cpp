/*
 * Builds the simulator's errors and renders them as text. Each factory fills the fields its kind
 * uses and leaves the others empty or zero, so that the defaulted equality compares like with
 * like; display() then picks the wording by kind.
 */
#include "ondrel-spice/error.hpp"

#include "ondrel-spice/text.hpp"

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

// The rate stays a number here; display() turns it into text.
SpiceError SpiceError::invalid_sample_rate(double rate) {
    return SpiceError{SpiceErrorKind::invalid_sample_rate, {}, 0, rate};
}

std::string SpiceError::display() const {
    switch (kind) {
    case SpiceErrorKind::message: return text;
    case SpiceErrorKind::netlist: return fmt::format("netlist line {}: {}", line, text);
    case SpiceErrorKind::unsupported: return fmt::format("unsupported circuit: {}", text);
    case SpiceErrorKind::singular: return fmt::format("singular circuit: {}", text);
    case SpiceErrorKind::no_dc_operating_point: return "no DC operating point found";
    case SpiceErrorKind::invalid_sample_rate:
        return fmt::format("invalid sample rate {}", format_decimal(sample_rate));
    }
    // Reached only if kind holds none of the enumerators. The switch has no default, so compilers
    // can warn when a new kind lacks its case.
    return text;
}

}  // namespace ondrel::spice
