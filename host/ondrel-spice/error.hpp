#pragma once
// SpiceError: the one error type of the circuit simulator, and SpiceResult<T>, a value or a
// SpiceError. Reading, building and running a circuit return failures as these values; nothing
// throws out of the simulator.
#include <fmt/format.h>

#include <cstddef>
#include <string>
#include <utility>
#include <variant>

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

template <class T>
class [[nodiscard]] SpiceResult {
public:
    SpiceResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    SpiceResult(SpiceError e) : state_(std::in_place_index<1>, std::move(e)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    const SpiceError& error() const& { return std::get<1>(state_); }
    SpiceError&& error() && { return std::get<1>(std::move(state_)); }

private:
    std::variant<T, SpiceError> state_;
};

template <>
class [[nodiscard]] SpiceResult<void> {
public:
    SpiceResult() = default;
    SpiceResult(SpiceError e) : error_(std::move(e)), failed_(true) {}

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const SpiceError& error() const& { return error_; }
    SpiceError&& error() && { return std::move(error_); }

private:
    SpiceError error_;
    bool failed_ = false;
};

}  // namespace ondrel::spice
