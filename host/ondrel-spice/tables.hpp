#pragma once
// The tables a circuit carries beside its linear system, derived from the netlist's elements:
// the user controls (elements of one gang share one), the sources that current-controlled
// sources sense, the companion coefficients of the reactive states, one delay line per delay
// element and one oscillator per wave source.
#include "ondrel-spice/element.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace ondrel::spice {

enum class ControlKind : std::uint8_t { resistor, delay, oscillator };

// One half of a potentiometer in the solver's variable resistors: side true for the
// wiper-to-low half, false for the high-to-wiper half.
struct ResistorSide {
    std::size_t resistor;
    bool side;
};
struct DelayLineIndex {
    std::size_t index;
};
struct OscillatorIndex {
    std::size_t index;
};

// What a control attached to an element drives, made by the circuit builder per element.
using ElementTarget = std::variant<std::monostate, std::vector<ResistorSide>, DelayLineIndex, OscillatorIndex>;

struct ControlTarget {
    ControlKind kind;
    Taper taper;  // meaningful for resistors
    double min;   // ohms (total resistance), seconds or hertz
    double max;   // seconds or hertz
    std::variant<std::vector<ResistorSide>, DelayLineIndex, OscillatorIndex> target;
};

struct CircuitControl {
    std::string name;
    ControlKind kind;
    Taper taper;
    double min;    // the potentiometer's resistance, the delay's min seconds or the source's min hertz
    double max;    // the delay's max seconds or the source's max hertz; 0 for a potentiometer
    double value;  // position 0 to 1
    std::vector<std::size_t> elements;  // the driven elements, in element order
    std::vector<ControlTarget> targets;  // filled by the circuit builder
};

// What a controllable element contributes to a control.
struct ControlDescriptor {
    std::string name;
    ControlKind kind;
    Taper taper;
    double min;
    double max;
    double position;
};

// Potentiometers, variable delays and ranged wave sources are controls; nothing else is.
std::optional<ControlDescriptor> control_of(const Element& element);

std::vector<CircuitControl> collect_controls(std::span<const Element> elements);

// The targets of one control's elements: each element that is a control and has a target, with
// its own kind, taper and values, in element order.
std::vector<ControlTarget> control_targets(std::span<const std::size_t> control_elements,
                                           std::span<const Element> elements,
                                           std::span<const ElementTarget> element_targets);

// For every current-controlled current source, in element order, the voltage source it senses.
std::vector<std::size_t> sensed_sources(std::span<const Element> elements);

// A reactive state: a capacitor's voltage between two unknowns, or an inductor's branch current
// (plus its branch unknown, minus none). Unknowns are none for ground.
struct ReactiveState {
    std::size_t element;
    std::optional<std::size_t> plus;
    std::optional<std::size_t> minus;
};

// Capacitance or inductance times the companion factor (2 × rate), one per state.
std::vector<double> state_coefficients(std::span<const ReactiveState> states, std::span<const Element> elements,
                                       double factor);

enum class DelayMode : std::uint32_t { plain, modulated };

struct DelayLine {
    DelayMode mode = DelayMode::plain;
    double min_delay = 0;  // samples, the clamp range of a modulated line
    double max_delay = 0;
    std::vector<double> buffer;  // length a power of two
    std::size_t write = 0;
    double target = 1;  // samples
    double delay = 1;   // samples, glides toward target
    double ratio = 1;   // modulation factor

    // A ring longer than the longest delay by at least 7 samples, the delay (seconds) clamped to
    // [1, length − 4] samples. The longest delay times the rate must be finite and fit in memory.
    static DelayLine create(double longest_seconds, double delay_seconds, double rate);

    double clamp(double samples) const;
};

// One line per delay element listed (element indices, in the circuit's delay order).
std::vector<DelayLine> build_delay_lines(std::span<const std::size_t> delays, std::span<const Element> elements,
                                         double rate);

struct Oscillator {
    SourceWave wave;
    std::array<double, 5> values{};  // the source's wave values
    double phase = 0;                // cycles, [0, 1)
    double increment = 0;            // frequency / rate, cycles per sample
};

// One oscillator per wave source listed (element indices, in the circuit's oscillator order).
std::vector<Oscillator> build_oscillators(std::span<const std::size_t> sources, std::span<const Element> elements,
                                          double rate);

}  // namespace ondrel::spice
