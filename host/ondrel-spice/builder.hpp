#pragma once
// The parse state of one netlist and the element parser that fills it: dispatch on the element
// letter, node and element names, device lines and subcircuit expansion.
#include "ondrel-spice/element.hpp"
#include "ondrel-spice/error.hpp"
#include "ondrel-spice/model.hpp"
#include "ondrel-spice/text.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ondrel::spice {

// Subcircuit calls nest at most this deep: calls at depths 0 to 15 expand.
inline constexpr std::size_t max_subcircuit_depth = 15;
// All subcircuit calls of one netlist together expand at most this many body lines. Nesting
// multiplies the text (ten calls on each of sixteen levels would make 10^16 elements), so without
// this bound a short netlist could exhaust memory or time.
inline constexpr std::size_t max_expanded_lines = 10000;
// ... and at most this many bytes of prefixed names: an instance path of long names repeated on
// every expanded line and node would otherwise multiply memory just as well.
inline constexpr std::size_t max_expanded_name_bytes = 16 * 1024 * 1024;

// A circuit holds at most this many nodes besides ground, and at most this many elements. Its
// build solves a dense system of about one row per node (cubic in their count) on the thread that
// answers requests; far above any pedal or amplifier, these keep every build to a short pause.
inline constexpr std::size_t max_nodes = 400;
inline constexpr std::size_t max_elements = 1200;
// Each voltage source, inductor, controlled voltage source and delay line adds a row for its
// branch current to that system, so these are bounded too.
inline constexpr std::size_t max_branches = 200;
// A netlist text holds at most this many bytes and lines (comments included). Every line is read
// and sorted before the first element is, since a model or a subcircuit may stand anywhere: these
// bounds, checked before any of that, keep a text far past the circuit bounds from costing the
// read of all of it. They stand well above what a circuit within its bounds needs, with its
// models, subcircuit bodies and comments.
inline constexpr std::size_t max_netlist_bytes = 256 * 1024;
inline constexpr std::size_t max_netlist_lines = 4096;

struct Subcircuit {
    std::vector<std::string> ports;  // lower case, in order
    std::vector<NetlistLine> body;   // unparsed, with their own line numbers
};

struct SensingReference {
    std::string source;   // the controlling voltage source's name as written (prefixed inside an instance)
    std::size_t element;  // index of the F element
    std::size_t line;
};

struct InputDirective {
    std::string name;
    std::size_t line;
};

struct OutputDirective {
    std::string node;
    std::optional<std::string> reference;
    std::size_t line;
};

struct NetlistBuilder {
    std::vector<std::string> nodes{"0"};  // index 0 is ground
    std::unordered_map<std::string, std::size_t> node_map;
    std::vector<Element> elements;
    std::unordered_map<std::string, std::size_t> element_map;
    std::vector<std::string> warnings;
    std::vector<SensingReference> sensing_references;
    std::unordered_map<std::string, DeviceModel> models;
    std::unordered_map<std::string, Subcircuit> subcircuits;
    std::optional<InputDirective> input;
    std::optional<OutputDirective> output;
    std::size_t expanded_lines = 0;
    std::size_t expanded_name_bytes = 0;
};

struct ExpansionContext {
    std::string prefix;  // empty at top level; "X1" or "X1.X2" inside instances
    std::unordered_map<std::string, std::size_t> ports;  // lower-case port name to the caller's node
    std::size_t depth = 0;
};

// Parses one element line (at least one token, token 0 not empty) under the context.
SpiceResult<void> parse_element(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context);

// The node of a name in the context, created when new. "0" and "gnd" are ground everywhere.
std::size_t resolve_node(NetlistBuilder& builder, const ExpansionContext& context, std::string_view name);

// The nodes of tokens 1 to n, or "`{}` needs {} nodes".
SpiceResult<std::vector<std::size_t>> resolve_first_nodes(NetlistBuilder& builder, const NetlistLine& line,
                                                          const ExpansionContext& context, std::size_t n);

// Appends an element under its prefixed name; gives its index, or "`{}` is defined twice".
SpiceResult<std::size_t> add_element(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context,
                                     std::vector<std::size_t> nodes, ElementKind kind);

// The area of a diode or BJT written from token first on (none, a value, or "area = value").
SpiceResult<double> parse_area(const NetlistLine& line, std::size_t first);

bool is_bjt_model(const NetlistLine& line, std::size_t i, const std::unordered_map<std::string, DeviceModel>& models);

// The netlist error "`{token 0}`: {text}" at the line.
SpiceError element_error(const NetlistLine& line, std::string_view text);

void push_sensing_reference(NetlistBuilder& builder, SensingReference reference);

// The node of an output name (no prefix applies). A name found nowhere is a netlist error at the
// ".output" line when one is given, else the unsupported "no output" error.
SpiceResult<std::size_t> resolve_output_node(const NetlistBuilder& builder, std::string_view name,
                                             std::optional<std::size_t> line);

// "{prefix}.{name}" inside an instance, the name itself at top level.
std::string prefixed(const ExpansionContext& context, std::string_view name);

}  // namespace ondrel::spice
