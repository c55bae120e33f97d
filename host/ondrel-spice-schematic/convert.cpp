/*
 * Turns a schematic of wires and placed symbols into the text of a SPICE netlist. Conversion first
 * merges wires into nets with a union-find over wire indices, where touching wires, equal wire
 * labels and the chosen switch throws all join. Once the joining is done, it finds the net under
 * each symbol's terminals, reserves the special node names, and lets one writer per kind of symbol
 * append element lines and collect models, subcircuits and directives. The order matters, because
 * a net is known by its root wire and a later join could change that root. The first error ends
 * the conversion without any text.
 */
#include "ondrel-spice-schematic/convert.hpp"

#include "ondrel-spice/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>

namespace ondrel::spice {
namespace {

// Plain range checks keep the result independent of the locale and accept negative char values,
// unlike the functions of <cctype>.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Maps each character (a UTF-8 sequence counts as one) through keep, or to "_".
template <class Keep>
std::string map_characters(std::string_view text, Keep keep) {
    // ASCII characters go through keep one by one. A longer UTF-8 sequence gives a single "_", so
    // "10µ" (31 30 C2 B5) becomes "10_" when keep leaves digits alone.
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out += keep(text[i]);
            continue;
        }
        out += '_';
        // Bytes from 0xC0 up begin a sequence, so the continuation bytes (10xxxxxx) after them are
        // skipped. A stray continuation byte does not enter here and gets a "_" of its own.
        if (c >= 0xC0) {
            while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) ++i;
        }
    }
    return out;
}

// Line feeds and carriage returns would start new netlist lines: a title keeps to its one line.
std::string one_line(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // The replacement is one for one, so a CR LF pair leaves two spaces.
        if (c == '\n' || c == '\r') c = ' ';
    }
    return out;
}

// Gives the nested braces in component_terminals a definite type, so that its tables can be
// written as plain {name, {x, y}} entries.
std::vector<Terminal> terms(std::initializer_list<Terminal> list) { return list; }

// Tells whether p lies on the segment, ends included: first the bounding box, then a cross product
// of zero. For a wire from (0,0) to (10,20), point (5,10) gives 10 * 10 = 20 * 5 and is on it,
// while (5,11) gives 110 against 100 and is not. A wire of zero length holds just its own point.
bool on_wire(GridPoint p, const SchematicWire& w) {
    // Widened before the subtractions below, which could overflow in 32 bits.
    const std::int64_t ax = w.a.x, ay = w.a.y, bx = w.b.x, by = w.b.y, x = p.x, y = p.y;
    if (x < std::min(ax, bx) || x > std::max(ax, bx) || y < std::min(ay, by) || y > std::max(ay, by)) return false;
    // Each factor spans up to 2^32, so the products need more than 64 bits.
    return static_cast<__int128>(bx - ax) * (y - ay) == static_cast<__int128>(by - ay) * (x - ax);
}

// A terminal's net (the root wire of its set) or none.
using Net = std::optional<std::size_t>;

// The state of one conversion. run adds to counters and text that are not reset, so use a new
// object per conversion. Symbols are held by pointer into the schematic, which must outlive the
// object and stay unchanged meanwhile.
class Conversion {
public:
    explicit Conversion(const Schematic& schematic) {
        for (const auto& element : schematic.elements) {
            if (const auto* wire = std::get_if<SchematicWire>(&element)) wires_.push_back(*wire);
            if (const auto* symbol = std::get_if<SchematicSymbol>(&element)) symbols_.push_back(symbol);
        }
        parent_.resize(wires_.size());
        // At the start each wire is the root of its own net.
        std::iota(parent_.begin(), parent_.end(), std::size_t{0});
    }

