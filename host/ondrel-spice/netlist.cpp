/*
 * Turns netlist text into a Netlist in two passes over its logical lines, with one NetlistBuilder
 * gathering nodes, elements, warnings and directives. The first pass takes model cards and
 * subcircuit bodies out of the stream, so that the second can meet a call before the place in the
 * text where its definition stands. Sensing references, gangs, input and output are resolved after
 * both passes, since they may name what is read last. A failing stage ends the parse with its
 * error, and the builder's contents move into the Netlist once the last check has passed.
 */
#include "ondrel-spice/netlist.hpp"

#include "ondrel-spice/builder.hpp"
#include "ondrel-spice/model.hpp"
#include "ondrel-spice/text.hpp"

#include <algorithm>
#include <optional>

namespace ondrel::spice {
namespace {

// The definition being read between .subckt and .ends. It reaches the builder when .ends arrives;
// line is that of the .subckt, kept for the error about a definition left open.
struct OpenSubcircuit {
    std::string name;
    Subcircuit definition;
    std::size_t line;
};

// Pass 1: sorts the lines, reads model cards and subcircuit definitions; gives the top-level lines.
SpiceResult<std::vector<const NetlistLine*>> sort_lines(const std::vector<NetlistLine>& lines, NetlistBuilder& builder) {
    std::vector<const NetlistLine*> top;
    std::optional<OpenSubcircuit> open;
    for (const NetlistLine& line : lines) {
        // The first token is read without a test, so each logical line must hold at least one.
        const std::string first = ascii_lower(line.tokens[0]);
        // Ends the whole pass: later lines reach neither the builder nor the top-level list. A
        // subcircuit still open here is caught after the loop.
        if (first == ".end") break;
        if (first == ".ends") {
            if (!open) return SpiceError::netlist(line.line, ".ends without .subckt");
            // A second definition of the same name replaces the first, and pass 2 starts with the
            // last one for every call. Names were lowered when the definition opened, so `AMP` and
            // `amp` are one key.
            builder.subcircuits.insert_or_assign(std::move(open->name), std::move(open->definition));
            open.reset();
        } else if (first == ".model") {
            // Tested before the open subcircuit is, so a model card inside a body goes to the
            // builder like a top-level one and does not become a body line.
            auto card = read_model_card(line, builder);
            if (!card) return std::move(card).error();
        } else if (first == ".subckt") {
            if (open) return SpiceError::netlist(line.line, "nested .subckt definitions are not supported");
            if (line.tokens.size() < 2) return SpiceError::netlist(line.line, ".subckt needs a name");
            // The scan covers the whole line: `.subckt amp a b gain = 2` is refused for its "="
            // token, which would otherwise be taken as a port name.
            const bool parameters = std::any_of(line.tokens.begin(), line.tokens.end(), [](const std::string& t) {
                return t == "=" || equals_ignoring_case(t, "params:");
            });
            if (parameters) return SpiceError::netlist(line.line, "subcircuit parameters are not supported");
            OpenSubcircuit definition{ascii_lower(line.tokens[1]), {}, line.line};
            for (std::size_t i = 2; i < line.tokens.size(); ++i) {
                definition.definition.ports.push_back(ascii_lower(line.tokens[i]));
            }
            open = std::move(definition);
        } else if (open) {
            if (first.starts_with('.')) {
                return netlist_error(line.line, "`{}` is not supported inside a subcircuit", first);
            }
            open->definition.body.push_back(line);
        } else {
            top.push_back(&line);
        }
    }
    if (open) return netlist_error(open->line, "subcircuit `{}` is never closed by .ends", open->name);
    return top;
}

// The circuit bounds (nodes, branch currents, elements) against what the builder holds so far,
// looked at after each element line (a subcircuit call whole: its expansion has bounds of its
// own), so that a netlist is refused at the first bound it passes, with the count it had then,
// and the rest of it is never read.
class CircuitSize {
  public:
    SpiceResult<void> check(const NetlistBuilder& builder) {
        // Entry 0 is the ground, which does not count: five entries are four nodes. The ground
        // must already be there, as the unsigned subtraction would wrap on an empty list.
        if (builder.nodes.size() - 1 > max_nodes) {
            return unsupported_error("the circuit has {} nodes, more than the {} it may have", builder.nodes.size() - 1,
                                     max_nodes);
        }
        // counted_ lives on between calls, so each element is looked at once however often the
        // check runs. This needs elements to be appended only, without removals or insertions
        // before counted_.
        for (; counted_ < builder.elements.size(); ++counted_) {
            const ElementKind& kind = builder.elements[counted_].kind;
            if (std::holds_alternative<VoltageSource>(kind) || std::holds_alternative<Inductor>(kind) ||
                std::holds_alternative<Vcvs>(kind) || std::holds_alternative<Delay>(kind)) {
                ++branches_;
            }
        }
        if (branches_ > max_branches) {
            return unsupported_error(
                "the circuit has {} voltage sources, inductors and delay lines, more than the {} it may have", branches_,
                max_branches);
        }
        if (builder.elements.size() > max_elements) {
            return unsupported_error("the circuit has {} elements, more than the {} it may have",
                                     builder.elements.size(), max_elements);
        }
        return {};
    }

