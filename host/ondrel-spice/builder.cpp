/*
 * Turns tokenised netlist lines into elements held by a shared NetlistBuilder. parse_element picks
 * a parser by the first letter of the element's name; that parser turns node names into indices
 * through resolve_node, reads the values and hands the result to add_element. A subcircuit call
 * feeds its body back into parse_element under a child context, whose prefix and port map keep the
 * instance's names apart. Models and subcircuits are looked up on the spot, so the builder must
 * hold them before the lines that use them are parsed.
 */
#include "ondrel-spice/builder.hpp"

#include "ondrel-spice/sources.hpp"

#include <algorithm>

namespace ondrel::spice {
namespace {

// The value is checked before the nodes are resolved, so a line refused here for its value creates
// no nodes.
SpiceResult<void> parse_passive(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context,
                                char letter) {
    const auto& t = line.tokens;
    const std::string_view word = letter == 'r' ? "resistance" : letter == 'c' ? "capacitance" : "inductance";
    if (t.size() < 4) return netlist_error(line.line, "`{}` needs two nodes and a {}", t[0], word);
    const auto value = parse_number(t[3], line.line);
    if (!value) return value.error();
    if (*value <= 0) return netlist_error(line.line, "`{}`: {} must be positive", t[0], word);
    // Trailing words do not refuse the line: `R1 a b 1k foo` still gives a resistor of 1k, with a
    // warning that quotes everything from token 4 on.
    if (t.size() > 4) {
        builder.warnings.push_back(fmt::format("line {}: `{}`: `{}` ignored", line.line, t[0], join_tokens(t, 4)));
    }
    const std::size_t a = resolve_node(builder, context, t[1]);
    const std::size_t b = resolve_node(builder, context, t[2]);
    // Comparing indices rather than names also catches `R1 0 gnd 1k`, where both ends are 0, and
    // two ports that the caller tied to one node. The line then succeeds without adding an
    // element, though a node it was the first to name stays in the builder.
    if (a == b) {
        builder.warnings.push_back(fmt::format("line {}: `{}` has both ends on the same node, dropped", line.line, t[0]));
        return {};
    }
    ElementKind kind = letter == 'r'   ? ElementKind(Resistor{*value})
                       : letter == 'c' ? ElementKind(Capacitor{*value})
                                       : ElementKind(Inductor{*value});
    auto added = add_element(builder, line, context, {a, b}, std::move(kind));
    if (!added) return added.error();
    return {};
}

// Exactly six tokens are accepted, as in `E1 out 0 a b 10`. Unlike the value of a passive element,
// the gain may be zero or negative.
SpiceResult<void> parse_controlled(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context,
                                   bool voltage_output) {
    auto nodes = resolve_first_nodes(builder, line, context, 4);
    if (!nodes) return nodes.error();
    if (line.tokens.size() != 6) return netlist_error(line.line, "`{}` needs four nodes and a gain", line.tokens[0]);
    const auto gain = parse_number(line.tokens[5], line.line);
    if (!gain) return gain.error();
    ElementKind kind = voltage_output ? ElementKind(Vcvs{*gain}) : ElementKind(Vccs{*gain});
    auto added = add_element(builder, line, context, std::move(*nodes), std::move(kind));
    if (!added) return added.error();
    return {};
}

SpiceResult<void> parse_cccs(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context) {
    auto nodes = resolve_first_nodes(builder, line, context, 2);
    if (!nodes) return nodes.error();
    const auto& t = line.tokens;
    if (t.size() != 5) return netlist_error(line.line, "`{}` needs two nodes, a voltage source and a gain", t[0]);
    const auto gain = parse_number(t[4], line.line);
    if (!gain) return gain.error();
    // The sensed source may stand on a later line, so only its name is noted and the Cccs starts
    // with nullopt. The reference stores elements.size(), the index add_element is about to give
    // this element, so nothing may be added between the two calls. Inside instance X1, `F1 a b Vs
    // 2` refers to `X1.Vs`.
    push_sensing_reference(builder, SensingReference{prefixed(context, t[3]), builder.elements.size(), line.line});
    auto added = add_element(builder, line, context, std::move(*nodes), Cccs{*gain, std::nullopt});
    if (!added) return added.error();
    return {};
}

// Null means either an unknown name or a model of another kind; parse_tube relies on this to try
// one kind after the other. The name is matched in lower case and takes no instance prefix, so a
// subcircuit's body sees the same models as the top level.
template <class Model>
const Model* find_model(const NetlistBuilder& builder, std::string_view name) {
    const auto found = builder.models.find(ascii_lower(name));
    if (found == builder.models.end()) return nullptr;
    return std::get_if<Model>(&found->second);
}

// The inner node of a terminal with series resistance, else the outer node again.
std::size_t inner_node(NetlistBuilder& builder, const ExpansionContext& context, const NetlistLine& line,
                       std::size_t outer, double resistance, char terminal) {
    // Returning the outer index keeps the element's node count the same with or without the
    // resistance. Otherwise the name goes through resolve_node and so takes the instance prefix:
    // the collector of Q1 inside X1 gets the node `X1.Q1#c`. The negated test also sends NaN to
    // the outer node.
    if (!(resistance > 0)) return outer;
    return resolve_node(builder, context, fmt::format("{}#{}", line.tokens[0], terminal));
}

SpiceResult<void> parse_diode(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context) {
    auto nodes = resolve_first_nodes(builder, line, context, 2);
    if (!nodes) return nodes.error();
    const auto& t = line.tokens;
    if (t.size() == 3) return netlist_error(line.line, "`{}` needs a model name", t[0]);
    const DiodeModel* model = find_model<DiodeModel>(builder, t[3]);
    if (!model) return netlist_error(line.line, "`{}` is not a known diode model", t[3]);
    const auto area = parse_area(line, 4);
    if (!area) return area.error();
    // The area is applied to a copy, since other diodes may use the same model. It acts like that
    // many diodes in parallel: area 2 doubles the currents and the capacitance and turns a
    // resistance of 0.6 into 0.3.
    DiodeModel scaled = *model;
    scaled.is *= *area;
    scaled.cjo *= *area;
    scaled.ibv *= *area;
    scaled.rs /= *area;
    // Must come after the scaling and after the two outer nodes: the element's node order is first
    // terminal, second terminal, inner node of the first.
    nodes->push_back(inner_node(builder, context, line, (*nodes)[0], scaled.rs, 'a'));
    auto added = add_element(builder, line, context, std::move(*nodes), Diode{scaled});
    if (!added) return added.error();
    return {};
}

SpiceResult<void> parse_bjt(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context) {
    const auto& t = line.tokens;
    std::size_t model_at = 0;
    // The model's position is found by looking names up, because a fourth node may precede it: `Q1
    // c b e qf 2` has it at 4, `Q1 c b e s qf` at 5. Position 4 is tried first, so a token there
    // that names a BJT model is taken as the model.
    if (is_bjt_model(line, 4, builder.models)) {
        model_at = 4;
    } else if (is_bjt_model(line, 5, builder.models)) {
        model_at = 5;
    } else if (t.size() < 5) {
        return netlist_error(line.line, "`{}` needs collector, base, emitter and a model", t[0]);
    } else {
        return netlist_error(line.line, "`{}` is not a known BJT model", t.size() == 5 ? t[4] : t[5]);
    }
    std::vector<std::size_t> nodes;
    // Only the first three nodes are resolved. With the model at 5, token 4 is accepted but
    // creates no node.
    for (std::size_t i = 1; i <= 3; ++i) nodes.push_back(resolve_node(builder, context, t[i]));
    const auto area = parse_area(line, model_at + 1);
    if (!area) return area.error();
    // find_model cannot return null here, as is_bjt_model has already found a BJT model under the
    // same lower-case name. The copy leaves the shared model unscaled for other transistors.
    BjtModel scaled = *find_model<BjtModel>(builder, t[model_at]);
    const double a = *area;
    scaled.is *= a, scaled.ise *= a, scaled.isc *= a, scaled.itf *= a, scaled.cje *= a, scaled.cjc *= a;
    // The model keeps 1 / IKF and 1 / IKR: multiplying the currents by the area divides these.
    scaled.inv_ikf /= a, scaled.inv_ikr /= a;
    scaled.rb /= a, scaled.rbm /= a, scaled.re /= a, scaled.rc /= a;
    // The list ends up six long: collector, base, emitter, then their inner nodes in the same
    // order. A terminal without resistance repeats its outer index, so a zero `rc` makes nodes[3]
    // equal nodes[0].
    nodes.push_back(inner_node(builder, context, line, nodes[0], scaled.rc, 'c'));
    nodes.push_back(inner_node(builder, context, line, nodes[1], scaled.rb, 'b'));
    nodes.push_back(inner_node(builder, context, line, nodes[2], scaled.re, 'e'));
    auto added = add_element(builder, line, context, std::move(nodes), Bjt{scaled});
    if (!added) return added.error();
    return {};
}

SpiceResult<void> parse_jfet(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context) {
    auto nodes = resolve_first_nodes(builder, line, context, 3);
    if (!nodes) return nodes.error();
    const auto& t = line.tokens;
    // A JFET line takes no area or other parameter, so one extra token is enough to refuse it.
    if (t.size() != 5) return netlist_error(line.line, "`{}` needs drain, gate, source and a model", t[0]);
    const JfetModel* model = find_model<JfetModel>(builder, t[4]);
    if (!model) return netlist_error(line.line, "`{}` is not a known JFET model", t[4]);
    auto added = add_element(builder, line, context, std::move(*nodes), Jfet{*model});
    if (!added) return added.error();
    return {};
}

SpiceResult<void> parse_mosfet(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context) {
    auto nodes = resolve_first_nodes(builder, line, context, 4);
    if (!nodes) return nodes.error();
    const auto& t = line.tokens;
    if (t.size() == 5) return netlist_error(line.line, "`{}` needs drain, gate, source, bulk and a model", t[0]);
    const MosfetModel* model = find_model<MosfetModel>(builder, t[5]);
    if (!model) return netlist_error(line.line, "`{}` is not a known MOSFET model", t[5]);
    const auto assignments = parse_assignments(t, 6, line.line);
    if (!assignments) return assignments.error();
    // The defaults count when only one dimension is given: `W=20u` alone gives a ratio of 20e-6 /
    // 1e-4 = 0.2, `W=20u L=5u` gives 4, and neither gives 1, which leaves kp_half as the model has
    // it.
    double length = 1e-4;
    double width = 1e-4;
    for (const Assignment& a : *assignments) {
        const auto value = parse_number(a.value, line.line);
        if (!value) return value.error();
        if (a.name != "l" && a.name != "w") return netlist_error(line.line, "unknown MOSFET parameter `{}`", a.name);
        if (*value <= 0) return netlist_error(line.line, "`{}`: `{}` must be positive", t[0], a.name);
        (a.name == "l" ? length : width) = *value;
    }
    MosfetModel scaled = *model;
    scaled.kp_half *= width / length;
    auto added = add_element(builder, line, context, std::move(*nodes), Mosfet{scaled});
    if (!added) return added.error();
    return {};
}

SpiceResult<void> parse_tube(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context) {
    const auto& t = line.tokens;
    // The model comes last and its type decides how many nodes the line must have, so it is looked
    // up before any node is resolved. A line with the wrong count therefore creates no nodes.
    const std::string& model_name = t.back();
    if (const TriodeModel* triode = find_model<TriodeModel>(builder, model_name)) {
        if (t.size() != 5) {
            return netlist_error(line.line, "`{}`: a triode takes plate, grid, cathode and a model", t[0]);
        }
        std::vector<std::size_t> nodes;
        for (std::size_t i = 1; i <= 3; ++i) nodes.push_back(resolve_node(builder, context, t[i]));
        auto added = add_element(builder, line, context, std::move(nodes), Triode{*triode});
        if (!added) return added.error();
        return {};
    }
    if (const PentodeModel* pentode = find_model<PentodeModel>(builder, model_name)) {
        if (t.size() != 6) {
            return netlist_error(line.line, "`{}`: a pentode takes plate, grid, screen, cathode and a model", t[0]);
        }
        std::vector<std::size_t> nodes;
        for (std::size_t i = 1; i <= 4; ++i) nodes.push_back(resolve_node(builder, context, t[i]));
        auto added = add_element(builder, line, context, std::move(nodes), Pentode{*pentode});
        if (!added) return added.error();
        return {};
    }
    return netlist_error(line.line, "`{}` is not a known tube model", model_name);
}

SpiceResult<void> expand_subcircuit(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context) {
    const auto& t = line.tokens;
    if (t.size() == 1) return netlist_error(line.line, "`{}` needs a subcircuit name", t[0]);
    if (std::find(t.begin(), t.end(), "=") != t.end()) {
        return SpiceError::netlist(line.line, "subcircuit parameters are not supported");
    }
    // Each nested call raises the depth by one, so a definition that calls itself ends here
    // instead of recursing without end.
    if (context.depth > max_subcircuit_depth) {
        return SpiceError::netlist(line.line, "subcircuits nested too deeply (recursive definition?)");
    }
    const std::string name = ascii_lower(t.back());
    std::vector<std::size_t> ports;
    // Ports are resolved in the caller's context, so the child's map holds final indices and a
    // node passed down through several levels needs one lookup at each use. The loop skips the
    // name and the last token; `X1 f` gives no ports, which suits a subcircuit that declares none.
    for (std::size_t i = 1; i + 1 < t.size(); ++i) ports.push_back(resolve_node(builder, context, t[i]));
    const auto found = builder.subcircuits.find(name);
    if (found == builder.subcircuits.end()) return netlist_error(line.line, "unknown subcircuit `{}`", name);
    const Subcircuit& definition = found->second;
    if (definition.ports.size() != ports.size()) {
        return netlist_error(line.line, "subcircuit `{}` has {} ports, {} given", name, definition.ports.size(),
                             ports.size());
    }
    // For X2 called inside X1 the prefix becomes `X1.X2`. The port map starts empty, so apart from
    // ground the body reaches the caller's nodes only through its own ports. resolve_node searches
    // with lower-case names, so the definition's port names must be in lower case to match.
    ExpansionContext child{prefixed(context, t[0]), {}, context.depth + 1};
    for (std::size_t i = 0; i < ports.size(); ++i) child.ports.insert_or_assign(definition.ports[i], ports[i]);
    for (const NetlistLine& body_line : definition.body) {
        // The count lives in the builder and runs on across calls, bounding the total work, which
        // the depth limit alone does not: three nested levels of ten calls each already reach 1000
        // innermost bodies. Exactly max_expanded_lines lines pass; the next one is refused.
        if (++builder.expanded_lines > max_expanded_lines) {
            return netlist_error(body_line.line, "subcircuit calls expand to more than {} lines", max_expanded_lines);
        }
        // Every token of the line may become a name under the instance's prefix.
        for (const std::string& token : body_line.tokens) {
            // Counts the prefix, a dot and the token. Under the prefix `X1`, the line `R1 a b 1k`
            // adds 5 + 4 + 4 + 5 = 18 bytes. Long prefixes from deep nesting are thus bounded even
            // when the lines are few.
            builder.expanded_name_bytes += child.prefix.size() + 1 + token.size();
        }
        if (builder.expanded_name_bytes > max_expanded_name_bytes) {
            return netlist_error(body_line.line, "subcircuit calls expand to more than {} bytes of names",
                                 max_expanded_name_bytes);
        }
        // An X line in the body comes back to expand_subcircuit through this call, with child as
        // its caller's context. On an error, the elements already added stay in the builder.
        auto parsed = parse_element(builder, body_line, child);
        if (!parsed) return parsed;
    }
    return {};
}

}  // namespace

std::string prefixed(const ExpansionContext& context, std::string_view name) {
    // An empty prefix marks the top level, where names carry no leading dot. The spelling is kept;
    // callers lower the case when they need a key.
    if (context.prefix.empty()) return std::string(name);
    return fmt::format("{}.{}", context.prefix, name);
}

// The order of the lookups matters. Ground comes first and is global, so `0` and `gnd` mean node 0
// at every depth, even if a port has that name. Ports come next, since they stand for the caller's
// nodes and must not take the instance prefix. What remains is local and is created on first use.
std::size_t resolve_node(NetlistBuilder& builder, const ExpansionContext& context, std::string_view name) {
    const std::string key = ascii_lower(name);
    if (key == "gnd" || key == "0") return 0;
    if (const auto port = context.ports.find(key); port != context.ports.end()) return port->second;
    std::string full = prefixed(context, name);
    std::string full_key = ascii_lower(full);
    if (const auto found = builder.node_map.find(full_key); found != builder.node_map.end()) return found->second;
    // The new index is the current size, so nodes must already hold an entry for ground; otherwise
    // the first named node would get index 0. Keys are in lower case while nodes keeps the first
    // spelling, so `Out` and `out` share one node, shown as `Out` if that came first.
    const std::size_t index = builder.nodes.size();
    builder.nodes.push_back(std::move(full));
    builder.node_map.emplace(std::move(full_key), index);
    return index;
}

SpiceResult<std::vector<std::size_t>> resolve_first_nodes(NetlistBuilder& builder, const NetlistLine& line,
                                                          const ExpansionContext& context, std::size_t n) {
    // Token 0 is the element's name, so n nodes need at least n + 1 tokens. Further tokens pass,
    // and the caller has to check them.
    if (line.tokens.size() <= n) return netlist_error(line.line, "`{}` needs {} nodes", line.tokens[0], n);
    std::vector<std::size_t> nodes;
    for (std::size_t i = 1; i <= n; ++i) nodes.push_back(resolve_node(builder, context, line.tokens[i]));
    return nodes;
}

SpiceResult<std::size_t> add_element(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context,
                                     std::vector<std::size_t> nodes, ElementKind kind) {
    std::string name = prefixed(context, line.tokens[0]);
    const std::size_t index = builder.elements.size();
    // Names are unique regardless of case: `r1` after `R1` is refused, while `X1.R1` and `X2.R1`
    // can both exist. Testing before the push leaves elements unchanged on a duplicate and keeps
    // the mapped index equal to the element's position.
    if (!builder.element_map.emplace(ascii_lower(name), index).second) {
        return netlist_error(line.line, "`{}` is defined twice", name);
    }
    builder.elements.push_back(Element{std::move(name), std::move(nodes), std::nullopt, std::move(kind)});
    return index;
}

SpiceResult<double> parse_area(const NetlistLine& line, std::size_t first) {
    const auto& t = line.tokens;
    // The comparison keeps the unsigned subtraction from wrapping when the line ends before
    // `first`. Nothing left means an area of 1.
    const std::size_t r = t.size() > first ? t.size() - first : 0;
    double area = 1;
    // Accepts a bare number or the three tokens `area`, `=` and a number; in both forms the number
    // is the last token.
    if (r == 1 || (r == 3 && equals_ignoring_case(t[first], "area") && t[first + 1] == "=")) {
        const auto value = parse_number(t[first + r - 1], line.line);
        if (!value) return value.error();
        area = *value;
    } else if (r != 0) {
        return netlist_error(line.line, "`{}`: `{}` is not supported", t[0], join_tokens(t, first));
    }
    // Callers divide resistances by the area, so zero must not get through.
    if (area <= 0) return netlist_error(line.line, "`{}`: the area must be positive", t[0]);
    return area;
}

bool is_bjt_model(const NetlistLine& line, std::size_t i, const std::unordered_map<std::string, DeviceModel>& models) {
    // A position past the end is simply not a model, which lets parse_bjt probe tokens 4 and 5
    // before it checks the line's length.
    if (i >= line.tokens.size()) return false;
    const auto found = models.find(ascii_lower(line.tokens[i]));
    return found != models.end() && std::holds_alternative<BjtModel>(found->second);
}

SpiceError element_error(const NetlistLine& line, std::string_view text) {
    return netlist_error(line.line, "`{}`: {}", line.tokens[0], text);
}

void push_sensing_reference(NetlistBuilder& builder, SensingReference reference) {
    builder.sensing_references.push_back(std::move(reference));
}

// Only looks nodes up, never creating one, so it needs the elements to have been parsed first.
// There is no context: a node inside an instance must be given by its full name, such as `X1.mid`.
// Without a line number there is no line to blame, so the error asks for `.output` instead.
SpiceResult<std::size_t> resolve_output_node(const NetlistBuilder& builder, std::string_view name,
                                             std::optional<std::size_t> line) {
    const std::string key = ascii_lower(name);
    if (key == "gnd" || key == "0") return std::size_t{0};
    if (const auto found = builder.node_map.find(key); found != builder.node_map.end()) return found->second;
    if (line) return netlist_error(*line, "output node `{}` does not exist", name);
    return unsupported_error("no output: name the output node with `.output <node>` (looked for `{}`)", name);
}

SpiceResult<void> parse_element(NetlistBuilder& builder, const NetlistLine& line, const ExpansionContext& context) {
    char32_t letter = first_character(line.tokens[0]);
    // Only ASCII capitals are lowered; any other character matches no case and ends in the error
    // below.
    if (letter >= 'A' && letter <= 'Z') letter = letter - 'A' + 'a';
    switch (letter) {
    case 'r':
    case 'c':
    case 'l': return parse_passive(builder, line, context, static_cast<char>(letter));
    case 'v':
    case 'i': {
        auto nodes = resolve_first_nodes(builder, line, context, 2);
        if (!nodes) return nodes.error();
        return parse_source(builder, line, context, std::move(*nodes), letter == 'v');
    }
    case 'g':
    case 'e': return parse_controlled(builder, line, context, letter == 'e');
    case 'f': return parse_cccs(builder, line, context);
    case 'd': return parse_diode(builder, line, context);
    case 'q': return parse_bjt(builder, line, context);
    case 'j': return parse_jfet(builder, line, context);
    case 'm': return parse_mosfet(builder, line, context);
    case 'u': return parse_tube(builder, line, context);
    case 'p': {
        auto nodes = resolve_first_nodes(builder, line, context, 3);
        if (!nodes) return nodes.error();
        return parse_potentiometer(builder, line, context, std::move(*nodes));
    }
    case 'a': {
        auto nodes = resolve_first_nodes(builder, line, context, 4);
        if (!nodes) return nodes.error();
        return parse_delay(builder, line, context, std::move(*nodes));
    }
    case 'x': return expand_subcircuit(builder, line, context);
    default: break;
    }
    // Restores the capital so that the letter reads like those in the message's list.
    if (letter >= 'a' && letter <= 'z') letter = letter - 'a' + 'A';
    return netlist_error(line.line, "element type `{}` is not supported (R C L V I G E F D Q J M U P A X are)",
                         utf8(letter));
}

}  // namespace ondrel::spice