    Result<std::string> run(std::string_view name);

private:
    // Follows parents to the root and points nodes at their grandparents on the way, which keeps
    // later searches short. Needs a valid wire index.
    std::size_t root(std::size_t i) {
        while (parent_[i] != i) i = parent_[i] = parent_[parent_[i]];
        return i;
    }
    // The smaller root wins, so the root of a net is its lowest wire index, whatever the order of
    // the joins.
    void join(std::size_t a, std::size_t b) {
        a = root(a), b = root(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }
    // Scans in schematic order and returns the first wire that holds p. Where two wires merely
    // cross at p, the earlier one takes the terminal.
    std::optional<std::size_t> first_wire(GridPoint p) const {
        for (std::size_t i = 0; i < wires_.size(); ++i) {
            if (on_wire(p, wires_[i])) return i;
        }
        return std::nullopt;
    }
    // Returns the root as it is at the moment of the call. Store the result only after the last
    // join, or it may no longer be the root.
    Net net_at(GridPoint p) {
        if (const auto wire = first_wire(p)) return root(*wire);
        return std::nullopt;
    }

    // Naming of the current symbol's terminals, by index and by name.
    std::string node_name(std::size_t terminal);
    std::string node(std::string_view terminal);
    bool has_net(std::string_view terminal) const;

    Result<void> write_symbol(const SchematicSymbol& s, std::size_t index);
    Result<void> write_switch(const SchematicSymbol& s);
    Result<void> write_opamp(const SchematicSymbol& s, std::size_t index);
    Result<void> write_potentiometer(const SchematicSymbol& s);
    Result<void> write_transformer(const SchematicSymbol& s);
    Result<void> write_triode(const SchematicSymbol& s, std::size_t index);
    Result<void> write_pentode(const SchematicSymbol& s, std::size_t index);

    // Adds the line feed itself, so callers pass the text of one line without it.
    void line(std::string text) { elements_ += text + "\n"; }

    // A wire's index here is its identity in parent_ and labels_, so the vector must not be
    // reordered after construction.
    std::vector<SchematicWire> wires_;
    std::vector<const SchematicSymbol*> symbols_;
    // Union-find links, one per wire; a wire whose entry is its own index is a root.
    std::vector<std::size_t> parent_;
    std::vector<std::pair<std::string, std::size_t>> labels_;  // in the order first met
    // Runs parallel to symbols_, as does terminal_nets_, whose inner lists match the terminals one
    // to one. A symbol without terminals still gets its empty entry.
    std::vector<std::vector<Terminal>> terminals_;
    std::vector<std::vector<Net>> terminal_nets_;
    // Node name by root wire. Names reserved in run come first, and node_name fills in the others
    // when a writer asks for them.
    std::map<std::size_t, std::string> node_names_;
    // Numbers for generated names: next_n_ for nets, next_open_ for terminals that touch no wire.
    std::size_t next_n_ = 1;
    std::size_t next_open_ = 1;
    std::size_t inputs_ = 0;
    std::size_t speakers_ = 0;
    // Index of the symbol being written; node_name, node and has_net look up terminals through it.
    std::size_t current_ = 0;
    std::string title_;
    std::string elements_;
    // Keyed by name, so symbols of the same part share one definition, and the output is sorted by
    // name. models_ works the same way.
    std::map<std::string, std::string> subcircuits_;
    std::map<std::string, std::string> models_;
    // The .input and .output lines, kept apart so that they end up after the elements and models.
    std::string directives_;
};

// Names the net on first use and repeats that name afterwards. An unconnected terminal gets a new
// "open" name on every call, so a writer must ask once per terminal and reuse the string.
std::string Conversion::node_name(std::size_t terminal) {
    const Net net = terminal_nets_[current_][terminal];
    if (!net) return fmt::format("open{}", next_open_++);
    // An existing entry is kept, which is how "0", labels, "in" and "out" reserved in run win over
    // a generated "n" name.
    auto [it, fresh] = node_names_.try_emplace(*net);
    if (fresh) it->second = fmt::format("n{}", next_n_++);
    return it->second;
}

std::string Conversion::node(std::string_view terminal) {
    const auto& list = terminals_[current_];
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == terminal) return node_name(i);
    }
    return {};  // the writers only ask for terminals of their own kind
}

// Answers without naming anything, so asking uses up no "n" or "open" number.
bool Conversion::has_net(std::string_view terminal) const {
    const auto& list = terminals_[current_];
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == terminal) return terminal_nets_[current_][i].has_value();
    }
    return false;
}