  private:
    std::size_t counted_ = 0;   // elements looked at
    std::size_t branches_ = 0;  // branch currents among them
};

// Pass 2: the ".input" and ".output" directives, warnings for every other directive, and the
// element lines.
SpiceResult<void> read_top_level(const std::vector<const NetlistLine*>& lines, NetlistBuilder& builder) {
    const ExpansionContext top_level;
    CircuitSize size;
    for (const NetlistLine* line : lines) {
        const auto& t = line->tokens;
        const std::string first = ascii_lower(t[0]);
        if (first == ".output") {
            if (t.size() < 2) return SpiceError::netlist(line->line, ".output needs a node");
            // A later .output replaces an earlier one. With a single node the reference stays
            // empty, and find_output then measures against ground.
            builder.output = OutputDirective{t[1], t.size() > 2 ? std::optional<std::string>(t[2]) : std::nullopt,
                                             line->line};
        } else if (first == ".input") {
            if (t.size() < 2) return SpiceError::netlist(line->line, ".input needs the name of a voltage source");
            builder.input = InputDirective{t[1], line->line};
        } else if (first.starts_with('.')) {
            // Directives that sort_lines has not taken end here: `.tran` gives a warning and
            // reading goes on.
            builder.warnings.push_back(fmt::format("line {}: `{}` ignored", line->line, first));
        } else {
            auto parsed = parse_element(builder, *line, top_level);
            if (!parsed) return parsed;
            if (auto sized = size.check(builder); !sized) return sized;
        }
    }
    return {};
}

// Replaces the source name noted for each current-controlled element by an element index. It runs
// after pass 2 so that the sensed source may stand below the element that senses it.
// reference.element must be the index of a Cccs, since std::get throws for any other kind.
SpiceResult<void> bind_sensing_references(NetlistBuilder& builder) {
    for (const SensingReference& reference : builder.sensing_references) {
        const auto found = builder.element_map.find(ascii_lower(reference.source));
        if (found == builder.element_map.end() ||
            !std::holds_alternative<VoltageSource>(builder.elements[found->second].kind)) {
            return netlist_error(reference.line, "`{}` is not a voltage source this element can sense", reference.source);
        }
        std::get<Cccs>(builder.elements[reference.element].kind).source = found->second;
    }
    return {};
}

// Compares each ganged element with the first one of its gang, which is enough to show that all
// share one kind. Gang names are compared in lower case, so `Tone` and `tone` are one gang; the
// error names the first member and the first that differs from it.
SpiceResult<void> check_gangs(const NetlistBuilder& builder) {
    std::unordered_map<std::string, std::size_t> first_of_gang;
    for (std::size_t i = 0; i < builder.elements.size(); ++i) {
        const Element& element = builder.elements[i];
        if (!element.gang) continue;
        const auto [first, inserted] = first_of_gang.emplace(ascii_lower(*element.gang), i);
        if (inserted) continue;
        const Element& earlier = builder.elements[first->second];
        if (earlier.kind.index() != element.kind.index()) {
            return unsupported_error("gang `{}` mixes controls of different kinds (`{}` and `{}`)", *element.gang,
                                     earlier.name, element.name);
        }
    }
    return {};
}

SpiceResult<std::size_t> find_input(const NetlistBuilder& builder) {
    const std::string name = builder.input ? builder.input->name : "Vin";
    const auto found = builder.element_map.find(ascii_lower(name));
    if (found == builder.element_map.end()) {
        return unsupported_error("no input: add a voltage source and name it with `.input <name>` (looked for `{}`)",
                                 name);
    }
    const auto* source = std::get_if<VoltageSource>(&builder.elements[found->second].kind);
    if (!source || source->wave) {
        return netlist_error(builder.input ? builder.input->line : 0, "the input `{}` must be a plain voltage source",
                             name);
    }
    return found->second;
}

// Without a directive the node looked for is "out", and no line number is passed on since there is
// no line to blame.
SpiceResult<OutputNodes> find_output(const NetlistBuilder& builder) {
    OutputNodes output;
    if (builder.output) {
        const auto positive = resolve_output_node(builder, builder.output->node, builder.output->line);
        if (!positive) return positive.error();
        output.positive = *positive;
        if (builder.output->reference) {
            const auto negative = resolve_output_node(builder, *builder.output->reference, builder.output->line);
            if (!negative) return negative.error();
            output.negative = *negative;
        }
    } else {
        const auto positive = resolve_output_node(builder, "out", std::nullopt);
        if (!positive) return positive.error();
        output.positive = *positive;
    }
    // This also catches an output taken on ground alone: negative starts as 0, so a positive of 0
    // compares equal.
    if (output.positive == output.negative) {
        return SpiceError::unsupported("the output is measured between a node and itself");
    }
    return output;
}

// The text bounds, from its length and a count of its line feeds, before a line is read.
SpiceResult<void> check_text_size(std::string_view text) {
    if (text.size() > max_netlist_bytes) {
        return unsupported_error("the netlist has {} bytes, more than the {} it may have", text.size(),
                                 max_netlist_bytes);
    }
    const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    // A last line without a line feed counts too: "a\nb" has one feed and two lines, "a\nb\n" two
    // feeds and two lines, and an empty text has none.
    const std::size_t lines = feeds + (text.empty() || text.ends_with('\n') ? 0 : 1);
    if (lines > max_netlist_lines) {
        return unsupported_error("the netlist has {} lines, more than the {} it may have", lines, max_netlist_lines);
    }
    return {};
}

}  // namespace

SpiceResult<Netlist> parse_netlist(std::string_view text) {
    if (auto sized = check_text_size(text); !sized) return std::move(sized).error();
    // Must live until pass 2 is over, because the entries of top are pointers into logical.lines.
    NetlistText logical = read_logical_lines(text);
    NetlistBuilder builder;

    const auto top = sort_lines(logical.lines, builder);
    if (!top) return top.error();
    if (auto read = read_top_level(*top, builder); !read) return std::move(read).error();
    if (auto bound = bind_sensing_references(builder); !bound) return std::move(bound).error();
    if (auto gangs = check_gangs(builder); !gangs) return std::move(gangs).error();
    const auto input = find_input(builder);
    if (!input) return input.error();
    const auto output = find_output(builder);
    if (!output) return output.error();

    // input and output are indices, so they still hold after the vectors they point into have
    // moved.
    Netlist netlist;
    netlist.title = std::move(logical.title);
    netlist.nodes = std::move(builder.nodes);
    netlist.elements = std::move(builder.elements);
    netlist.warnings = std::move(builder.warnings);
    netlist.input = *input;
    netlist.output = *output;
    return netlist;
}

// Collects the controls from the finished element list. Circuit::create does not read them: it
// collects its own set from the elements and fills in the targets there.
SpiceResult<Netlist> Netlist::parse(std::string_view text) {
    auto parsed = parse_netlist(text);
    if (!parsed) return parsed;
    parsed->controls = collect_controls(parsed->elements);
    return parsed;
}

}  // namespace ondrel::spice
