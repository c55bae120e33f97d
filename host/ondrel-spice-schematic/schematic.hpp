#pragma once
// LiveSPICE schematics: the accepted subset of the XML format read into a Schematic record, the
// attribute accessors of a symbol and parse_quantity, which reads values such as "10 kΩ".
//
// Schematic text comes from outside: a document type declaration is refused and no entity is
// ever expanded. Everything here runs on the main thread while a block is built.
#include "ondrel-studio/result.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ondrel::spice {

struct GridPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const GridPoint&) const = default;
};

using Attributes = std::vector<std::pair<std::string, std::string>>;

struct SchematicWire {
    GridPoint a;
    GridPoint b;
};

struct SchematicSymbol {
    std::string kind;       // "Resistor": the short name of the component type
    std::string type_name;  // the "_Type" attribute as stored
    Attributes attributes;  // every attribute of the component but "_Type", values not trimmed
    GridPoint position;
    std::int32_t rotation = 0;  // quarter turns as stored
    bool flip = false;

    // The first attribute of exactly that name, or "{kind} `{name}` has no {attribute}".
    Result<std::string> attribute(std::string_view attribute_name) const;
    std::optional<std::string> find_attribute(std::string_view attribute_name) const;
    // The "Name" attribute, or empty text.
    std::string name() const;
};

using SchematicElement = std::variant<SchematicWire, SchematicSymbol>;

struct Schematic {
    Attributes attributes;  // of the root element, kept but not used by the conversion
    std::vector<SchematicElement> elements;  // wires and symbols in document order

    // Reads the whole file; the first fault ends the reading with its text.
    static Result<Schematic> parse(std::string_view text);

    // The netlist text of the schematic; name is the fallback title and the name in the credit
    // line. Defined in convert.cpp.
    Result<std::string> to_netlist(std::string_view name) const;
};

// "x,y" with optional white space around each integer, or "bad coordinate `{}`".
Result<GridPoint> parse_point(std::string_view text);

// An attribute read as a number with an optional unit and scale prefix ("4.7 nF", "10 kΩ",
// "1e3k", "∞"), or "{kind} `{name}`: cannot read {attribute} `{value}`".
Result<double> parse_quantity(const SchematicSymbol& symbol, std::string_view attribute_name);

// A signed decimal integer: optional sign, ASCII digits, nothing else, within 32 bits.
std::optional<std::int32_t> read_grid_integer(std::string_view text);

}  // namespace ondrel::spice