Result<std::string> Conversion::run(std::string_view name) {
    // Wires into nets: an end of one on the other joins them; a bare crossing does not.
    for (std::size_t i = 0; i < wires_.size(); ++i) {
        // Each pair is seen once but tested both ways, because at a T joint just one wire has an
        // end on the other: (5,0)-(5,10) ends on (0,0)-(10,0), not the reverse.
        for (std::size_t j = 0; j < i; ++j) {
            if (on_wire(wires_[i].a, wires_[j]) || on_wire(wires_[i].b, wires_[j]) ||
                on_wire(wires_[j].a, wires_[i]) || on_wire(wires_[j].b, wires_[i])) {
                join(i, j);
            }
        }
    }
    // Wires that carry the same label text become one net even when they do not touch.
    for (const SchematicSymbol* s : symbols_) {
        if (s->kind != "NamedWire") continue;
        // The symbol's own position serves as the terminal, as its one offset is (0,0) and
        // rotation cannot move it.
        const auto wire = first_wire(s->position);
        // A label on no wire names nothing and is passed over before its text is read.
        if (!wire) continue;
        auto label = s->attribute("WireName");
        if (!label) return error(label.error());
        bool known = false;
        for (const auto& [text, recorded] : labels_) {
            if (text == *label) {
                // What is recorded is a wire index, which stays valid when later joins change the
                // root; the root is looked up when the names are given.
                join(*wire, recorded);
                known = true;
                break;
            }
        }
        if (!known) labels_.emplace_back(*label, *wire);
    }
    // A closed contact is modelled as a join, so it must happen before the terminals' nets are
    // stored below. Without a Position attribute the switch stands at throw 0.
    for (const SchematicSymbol* s : symbols_) {
        if (s->kind != "SPDT" && s->kind != "SP3T") continue;
        std::uint64_t throw_number = 0;
        if (const auto position = s->find_attribute("Position")) {
            std::string_view digits = *position;
            // from_chars does not accept a leading plus sign.
            if (digits.starts_with('+')) digits.remove_prefix(1);
            // Refuses an empty text, a sign left over and other characters; a number too large for
            // 64 bits is caught by the error code of from_chars.
            const bool all_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(), is_ascii_digit);
            const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), throw_number);
            if (!all_digits || ec != std::errc() || ptr != digits.data() + digits.size()) {
                return error(fmt::format("switch `{}`: bad Position", s->name()));
            }
        }
        auto terminals = component_terminals(*s);
        if (!terminals) return error(terminals.error());
        // Terminal 0 is the common contact and the others are throws. An SPDT has three terminals,
        // so positions 0 and 1 pass and 2 is refused.
        if (throw_number >= terminals->size() - 1) {
            return error(fmt::format("switch `{}` has no throw {}", s->name(), throw_number));
        }
        const auto common = first_wire(place(*s, (*terminals)[0].offset));
        const auto chosen = first_wire(place(*s, (*terminals)[throw_number + 1].offset));
        // With either contact on no wire there is no pair of nets to join.
        if (common && chosen) join(*common, *chosen);
    }
    // All joins are done, so the roots stored here are final. Unsupported kinds are refused in
    // this pass, before any line is written.
    for (const SchematicSymbol* s : symbols_) {
        auto terminals = component_terminals(*s);
        if (!terminals) return error(terminals.error());
        std::vector<Net> nets;
        for (const Terminal& t : *terminals) nets.push_back(net_at(place(*s, t.offset)));
        terminals_.push_back(std::move(*terminals));
        terminal_nets_.push_back(std::move(nets));
    }

    // Names given before writing: ground first and always, then wire labels, then in and out.
    std::size_t input_count = 0, speaker_count = 0, input_at = 0, speaker_at = 0;
    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        const std::string& kind = symbols_[i]->kind;
        // Assignment, not try_emplace: several ground symbols on separate nets all give the name
        // "0", which makes them one node in the netlist.
        if (kind == "Ground" && terminal_nets_[i][0]) node_names_[*terminal_nets_[i][0]] = "0";
        // The remembered index is used below only if the count is exactly one.
        if (kind == "Input") ++input_count, input_at = i;
        if (kind == "Speaker") ++speaker_count, speaker_at = i;
    }
    // try_emplace leaves a grounded net at "0" and lets the first label met on a net win over
    // later ones.
    for (const auto& [text, wire] : labels_) node_names_.try_emplace(root(wire), sanitize(text));
    // Terminal 0 of an Input is "A", as it is for a Speaker. A net that is already grounded or
    // labelled keeps that name.
    if (input_count == 1 && terminal_nets_[input_at][0]) node_names_.try_emplace(*terminal_nets_[input_at][0], "in");
    if (speaker_count == 1 && terminal_nets_[speaker_at][0]) {
        node_names_.try_emplace(*terminal_nets_[speaker_at][0], "out");
    }

    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        // Must be set before the writer runs, since the naming functions read it.
        current_ = i;
        if (auto written = write_symbol(*symbols_[i], i); !written) return error(written.error());
    }
    // Checked after writing, so an error in a single symbol is reported before a wrong count.
    if (inputs_ != 1 || speakers_ != 1) {
        return error(fmt::format("expected one Input and one Speaker, found {} and {}", inputs_, speakers_));
    }

    // The first line of a SPICE netlist is its title: the first non-empty Label text or, without
    // one, the name passed in.
    std::string text = one_line(title_.empty() ? name : title_) + "\n";
    text += "* Converted from the LiveSPICE schematic\n";
    text += fmt::format("* \"{}\" (LiveSPICE schematic format, MIT licence, by Dillon Sharlet).\n", one_line(name));
    text += elements_;
    for (const auto& [subcircuit, definition] : subcircuits_) text += definition;
    for (const auto& [model, card] : models_) text += fmt::format(".model {} {}\n", model, card);
    text += directives_;
    return text;
}

