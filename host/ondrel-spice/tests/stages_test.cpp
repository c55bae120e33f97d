// Hand-written netlists of real pedal and amplifier stages, parsed whole into the build tables.
#include "ondrel-spice/netlist.hpp"

#include "netlist_helpers.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace ondrel::spice {
namespace {

using testing::element_named;

// Binary mode hands the parser the file's bytes unchanged, line endings included. A file that
// can't be opened is recorded as a non-fatal failure and yields an empty string, so the caller
// still goes on to parse.
std::string read_data(const std::string& file) {
    std::ifstream in(std::string(ONDREL_SOURCE_DIR) + "/host/ondrel-spice/tests/data/" + file, std::ios::binary);
    EXPECT_TRUE(in) << file;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// For a resistor control, min holds the resistance of the track, for example 500e3 for a 500k pot;
// for a delay or an oscillator it is the low end of the range. The value is the knob position as a
// fraction, and elements counts how many ganged elements the knob moves.
struct ExpectedControl {
    std::string name;
    ControlKind kind;
    Taper taper;
    double min;
    double value;
    std::size_t elements;
};

// Expected shape of one parsed netlist. Controls and warnings are compared in order, so moving a
// pot within a .cir file means moving its entry here too. The node count includes ground, which
// appears in the node table under the name 0.
struct StageCase {
    std::string file;
    std::string title;
    std::size_t elements;
    std::size_t nodes;
    std::string input;
    std::string output;
    std::string reference;
    std::vector<ExpectedControl> controls;
    std::vector<std::string> warnings;
};

const std::vector<StageCase>& stages() {
    // The Rate entry shows how an oscillator's position is derived: the frequency sits on a
    // logarithmic scale between the range ends. With 0.8 Hz between 0.1 and 8 Hz that is ln 8 / ln
    // 80, about 0.474. Mix has one entry with two elements because its two pots share a gang.
    static const std::vector<StageCase> cases = {
        {"fuzz_face.cir", "Fuzz Face: two-transistor germanium fuzz, positive ground", 13, 13, "Vin", "out", "0",
         {{"fuzz", ControlKind::resistor, Taper::lin, 1e3, 0.8, 1},
          {"volume", ControlKind::resistor, Taper::log, 500e3, 0.6, 1}},
         {}},
        {"tube_screamer.cir", "Tube Screamer clipping stage: op-amp gain with diodes across its feedback", 14, 11,
         "Vin", "out", "0", {{"drive", ControlKind::resistor, Taper::log, 500e3, 0.5, 1}}, {}},
        {"big_muff.cir", "Big Muff: sustain, two clipping stages and the passive tone stack", 27, 22, "Vin", "out", "0",
         {{"sustain", ControlKind::resistor, Taper::log, 100e3, 0.7, 1},
          {"tone", ControlKind::resistor, Taper::lin, 100e3, 0.5, 1},
          {"volume", ControlKind::resistor, Taper::log, 100e3, 0.4, 1}},
         {}},
        {"preamp_12ax7.cir", "12AX7 common-cathode gain stage with a bypassed cathode", 10, 7, "Vin", "out", "0", {},
         {"line 13: `.tran` ignored"}},
        {"fender_tonestack.cir", "Fender treble, middle and bass tone stack driven from a 38k source", 10, 8, "Vin",
         "out", "0",
         {{"treble", ControlKind::resistor, Taper::log, 250e3, 0.5, 1},
          {"bass", ControlKind::resistor, Taper::log, 1e6, 0.5, 1},
          {"mid", ControlKind::resistor, Taper::lin, 25e3, 0.5, 1}},
         {}},
        {"mosfet_boost.cir", "MOSFET boost: common-source BS170 with a level control", 11, 8, "Vin", "out", "0",
         {{"level", ControlKind::resistor, Taper::log, 100e3, 0.5, 1}}, {}},
        {"rangemaster.cir", "Rangemaster treble booster: one germanium PNP, positive ground", 11, 11, "Vin", "out", "0",
         {{"boost", ControlKind::resistor, Taper::log, 10e3, 0.5, 1}}, {}},
        {"phase_inverter.cir", "Long-tail pair phase inverter, output taken between the two plates", 16, 11, "Vin",
         "outa", "outb", {}, {}},
        {"el84_power.cir", "Single-ended EL84 power stage into an ideal 30:1 output transformer", 14, 10, "Vguitar",
         "sec", "0", {}, {}},
        {"chorus.cir", "Chorus: JFET input buffer, a swept delay and two ganged mix pots", 13, 10, "Vin", "out", "0",
         {{"Rate", ControlKind::oscillator, Taper::lin, 0.1, std::log(0.8 / 0.1) / std::log(8 / 0.1), 1},
          {"Depth", ControlKind::delay, Taper::lin, 2e-3, 0.3, 1},
          {"Mix", ControlKind::resistor, Taper::lin, 10e3, 0.5, 2}},
         {}},
    };
    return cases;
}

TEST(Stages, EachNetlistParsesIntoItsBuildTables) {
    for (const StageCase& c : stages()) {
        SCOPED_TRACE(c.file);
        const auto parsed = Netlist::parse(read_data(c.file));
        // A fatal failure here leaves the whole test, so the stages after a netlist that fails to
        // parse are not checked. The trace above puts the file name into the message.
        ASSERT_TRUE(parsed) << parsed.error().display();
        const Netlist& n = *parsed;
        EXPECT_EQ(n.title, c.title);
        EXPECT_EQ(n.elements.size(), c.elements);
        EXPECT_EQ(n.nodes.size(), c.nodes);
        // The input is stored as an index into the elements and the output as a pair of indices
        // into the nodes. Reading them with at() turns a bad index into an exception that fails
        // the test instead of a stray read.
        EXPECT_EQ(n.elements.at(n.input).name, c.input);
        EXPECT_EQ(n.nodes.at(n.output.positive), c.output);
        // The reference is ground for single-ended stages; the phase inverter is measured between
        // its two plates, so its negative side is outb.
        EXPECT_EQ(n.nodes.at(n.output.negative), c.reference);
        EXPECT_EQ(n.warnings, c.warnings);
        // The sizes must agree before the loop, which uses one index for both lists.
        ASSERT_EQ(n.controls.size(), c.controls.size());
        for (std::size_t i = 0; i < c.controls.size(); ++i) {
            const CircuitControl& got = n.controls[i];
            const ExpectedControl& want = c.controls[i];
            EXPECT_EQ(got.name, want.name);
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_EQ(got.taper, want.taper);
            // Numbers scaled by a suffix or taken through a logarithm may differ in the last bits,
            // so they are compared within a few units in the last place rather than exactly.
            EXPECT_DOUBLE_EQ(got.min, want.min);
            EXPECT_DOUBLE_EQ(got.value, want.value);
            EXPECT_EQ(got.elements.size(), want.elements);
        }
        // Every node index is in range and every F element senses a voltage source.
        for (const Element& e : n.elements) {
            // Later table building indexes nodes and elements straight from these numbers, so an
            // index past the end must show up here.
            for (std::size_t node : e.nodes) EXPECT_LT(node, n.nodes.size()) << e.name;
            if (const auto* f = std::get_if<Cccs>(&e.kind)) {
                // The sensed source is optional, so it has to be present before the next line
                // dereferences it.
                ASSERT_TRUE(f->source);
                EXPECT_TRUE(std::holds_alternative<VoltageSource>(n.elements[*f->source].kind));
            }
        }
    }
}

TEST(Stages, DeviceDetailsOfTheStages) {
    const Netlist muff = *Netlist::parse(read_data("big_muff.cir"));
    // Elements inside a subcircuit carry the instance name as a prefix, so Q1 of X2 is X2.Q1. Node
    // 4 of a transistor is its inner base node, named after the element with #b added, and node 0
    // is the collector, a node local to the subcircuit and so prefixed as well.
    const Element& q = element_named(muff, "X2.Q1");
    EXPECT_EQ(muff.nodes[q.nodes[4]], "X2.Q1#b");
    EXPECT_EQ(muff.nodes[q.nodes[0]], "X2.col");
    // A node that is connected to a pin of the subcircuit keeps the outer name, st1, without the
    // X1 prefix.
    EXPECT_EQ(muff.nodes[element_named(muff, "X1.Cout").nodes[1]], "st1");
    // A diode's third node is its inner anode, behind the two outer terminals.
    EXPECT_EQ(muff.nodes[element_named(muff, "X1.D2").nodes[2]], "X1.D2#a");

    const Netlist range = *Netlist::parse(read_data("rangemaster.cir"));
    const auto& oc44 = std::get<Bjt>(element_named(range, "Q1").kind).model;
    EXPECT_EQ(oc44.polarity, Polarity::pnp);
    EXPECT_DOUBLE_EQ(oc44.is, 15e-6);
    // The stored base resistance is already scaled: 200 / 1.5 is about 133.3 ohms, so a model that
    // kept the plain 200 would fail.
    EXPECT_DOUBLE_EQ(oc44.rb, 200 / 1.5);
    // Node 5 is the inner emitter node, next to the inner base at 4.
    EXPECT_EQ(range.nodes[element_named(range, "Q1").nodes[5]], "Q1#e");

    const Netlist boost = *Netlist::parse(read_data("mosfet_boost.cir"));
    // The model keeps one combined gain, 0.06 * 500 = 30, in place of its separate factors.
    EXPECT_DOUBLE_EQ(std::get<Mosfet>(element_named(boost, "M1").kind).model.kp_half, 0.06 * 500);

    const Netlist power = *Netlist::parse(read_data("el84_power.cir"));
    const auto& fprim = std::get<Cccs>(element_named(power, "Fprim").kind);
    // The F element names its sensing source in the netlist; after parsing it holds that source's
    // index in the element table.
    EXPECT_EQ(power.elements[*fprim.source].name, "Vsense");
    EXPECT_EQ(element_named(power, "U1").nodes.size(), 4u);
    // The list has one entry per F element, so a single entry also shows that the transformer is
    // built with one F element.
    EXPECT_EQ(sensed_sources(power.elements), (std::vector<std::size_t>{*fprim.source}));

    const Netlist chorus = *Netlist::parse(read_data("chorus.cir"));
    const Element& delay = element_named(chorus, "Adelay");
    // The fifth node is the sweep input, which the next line reads, so the count must hold first.
    ASSERT_EQ(delay.nodes.size(), 5u);
    EXPECT_EQ(chorus.nodes[delay.nodes[4]], "lfo");
    // This is the position of Adelay in chorus.cir, and the 7 below is that of the oscillator
    // source. Adding or moving elements in the file shifts both.
    const std::vector<std::size_t> delays = {8};
    const auto lines = build_delay_lines(delays, chorus.elements, 48000);
    EXPECT_EQ(lines[0].mode, DelayMode::modulated);
    EXPECT_EQ(lines[0].buffer.size(), 1024u);  // 20 ms is 960 samples
    const std::vector<std::size_t> waves = {7};
    // The increment is in periods per sample: 0.8 Hz at 48000 samples a second advances about
    // 1.67e-5 of a period each step.
    EXPECT_DOUBLE_EQ(build_oscillators(waves, chorus.elements, 48000)[0].increment, 0.8 / 48000);

    const Netlist pre = *Netlist::parse(read_data("preamp_12ax7.cir"));
    const auto& tube = std::get<Triode>(element_named(pre, "U1").kind).model;
    EXPECT_EQ(tube.law, TriodeLaw::dempwolf_zolzer);
    EXPECT_DOUBLE_EQ(tube.ig0, 80.25e-9);

    const Netlist stack = *Netlist::parse(read_data("fender_tonestack.cir"));
    const Element& bass = element_named(stack, "Pbass");
    EXPECT_EQ(bass.nodes[1], bass.nodes[2]);  // wired as a variable resistor
}

}  // namespace
}  // namespace ondrel::spice
