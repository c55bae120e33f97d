#pragma once
// Netlist text to a parsed circuit: the line loop (directives, subcircuit definitions, element
// lines), the checks once every line is read, and the published controls.
#include "ondrel-spice/element.hpp"
#include "ondrel-spice/error.hpp"
#include "ondrel-spice/tables.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::spice {

// The output is the voltage of positive against negative; negative is ground (0) when ".output"
// names one node.
struct OutputNodes {
    std::size_t positive = 0;
    std::size_t negative = 0;
};

struct Netlist {
    std::string title;
    std::vector<std::string> nodes;  // index 0 is "0", the ground
    std::vector<Element> elements;   // primitive elements, subcircuit calls expanded
    std::vector<std::string> warnings;
    std::size_t input = 0;  // element index of the input voltage source
    OutputNodes output;
    std::vector<CircuitControl> controls;  // filled by parse(), without targets

    // parse_netlist, then the controls published by name and position.
    static SpiceResult<Netlist> parse(std::string_view text);
};

// Reads a whole netlist text; stops at the first error. The result carries no controls.
SpiceResult<Netlist> parse_netlist(std::string_view text);

}  // namespace ondrel::spice