// Declares a const double named var, or returns the read error from the enclosing function. It
// expands to several statements, so inside an if it needs a braced block.
#define ONDREL_TRY_QUANTITY(var, symbol, attribute)                \
    const auto var##_read = parse_quantity(symbol, attribute);     \
    if (!var##_read) return error(var##_read.error());             \
    const double var = *var##_read

// Chooses the output by kind. Attributes that fail to read return an error, and run then drops the
// text gathered so far.
Result<void> Conversion::write_symbol(const SchematicSymbol& s, std::size_t index) {
    const std::string& kind = s.kind;
    const std::string name = s.name();
    const auto two_terminal = [&](char letter, const char* attribute) -> Result<void> {
        ONDREL_TRY_QUANTITY(value, s, attribute);
        // Terminals are named in separate statements, here and in the other writers, because the
        // order in which function arguments are evaluated is unspecified and would make the
        // generated numbers unpredictable.
        const std::string a = node("A");
        const std::string c = node("C");
        line(fmt::format("{} {} {} {}", element_name(letter, name), a, c, write_number(value)));
        return {};
    };
    if (kind == "Resistor") return two_terminal('R', "Resistance");
    if (kind == "Capacitor") return two_terminal('C', "Capacitance");
    if (kind == "Inductor") return two_terminal('L', "Inductance");
    if (kind == "Diode") {
        ONDREL_TRY_QUANTITY(is, s, "IS");
        ONDREL_TRY_QUANTITY(n, s, "n");
        // The name comes from the part number when there is one, so diodes of the same part refer
        // to one shared .model card.
        const std::string model = model_name("d", s, index);
        models_[model] = fmt::format("D(IS={} N={})", write_number(is), write_number(n));
        const std::string a = node("A");
        const std::string c = node("C");
        line(fmt::format("{} {} {} {}", element_name('D', name), a, c, model));
        return {};
    }
    if (kind == "BipolarJunctionTransistor") {
        ONDREL_TRY_QUANTITY(is, s, "IS");
        ONDREL_TRY_QUANTITY(bf, s, "BF");
        ONDREL_TRY_QUANTITY(br, s, "BR");
        auto type = s.attribute("Type");
        if (!type) return error(type.error());
        // The type can go into the card as it stands: component_terminals accepted nothing but NPN
        // and PNP before writing began.
        const std::string model = model_name("q", s, index);
        models_[model] =
            fmt::format("{}(IS={} BF={} BR={})", *type, write_number(is), write_number(bf), write_number(br));
        const std::string c = node("C");
        const std::string b = node("B");
        const std::string e = node("E");
        line(fmt::format("{} {} {} {} {}", element_name('Q', name), c, b, e, model));
        return {};
    }
    if (kind == "JunctionFieldEffectTransistor") {
        auto type = s.attribute("Type");
        if (!type) return error(type.error());
        // Checked here because component_terminals gives the JFET's terminals without looking at
        // its type.
        if (*type != "N" && *type != "P") return error(fmt::format("unknown JFET type `{}`", *type));
        ONDREL_TRY_QUANTITY(is, s, "IS");
        ONDREL_TRY_QUANTITY(vt0, s, "Vt0");
        ONDREL_TRY_QUANTITY(beta, s, "Beta");
        ONDREL_TRY_QUANTITY(lambda, s, "Lambda");
        const std::string model = model_name("j", s, index);
        models_[model] = fmt::format("{}(VTO={} BETA={} LAMBDA={} IS={})", *type == "N" ? "NJF" : "PJF",
                                     write_number(vt0), write_number(beta), write_number(lambda), write_number(is));
        const std::string d = node("D");
        const std::string g = node("G");
        const std::string src = node("S");
        line(fmt::format("{} {} {} {} {}", element_name('J', name), d, g, src, model));
        return {};
    }
    if (kind == "VoltageSource") {
        auto source = source_text(s);
        if (!source) return error(source.error());
        const std::string a = node("A");
        const std::string c = node("C");
        line(fmt::format("{} {} {} {}", element_name('V', name), a, c, *source));
        return {};
    }
    if (kind == "Rail") {
        ONDREL_TRY_QUANTITY(voltage, s, "Voltage");
        // A rail has a single terminal, so its source runs from there to node 0.
        line(fmt::format("{} {} 0 DC {}", element_name('V', name), node("T"), write_number(voltage)));
        return {};
    }
    if (kind == "Input") {
        ++inputs_;
        const std::string v = element_name('V', name);
        const std::string a = node("A");
        const std::string c = node("C");
        // The input is a 0 V source that the .input directive refers to by name, so both must use
        // the same string v.
        line(fmt::format("{} {} {} DC 0", v, a, c));
        directives_ += ".input " + v + "\n";
        return {};
    }
    if (kind == "Speaker") {
        ++speakers_;
        const std::string a = node("A");
        const std::string c = node("C");
        ONDREL_TRY_QUANTITY(impedance, s, "Impedance");
        // An infinite impedance stands for no load: the resistor is left out, but the output is
        // still declared.
        if (std::isfinite(impedance)) {
            line(fmt::format("{} {} {} {}", element_name('R', name), a, c, write_number(impedance)));
        }
        // The second node is named only when it is not ground: ".output out" against ".output out
        // n3".
        directives_ += ".output " + a + (c == "0" ? std::string() : " " + c) + "\n";
        return {};
    }
    // Their effect was already taken up in run, through the joins and the reserved names.
    if (kind == "Ground" || kind == "NamedWire") return {};
    if (kind == "Label") {
        // The first Label with text becomes the title; later ones change nothing.
        if (title_.empty()) {
            if (const auto text = s.find_attribute("Text"); text && !text->empty()) title_ = *text;
        }
        return {};
    }
    if (kind == "SPDT" || kind == "SP3T") return write_switch(s);
    if (kind == "IdealOpAmp") {
        const std::string out = node("Out");
        const std::string plus = node("+");
        const std::string minus = node("-");
        // A voltage-controlled source with a gain of 1e6, referred to ground; it has no supply
        // limits.
        line(fmt::format("{} {} 0 {} {} 1e6", element_name('E', name), out, plus, minus));
        return {};
    }
    if (kind == "OpAmp") return write_opamp(s, index);
    if (kind == "Potentiometer" || kind == "VariableResistor") return write_potentiometer(s);
    if (kind == "Transformer" || kind == "CenterTapTransformer") return write_transformer(s);
    if (kind == "Triode") return write_triode(s, index);
    if (kind == "Pentode") return write_pentode(s, index);
    return {};  // component_terminals refused every other kind before writing began
}

// The chosen throw was joined to the common contact in run and so has the same node name. Other
// throws get a 1e12 ohm resistor instead of a break, which leaves their nodes with a DC path.
Result<void> Conversion::write_switch(const SchematicSymbol& s) {
    const std::string common = node_name(0);
    const std::string t = sanitize(s.name());
    for (std::size_t k = 1; k < terminals_[current_].size(); ++k) {
        const std::string throw_node = node_name(k);
        if (throw_node != common) line(fmt::format("R{}_open{} {} {} 1e12", t, k, common, throw_node));
    }
    return {};
}

// Writes a one-pole model as a subcircuit: an input resistor, a gain stage with its pole, an
// optional clamp to the supplies, and an output stage. The instance line then connects it.
Result<void> Conversion::write_opamp(const SchematicSymbol& s, std::size_t index) {
    ONDREL_TRY_QUANTITY(rin, s, "Rin");
    ONDREL_TRY_QUANTITY(rout, s, "Rout");
    ONDREL_TRY_QUANTITY(aol, s, "Aol");
    ONDREL_TRY_QUANTITY(gbp, s, "GBP");
    // Both supplies must be wired for the clamp; with one alone the model is written without
    // either.
    const bool rails = has_net("Vcc") && has_net("Vee");
    // The suffix keeps the two forms of one part apart, as they differ in their number of pins.
    const std::string subcircuit = model_name("opamp", s, index) + (rails ? "" : "_norails");
    std::string definition = fmt::format(".subckt {} inp inn out{}\n", subcircuit, rails ? " vcc vee" : "");
    definition += fmt::format("Rin inp inn {}\n", write_number(rin));
    // Aol / 1000 siemens into the 1 kilohm of Rstage gives a DC gain of Aol.
    definition += fmt::format("Ggain 0 stage inp inn {}\n", write_number(aol / 1000));
    definition += "Rstage stage 0 1e3\n";
    // Puts the pole at GBP / Aol; the constant is 2 pi times the 1000 ohms of Rstage. With Aol =
    // 1e5 and GBP = 1e6 this is about 15.9 uF, a pole at 10 Hz, and 10 Hz * 1e5 = 1e6.
    definition += fmt::format("Cstage stage 0 {}\n", write_number(aol / (gbp * 6283.185307179586)));
    if (rails) {
        // The sources set `top` 2 V below vcc and `bottom` 2 V above vee. A diode conducts when
        // the stage passes one of them by a diode drop, which stops it from going further.
        definition += "Vhigh vcc top DC 2\nDhigh stage top opamp_clamp\nVlow bottom vee DC 2\nDlow bottom stage opamp_clamp\n";
    }
    // Drives out with (stage - out) / Rout, which acts like a resistor of Rout from the stage
    // without loading it.
    definition += fmt::format("Gout 0 out stage out {}\n", write_number(1 / rout));
    definition += ".ends\n";
    subcircuits_[subcircuit] = std::move(definition);
    std::string suffix;
    if (rails) {
        // Sits under one fixed key, so several op-amps with supplies share a single clamp card.
        models_["opamp_clamp"] = "D(IS=8e-16 N=1)";
        const std::string vcc = node("Vcc");
        const std::string vee = node("Vee");
        suffix = " " + vcc + " " + vee;
    }
    const std::string plus = node("+");
    const std::string minus = node("-");
    const std::string out = node("Out");
    // The nodes must follow the pin order of the .subckt line: inp, inn, out, then vcc and vee.
    line(fmt::format("{} {} {} {}{} {}", element_name('X', s.name()), plus, minus, out, suffix, subcircuit));
    return {};
}

// Writes a P element with the fields end, wiper, end. A missing Wipe means the middle, 0.5, and a
// missing Sweep means Linear.
Result<void> Conversion::write_potentiometer(const SchematicSymbol& s) {
    ONDREL_TRY_QUANTITY(resistance, s, "Resistance");
    double wipe = 0.5;
    if (const auto stored = s.find_attribute("Wipe")) {
        const auto value = read_decimal(*stored);
        if (!value) return error("bad Wipe");
        wipe = *value;
    }
    const std::string sweep = s.find_attribute("Sweep").value_or("Linear");
    std::string_view rest = sweep;
    const bool reversed = rest.starts_with("Reverse");
    // Drops the 7 letters of "Reverse". "ReverseLogarithmic" leaves "Logarithmic", which below
    // becomes antilog with the two ends exchanged.
    if (reversed) rest.remove_prefix(7);
    std::string taper;
    if (rest == "Linear") {
        taper = "lin";
    } else if (rest == "Logarithmic") {
        taper = reversed ? "antilog" : "log";
    } else if (rest == "Antilogarithmic") {
        taper = reversed ? "log" : "antilog";
    } else {
        return error(fmt::format("`{}`: sweep `{}` is not supported", s.name(), sweep));
    }
    const std::string a = node("A");
    const std::string c = node("C");
    std::string fields;
    if (s.kind == "Potentiometer") {
        const std::string w = node("W");
        fields = reversed ? c + " " + w + " " + a : a + " " + w + " " + c;
    } else {
        // A variable resistor ties the wiper to one end. Forward it is tied to A, which leaves the
        // part from wiper to C; reversed it is tied to C, which leaves the part from A to the
        // wiper.
        fields = reversed ? a + " " + c + " " + c : a + " " + a + " " + c;
    }
    line(fmt::format("P{} {} {} taper={} pos={}", sanitize(s.name()), fields, write_number(resistance), taper,
                     write_exponent_number(wipe)));
    return {};
}

// Builds an ideal transformer from controlled sources, since a turns ratio gives no inductances to
// write.
Result<void> Conversion::write_transformer(const SchematicSymbol& s) {
    auto turns = s.attribute("Turns");
    if (!turns) return error(turns.error());
    const std::string_view ratio = *turns;
    const std::size_t colon = ratio.find(':');
    std::optional<double> primary, secondary;
    if (colon != std::string_view::npos) {
        primary = read_decimal(trim(ratio.substr(0, colon)));
        secondary = read_decimal(trim(ratio.substr(colon + 1)));
    }
    // The negated comparisons also refuse NaN. Both numbers must be above zero, because one
    // divides the other.
    if (!primary || !secondary || !(*primary > 0) || !(*secondary > 0)) {
        return error(fmt::format("`{}`: bad turns ratio", s.name()));
    }
    const std::string t = sanitize(s.name());
    const std::string pa = node("PA");
    const std::string pc = node("PC");
    if (s.kind == "Transformer") {
        const std::string sa = node("SA");
        const std::string sc = node("SC");
        const double n = *secondary / *primary;
        // A 0 V source measures the secondary current, E sets the secondary voltage to n times the
        // primary's, and F returns the current to the primary. For "10:1", n is 0.1, so 10 mA out
        // of SA draws 1 mA into PA.
        line(fmt::format("V{0} {1} {0}_s DC 0", t, sa));
        line(fmt::format("E{0} {0}_s {1} {2} {3} {4}", t, sc, pa, pc, write_number(n)));
        line(fmt::format("F{0} {1} {2} V{0} {3}", t, pa, pc, write_number(-n)));
        return {};
    }
    const std::string sa = node("SA");
    const std::string st = node("ST");
    const std::string sc = node("SC");
    // Each half of the secondary has half the turns: "1:2" gives h = 1, so either half shows the
    // full primary voltage.
    const double h = *secondary / (2 * *primary);
    line(fmt::format("V{0}a {1} {0}_a DC 0", t, sa));
    line(fmt::format("E{0}a {0}_a {1} {2} {3} {4}", t, st, pa, pc, write_number(h)));
    line(fmt::format("F{0}a {1} {2} V{0}a {3}", t, pa, pc, write_number(-h)));
    // This half runs from the centre tap down to SC, so V and E are turned round against the first
    // half while the gains keep their signs.
    line(fmt::format("V{0}c {0}_c {1} DC 0", t, sc));
    line(fmt::format("E{0}c {1} {0}_c {2} {3} {4}", t, st, pa, pc, write_number(h)));
    line(fmt::format("F{0}c {1} {2} V{0}c {3}", t, pa, pc, write_number(-h)));
    return {};
}

Result<void> Conversion::write_triode(const SchematicSymbol& s, std::size_t index) {
    const std::string base = model_name("u", s, index);
    auto law = s.attribute("Model");
    if (!law) return error(law.error());
    std::string model;
    if (*law == "ChildLangmuir") {
        ONDREL_TRY_QUANTITY(mu, s, "Mu");
        ONDREL_TRY_QUANTITY(k, s, "K");
        // The suffix keeps the Child-Langmuir card apart from the other law's card for the same
        // part.
        model = base + "_cl";
        models_[model] = fmt::format("CLTRIODE(MU={} K={})", write_number(mu), write_number(k));
    } else if (*law == "DempwolfZolzer") {
        ONDREL_TRY_QUANTITY(g, s, "G");
        ONDREL_TRY_QUANTITY(gamma, s, "Gamma");
        ONDREL_TRY_QUANTITY(c, s, "C");
        ONDREL_TRY_QUANTITY(gg, s, "Gg");
        ONDREL_TRY_QUANTITY(xi, s, "Xi");
        ONDREL_TRY_QUANTITY(cg, s, "Cg");
        ONDREL_TRY_QUANTITY(ig0, s, "Ig0");
        ONDREL_TRY_QUANTITY(mu, s, "Mu");
        // The reference tube's published set goes with a fitted mu of 103.2.
        const double values[] = {g, gamma, c, gg, xi, cg, ig0};
        const double reference[] = {0.002242, 1.26, 3.4, 0.0006177, 1.314, 9.901, 8.025e-08};
        bool is_reference = true;
        for (std::size_t i = 0; i < 7; ++i) {
            // A relative tolerance of 1e-9 allows for rounding in the parsed values. The negated
            // form makes a NaN count as different.
            if (!(std::fabs(values[i] - reference[i]) <= reference[i] * 1e-9)) is_reference = false;
        }
        model = base;
        models_[model] = fmt::format("DZTRIODE(G={} MU={} GAMMA={} C={} GG={} XI={} CG={} IG0={})", write_number(g),
                                     write_number(is_reference ? 103.2 : mu), write_number(gamma), write_number(c),
                                     write_number(gg), write_number(xi), write_number(cg), write_number(ig0));
    } else {
        return error(fmt::format("`{}`: triode model `{}` is not supported", s.name(), *law));
    }
    const std::string u = element_name('U', s.name());
    const std::string p = node("P");
    const std::string g = node("G");
    const std::string k = node("K");
    line(fmt::format("{} {} {} {} {}", u, p, g, k, model));
    // Capacitors are written if the attribute is exactly "True". Their values are read inside this
    // block, so a bad one does no harm while the option is off.
    if (s.find_attribute("SimulateCapacitances") == std::optional<std::string>("True")) {
        ONDREL_TRY_QUANTITY(cgp, s, "Cgp");
        line(fmt::format("C{}_gp {} {} {}", u, p, g, write_number(cgp)));
        ONDREL_TRY_QUANTITY(cgk, s, "Cgk");
        line(fmt::format("C{}_gk {} {} {}", u, g, k, write_number(cgk)));
        ONDREL_TRY_QUANTITY(cpk, s, "Cpk");
        line(fmt::format("C{}_pk {} {} {}", u, p, k, write_number(cpk)));
    }
    return {};
}

// Starts from a table of default parameters and replaces those that the symbol gives. A missing
// attribute keeps its default, but one that is present and unreadable is an error.
Result<void> Conversion::write_pentode(const SchematicSymbol& s, std::size_t index) {
    struct Parameter {
        const char* attribute;
        const char* card;
        double value;
    };
    Parameter parameters[] = {{"Mu", "MU", 10.7},   {"Ex", "EX", 1.31},   {"Kg1", "KG1", 1672},
                              {"Kg2", "KG2", 4500}, {"Kp", "KP", 41.16},  {"Kvb", "KVB", 12.7},
                              {"Rgk", "RGK", 20000}, {"Vg", "VG", 13},    {"Kn", "KN", 3}};
    std::string card = "PENTODE(";
    for (Parameter& p : parameters) {
        if (s.find_attribute(p.attribute)) {
            ONDREL_TRY_QUANTITY(value, s, p.attribute);
            p.value = value;
        }
        // Comparing addresses finds the first entry, which gets no space before it.
        card += fmt::format("{}{}={}", &p == parameters ? "" : " ", p.card, write_number(p.value));
    }
    card += ")";
    const std::string model = model_name("u", s, index);
    models_[model] = card;
    const std::string plate = node("P");
    const std::string grid = node("G");
    const std::string screen = node("G2");
    const std::string cathode = node("K");
    line(fmt::format("{} {} {} {} {} {}", element_name('U', s.name()), plate, grid, screen, cathode, model));
    return {};
}

#undef ONDREL_TRY_QUANTITY

}  // namespace

