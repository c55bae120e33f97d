#pragma once
// The pieces of the schematic-to-netlist conversion that its tests and the component writers
// share: terminal geometry, names and number texts.
#include "ondrel-spice-schematic/schematic.hpp"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::spice {

struct Terminal {
    std::string name;
    GridPoint offset;  // in the symbol's own coordinates, before rotation and flip
};

// The terminals of a symbol in their fixed order, or why the converter cannot take it.
Result<std::vector<Terminal>> component_terminals(const SchematicSymbol& symbol);

// Where a terminal offset of the symbol lies on the grid after rotation and flip.
GridPoint place(const SchematicSymbol& symbol, GridPoint offset);

// Every character other than an ASCII letter or digit becomes one "_".
std::string sanitize(std::string_view text);

// The element name for a letter: the sanitized name when it already begins with the letter
// (either case), else the letter in front of it.
std::string element_name(char letter, std::string_view name);

// prefix "_" part number (lower case, other characters "_"), or prefix "_" index without one.
std::string model_name(std::string_view prefix, const SchematicSymbol& symbol, std::size_t index);

// The shortest decimal text that reads back to the value, never with an exponent; "inf",
// "-inf", "NaN".
std::string write_number(double value);

// The shortest digits in exponent form with one digit before the point: 0.5 as "5e-1".
std::string write_exponent_number(double value);

// The source part of a "VoltageSource" line: "SIN(offset amplitude frequency)" or "DC value".
Result<std::string> source_text(const SchematicSymbol& symbol);

}  // namespace ondrel::spice
