#pragma once
// The primitive elements of a parsed netlist. Subcircuit calls are already expanded, so a Netlist
// holds only these records; device elements carry their model's values scaled by area or size.
#include "ondrel-spice/model.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ondrel::spice {

enum class SourceWave : std::uint32_t { sin, pulse };
enum class Taper : std::uint8_t { lin, log, antilog };

// The values of a voltage or current source.
struct Source {
    std::optional<SourceWave> wave;  // none: a plain DC source
    // sin: offset, amplitude, phase (cycles), phase (cycles), 0.
    // pulse: low, high, rise / period, width / period, fall / period.
    std::array<double, 5> wave_values{};
    double frequency = 0;  // Hz: the SIN frequency, or 1 / period
    bool ranged = false;
    double min_frequency = 0;  // Hz, when ranged
    double max_frequency = 0;
    double position = 0.5;  // ln(frequency / min) / ln(max / min) when ranged
    double dc = 0;
};

struct Resistor {
    double resistance;
};
struct Capacitor {
    double capacitance;
};
struct Inductor {
    double inductance;
};
struct VoltageSource : Source {};
struct CurrentSource : Source {};
// Nodes: output pair, then controlling pair.
struct Vccs {
    double gain;
};
struct Vcvs {
    double gain;
};
// Nodes: anode, cathode, inner anode (the anode again without series resistance).
struct Diode {
    DiodeModel model;
};
// Nodes: collector, base, emitter, inner collector, inner base, inner emitter.
struct Bjt {
    BjtModel model;
};
// Nodes: drain, gate, source.
struct Jfet {
    JfetModel model;
};
// Nodes: drain, gate, source, bulk. model.kp_half is already multiplied by W / L.
struct Mosfet {
    MosfetModel model;
};
// Nodes: plate, grid, cathode.
struct Triode {
    TriodeModel model;
};
// Nodes: plate, grid, screen, cathode.
struct Pentode {
    PentodeModel model;
};
// Nodes: output pair. source is the element index of the sensed voltage source, set once every
// line has been read.
struct Cccs {
    double gain;
    std::optional<std::size_t> source;
};
// Nodes: high end, wiper, low end.
struct Potentiometer {
    double resistance;
    Taper taper = Taper::lin;
    double position = 0.5;
};
// Nodes: output pair, input pair, and the sweep node when swept. Times in seconds; min and max
// have a meaning for a variable delay only.
struct Delay {
    bool variable = false;
    double min_time = 0;
    double max_time = 0;
    double time = 0;
    double position = 0.5;
    bool swept = false;
};

// The alternatives stand in the order of the element kinds; two elements are of one kind when
// their index() is equal (a BJT whatever its polarity).
using ElementKind = std::variant<Resistor, Capacitor, Inductor, VoltageSource, CurrentSource, Vccs, Vcvs, Diode, Bjt,
                                 Jfet, Mosfet, Triode, Pentode, Cccs, Potentiometer, Delay>;

struct Element {
    std::string name;                 // as written; "X1.R1" inside a subcircuit instance
    std::vector<std::size_t> nodes;   // node indices; 0 is ground
    std::optional<std::string> gang;  // sources, potentiometers and delays only
    ElementKind kind;
};

// The source values of a V or I element, or nullptr for any other element.
const Source* source_of(const Element& element);

}  // namespace ondrel::spice