// Gives the terminals in the symbol's own coordinates, before place. The names are those the
// writers ask for, and the order counts too: run and write_switch take index 0 as the common
// contact, and run takes it as "A" for Input and Speaker. New kinds need an entry here and a
// branch in write_symbol.
Result<std::vector<Terminal>> component_terminals(const SchematicSymbol& s) {
    const std::string& k = s.kind;
    if (k == "Resistor" || k == "Capacitor" || k == "Inductor" || k == "VariableResistor" || k == "Diode" ||
        k == "VoltageSource" || k == "Input" || k == "Speaker") {
        return terms({{"A", {0, 20}}, {"C", {0, -20}}});
    }
    if (k == "Ground" || k == "Rail" || k == "NamedWire") return terms({{"T", {0, 0}}});
    if (k == "Label") return std::vector<Terminal>{};
    if (k == "SPDT") return terms({{"C", {0, -20}}, {"T0", {-10, 20}}, {"T1", {10, 20}}});
    if (k == "SP3T") return terms({{"C", {0, -20}}, {"T0", {-20, 20}}, {"T1", {0, 20}}, {"T2", {20, 20}}});
    if (k == "Potentiometer") return terms({{"A", {-10, 20}}, {"C", {-10, -20}}, {"W", {10, 0}}});
    if (k == "Transformer") return terms({{"PA", {-10, 20}}, {"PC", {-10, -20}}, {"SA", {10, 20}}, {"SC", {10, -20}}});
    if (k == "CenterTapTransformer") {
        return terms({{"PA", {-10, 20}}, {"PC", {-10, -20}}, {"SA", {10, 20}}, {"ST", {10, 0}}, {"SC", {10, -20}}});
    }
    if (k == "OpAmp") {
        return terms({{"+", {-20, -10}}, {"-", {-20, 10}}, {"Out", {20, 0}}, {"Vcc", {0, 20}}, {"Vee", {0, -20}}});
    }
    if (k == "IdealOpAmp") return terms({{"+", {-20, -10}}, {"-", {-20, 10}}, {"Out", {20, 0}}});
    if (k == "BipolarJunctionTransistor") {
        auto type = s.attribute("Type");
        if (!type) return error(type.error());
        // Collector and emitter change places between the two types, so the type must be known to
        // find the wires.
        if (*type == "NPN") return terms({{"C", {10, 20}}, {"B", {-20, 0}}, {"E", {10, -20}}});
        if (*type == "PNP") return terms({{"C", {10, -20}}, {"B", {-20, 0}}, {"E", {10, 20}}});
        return error(fmt::format("unknown BJT type `{}`", *type));
    }
    if (k == "JunctionFieldEffectTransistor") return terms({{"D", {10, 20}}, {"G", {-20, 0}}, {"S", {10, -20}}});
    if (k == "Triode") return terms({{"P", {0, 20}}, {"G", {-20, 0}}, {"K", {-10, -20}}});
    if (k == "Pentode") return terms({{"P", {0, 25}}, {"G", {-20, -5}}, {"G2", {20, 0}}, {"K", {-10, -25}}});
    return error(fmt::format("component `{}` (`{}`) is not supported by the converter yet", k, s.name()));
}

