#pragma once
// SpiceError: the one error type of the circuit simulator, and SpiceResult<T>, a value or a
// SpiceError. Reading, building and running a circuit return failures as these values; nothing
// throws out of the simulator.
#include "ondrel-studio/result.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <utility>

namespace ondrel::spice {

enum class SpiceErrorKind {
    message,                // "{}"
    netlist,                // "netlist line {}: {}"
    unsupported,            // "unsupported circuit: {}"
    singular,               // "singular circuit: {}"
    no_dc_operating_point,  // "no DC operating point found"
    invalid_sample_rate,    // "invalid sample rate {}"
};

struct SpiceError {
    SpiceErrorKind kind = SpiceErrorKind::message;
    std::string text;         // message, netlist, unsupported, singular
    std::size_t line = 0;     // netlist
    double sample_rate = 0;   // invalid_sample_rate

    static SpiceError message(std::string text);
    static SpiceError netlist(std::size_t line, std::string text);
    static SpiceError unsupported(std::string text);
    static SpiceError singular(std::string text);
    static SpiceError no_dc_operating_point();
    static SpiceError invalid_sample_rate(double rate);

    // The text shown to the user, e.g. "netlist line 4: `R1` is defined twice".
    std::string display() const;

    bool operator==(const SpiceError&) const = default;
};

// A netlist error at a line with a formatted text.
template <class... Args>
SpiceError netlist_error(std::size_t line, fmt::format_string<Args...> format, Args&&... args) {
    return SpiceError::netlist(line, fmt::format(format, std::forward<Args>(args)...));
}

template <class... Args>
SpiceError unsupported_error(fmt::format_string<Args...> format, Args&&... args) {
    return SpiceError::unsupported(fmt::format(format, std::forward<Args>(args)...));
}

// A value (or, for void, success) or a SpiceError.
template <class T>
using SpiceResult = BasicResult<T, SpiceError>;

}  // namespace ondrel::spice