// Turns an offset into a grid point by flip, quarter turns and position. Without flip, y is
// negated: offset (0,20) of a symbol at (100,100) lands at (100,80), and with rotation 1 at
// (80,100).
GridPoint place(const SchematicSymbol& s, GridPoint offset) {
    static constexpr int cosines[] = {1, 0, -1, 0};
    static constexpr int sines[] = {0, 1, 0, -1};
    // Brings negative rotations into 0 to 3 as well: -1 becomes 3.
    const int r = ((s.rotation % 4) + 4) % 4;
    const std::int64_t c = cosines[r], sn = sines[r];
    const std::int64_t ox = offset.x;
    const std::int64_t oy = s.flip ? offset.y : -static_cast<std::int64_t>(offset.y);
    // Grid points far out wrap like the 32-bit integers they are stored in.
    return GridPoint{static_cast<std::int32_t>(static_cast<std::uint32_t>(s.position.x + c * ox + sn * oy)),
                     static_cast<std::int32_t>(static_cast<std::uint32_t>(s.position.y - sn * ox + c * oy))};
}

// Keeps ASCII letters and digits and turns the rest into "_", so that "B+" becomes "B_". Empty
// text stays empty.
std::string sanitize(std::string_view text) {
    return map_characters(text, [](char c) { return is_ascii_letter(c) || is_ascii_digit(c) ? c : '_'; });
}

// SPICE reads the kind of an element from its first letter, so the letter is added unless the name
// already begins with it in either case: for 'R', "r1" stays "r1" and "Load" becomes "RLoad". An
// empty name gives the letter alone.
std::string element_name(char letter, std::string_view name) {
    const std::string t = sanitize(name);
    if (!t.empty()) {
        char first = t.front();
        if (first >= 'a' && first <= 'z') first = static_cast<char>(first - 'a' + 'A');
        if (first == letter) return t;
    }
    return letter + t;
}

// With prefix "d", part number "1N4148" gives "d_1n4148". Without a part number the symbol's index
// makes the name its own, such as "d_7".
std::string model_name(std::string_view prefix, const SchematicSymbol& s, std::size_t index) {
    const auto part = s.find_attribute("PartNumber");
    const std::string_view trimmed = part ? trim(*part) : std::string_view();
    if (trimmed.empty()) return fmt::format("{}_{}", prefix, index);
    return fmt::format("{}_{}", prefix, map_characters(trimmed, [](char c) {
                           if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
                           return (c >= 'a' && c <= 'z') || is_ascii_digit(c) ? c : '_';
                       }));
}

std::string write_number(double value) { return format_decimal(value); }

std::string write_exponent_number(double value) {
    // NaN and the infinities are handled first, because their text has no exponent to split off
    // below.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const std::size_t e = text.find('e');
    int exponent = 0;
    std::string_view digits = text.substr(e + 1);
    if (digits.starts_with('+')) digits.remove_prefix(1);
    // Reading the exponent as an integer drops the zero padding that to_chars writes: 0.5 goes
    // from "5e-01" to "5e-1", and 1 from "1e+00" to "1e0".
    std::from_chars(digits.data(), digits.data() + digits.size(), exponent);
    return fmt::format("{}e{}", text.substr(0, e), exponent);
}

// Recognises `offset + amplitude*Sin[factors] V` and writes it as a SIN source. Text that does not
// fit this form is tried as a constant, and if that fails too, the error names the forms that
// convert.
Result<std::string> source_text(const SchematicSymbol& s) {
    auto stored = s.attribute("Voltage");
    if (!stored) return error(stored.error());
    const auto constant = [&]() -> Result<std::string> {
        auto value = parse_quantity(s, "Voltage");
        if (!value) {
            return error(value.error() + " (only constant sources and `1*Sin[6.28*t] V` convert)");
        }
        return "DC " + write_number(*value);
    };
    std::string_view text = trim(*stored);
    if (text.ends_with('V')) text.remove_suffix(1);
    text = trim(text);
    // For "1*Sin[6.28*t] V" the head is "1*" and the argument "6.28*t".
    const std::size_t sin = text.find("Sin[");
    if (sin == std::string_view::npos || sin + 4 == text.size() || !text.ends_with(']')) return constant();
    std::string_view head = text.substr(0, sin);
    const std::string_view argument = text.substr(sin + 4, text.size() - 1 - (sin + 4));
    double offset = 0;
    // What stands before the last plus sign is the offset: "2 + 3*Sin[t]" gives 2, with "3*" left
    // as the head. Without a plus the offset is 0.
    if (const std::size_t plus = head.rfind('+'); plus != std::string_view::npos) {
        const auto value = read_decimal(trim(head.substr(0, plus)));
        if (!value) return constant();
        offset = *value;
        head = head.substr(plus + 1);
    }
    head = trim(head);
    double amplitude = 1;
    // An empty head means an amplitude of 1; otherwise it has to be a number followed by "*".
    if (!head.empty()) {
        if (!head.ends_with('*')) return constant();
        const auto value = read_decimal(trim(head.substr(0, head.size() - 1)));
        if (!value) return constant();
        amplitude = *value;
    }
    double omega = 1;
    int time_factors = 0;
    std::size_t start = 0;
    // Multiplies the factors between the asterisks, in any order, and counts t apart: "2*Pi*440*t"
    // gives omega = 2764.6 and so 440 Hz.
    while (true) {
        const std::size_t star = argument.find('*', start);
        const std::string_view factor =
            trim(argument.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start));
        if (factor == "t") {
            ++time_factors;
        } else if (factor == "Pi") {
            omega *= 3.141592653589793;
        } else {
            const auto value = read_decimal(factor);
            if (!value) return constant();
            omega *= *value;
        }
        if (star == std::string_view::npos) break;
        start = star + 1;
    }
    const double frequency = omega / 6.283185307179586;
    // The argument must hold t exactly once to be a steady sine. The negated comparison refuses
    // zero, negative and NaN frequencies.
    if (time_factors != 1 || !(frequency > 0)) return constant();
    return fmt::format("SIN({} {} {})", write_number(offset), write_number(amplitude), write_number(frequency));
}

// Makes a new Conversion per call, so nothing carries over from one netlist to the next.
Result<std::string> Schematic::to_netlist(std::string_view name) const { return Conversion(*this).run(name); }

}  // namespace ondrel::spice
