/*
 * Checks how netlist text becomes elements, nodes, warnings or an error: single element lines
 * first, then subcircuit expansion and its limits, then the lookup of the output node. Except in
 * the last test, a body goes through the frame helpers, which put three lines before it and bring
 * `Vin`, `Rload` and the nodes `in` and `out`. One helper yields a Netlist to inspect, the other
 * "ok" or the error's display text. Expected line numbers and indices therefore depend on the
 * frame and on the order of lines in the body. The last test fills a NetlistBuilder directly.
 */
#include "ondrel-spice/builder.hpp"

#include "netlist_helpers.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ondrel::spice {
namespace {

using testing::element_named;
using testing::framed;
using testing::framed_outcome;
using testing::node_name;
using testing::outcome;

const char* const models =
    ".model dmod D RS=10\n"
    ".model dz D\n"
    ".model qmod NPN RC=2 RB=100 RE=1\n"
    ".model qz PNP\n"
    ".model jmod NJF\n"
    ".model nch NMOS KP=2m\n"
    ".model tri DZTRIODE\n"
    ".model pen PENTODE\n";

struct ElementLineCase {
    const char* line;
    const char* result;  // "ok" or the display text of the error; the line stands at line 12
};

// The rows also pin which check speaks first. `D1 a` fails on its node count, `D1 a k` on the
// missing model; `x=y` fails on the number before the unknown name `x` is noticed; `X1 a b amp
// gain=2` is refused for its parameter although `amp` is not defined. Names match without regard
// to case, so `rLOAD` collides with the frame's `Rload`, and an unsupported type is quoted as a
// whole UTF-8 character, not as its first byte.
TEST(ElementLine, LineToResultTable) {
    const std::vector<ElementLineCase> cases = {
        {"R1 in out 1k", "ok"},
        {"R1 in out", "netlist line 12: `R1` needs two nodes and a resistance"},
        {"C1 in out", "netlist line 12: `C1` needs two nodes and a capacitance"},
        {"L1 in", "netlist line 12: `L1` needs two nodes and a inductance"},
        {"C1 a b 0", "netlist line 12: `C1`: capacitance must be positive"},
        {"R1 a b -1k", "netlist line 12: `R1`: resistance must be positive"},
        {"L1 a b -1", "netlist line 12: `L1`: inductance must be positive"},
        {"R1 a b 1q2", "ok"},
        {"R1 a b {2*r}", "netlist line 12: parameter expressions such as `{2*r}` are not supported"},
        {"R1 a b abc", "netlist line 12: `abc` is not a number"},
        {"H1 a b V1 10", "netlist line 12: element type `H` is not supported (R C L V I G E F D Q J M U P A X are)"},
        {"h1 a b V1 10", "netlist line 12: element type `H` is not supported (R C L V I G E F D Q J M U P A X are)"},
        {"\xC3\xA9l a b", "netlist line 12: element type `\xC3\xA9` is not supported (R C L V I G E F D Q J M U P A X are)"},
        {"1R a b 1k", "netlist line 12: element type `1` is not supported (R C L V I G E F D Q J M U P A X are)"},
        {"E1 a 0 in 0 10", "ok"},
        {"E1 a 0 in 0", "netlist line 12: `E1` needs four nodes and a gain"},
        {"G1 a 0 in", "netlist line 12: `G1` needs 4 nodes"},
        {"G1 a 0 in 0 1m 2", "netlist line 12: `G1` needs four nodes and a gain"},
        {"F1 a 0 Vin 2", "ok"},
        {"F1 a", "netlist line 12: `F1` needs 2 nodes"},
        {"F1 a 0 Vin", "netlist line 12: `F1` needs two nodes, a voltage source and a gain"},
        {"F1 a 0 Vx 2", "netlist line 12: `Vx` is not a voltage source this element can sense"},
        {"F1 a 0 Rload 2", "netlist line 12: `Rload` is not a voltage source this element can sense"},
        {"D1 a k dmod", "ok"},
        {"D1 a k", "netlist line 12: `D1` needs a model name"},
        {"D1 a", "netlist line 12: `D1` needs 2 nodes"},
        {"D1 a k qmod", "netlist line 12: `qmod` is not a known diode model"},
        {"D1 a k Nope", "netlist line 12: `Nope` is not a known diode model"},
        {"D1 a k dmod 2 3", "netlist line 12: `D1`: `2 3` is not supported"},
        {"D1 a k dmod 0", "netlist line 12: `D1`: the area must be positive"},
        {"D1 a k dmod AREA = -1", "netlist line 12: `D1`: the area must be positive"},
        {"D1 a k dmod size = 2", "netlist line 12: `D1`: `size = 2` is not supported"},
        {"Q1 c b e qmod", "ok"},
        {"Q1 c b e sub qmod 2", "ok"},
        {"Q1 c b qmod", "netlist line 12: `Q1` needs collector, base, emitter and a model"},
        {"Q1 c b e dmod", "netlist line 12: `dmod` is not a known BJT model"},
        {"Q1 c b e s dmod", "netlist line 12: `dmod` is not a known BJT model"},
        {"Q1 c b e qmod area=0", "netlist line 12: `Q1`: the area must be positive"},
        {"J1 d g s jmod", "ok"},
        {"J1 d g", "netlist line 12: `J1` needs 3 nodes"},
        {"J1 d g s", "netlist line 12: `J1` needs drain, gate, source and a model"},
        {"J1 d g s jmod 2", "netlist line 12: `J1` needs drain, gate, source and a model"},
        {"J1 d g s nch", "netlist line 12: `nch` is not a known JFET model"},
        {"M1 d g s b nch", "ok"},
        {"M1 d g s b", "netlist line 12: `M1` needs drain, gate, source, bulk and a model"},
        {"M1 d g s", "netlist line 12: `M1` needs 4 nodes"},
        {"M1 d g s b jmod", "netlist line 12: `jmod` is not a known MOSFET model"},
        {"M1 d g s b nch l=0", "netlist line 12: `M1`: `l` must be positive"},
        {"M1 d g s b nch W=-1u", "netlist line 12: `M1`: `w` must be positive"},
        {"M1 d g s b nch x=1", "netlist line 12: unknown MOSFET parameter `x`"},
        {"M1 d g s b nch x=y", "netlist line 12: `y` is not a number"},
        {"M1 d g s b nch w", "netlist line 12: expected `name=value`, found `w`"},
        {"U1 p g k tri", "ok"},
        {"U1 p g s k pen", "ok"},
        {"U1 p g k x tri", "netlist line 12: `U1`: a triode takes plate, grid, cathode and a model"},
        {"U1 p g k pen", "netlist line 12: `U1`: a pentode takes plate, grid, screen, cathode and a model"},
        {"U1 p g k Dz", "netlist line 12: `Dz` is not a known tube model"},
        {"U1", "netlist line 12: `U1` is not a known tube model"},
        {"X1", "netlist line 12: `X1` needs a subcircuit name"},
        {"X1 a b amp gain=2", "netlist line 12: subcircuit parameters are not supported"},
        {"X1 a b nothere", "netlist line 12: unknown subcircuit `nothere`"},
        {"rLOAD in out 2k", "netlist line 12: `rLOAD` is defined twice"},
    };
    for (const ElementLineCase& c : cases) {
        // Rows share one assertion, so the trace is what tells which input failed.
        SCOPED_TRACE(c.line);
        // The frame holds lines 1 to 3 and the models lines 4 to 11, so the element stands on line 12.
        EXPECT_EQ(framed_outcome(std::string(models) + c.line), c.result);
    }
}

TEST(ElementLine, PassiveWarningsAndDroppedElements) {
    // The three lines stand at 4, 5 and 6 of the framed text. Surplus words on a passive element
    // only warn, while on a diode they are an error (`2 3` in the table above).
    const Netlist n = framed("R1 a a 1k\nR2 in out 1k 5%\nC1 in 0 1u extra words");
    EXPECT_EQ(n.warnings, (std::vector<std::string>{"line 4: `R1` has both ends on the same node, dropped",
                                                    "line 5: `R2`: `5%` ignored",
                                                    "line 6: `C1`: `extra words` ignored"}));
    EXPECT_EQ(n.elements.size(), 4u);  // Vin, Rload, R2, C1
    // Indices 0 to 2 are ground, `in` and `out`, so the first node the body introduces gets 3.
    EXPECT_EQ(node_name(n, 3), "a");   // the node of a dropped resistor exists all the same
    EXPECT_EQ(std::get<Resistor>(element_named(n, "R2").kind).resistance, 1000);
    EXPECT_EQ(std::get<Capacitor>(element_named(n, "C1").kind).capacitance, 1e-6);
}

TEST(ElementLine, NodesKeepTheirFirstSpellingAndGroundAliases) {
    // `In` finds the frame's `in` at index 1 and leaves its spelling alone; `Mid` is new, gets
    // index 3 and lends its spelling to `mid` and `MID`. `GND` and `0` both give index 0.
    const Netlist n = framed("R1 In Mid 1k\nR2 mid GND 1k\nR3 MID 0 1k");
    EXPECT_EQ(n.nodes, (std::vector<std::string>{"0", "in", "out", "Mid"}));
    EXPECT_EQ(element_named(n, "R2").nodes, (std::vector<std::size_t>{3, 0}));
    EXPECT_EQ(element_named(n, "R3").nodes, (std::vector<std::size_t>{3, 0}));
    EXPECT_EQ(element_named(n, "R1").nodes, (std::vector<std::size_t>{1, 3}));
}

TEST(ElementLine, DiodeAreaScalingAndInnerAnode) {
    // Area multiplies currents and capacitance and divides resistance: with area 2, RS 10 becomes
    // 5 and IS 1n becomes 2n, while the emission coefficient N stays 2. The area may be a bare
    // number or `AREA = 4`, spaces included.
    const Netlist n = framed(".model dmod D IS=1n RS=10 CJO=2p IBV=1m N=2\n.model d0 D\nD1 in k dmod 2\nD2 in k d0\nD3 in k dmod AREA = 4");
    const Element& d1 = element_named(n, "D1");
    const auto& m1 = std::get<Diode>(d1.kind).model;
    EXPECT_EQ(m1.rs, 5);
    EXPECT_EQ(m1.is, 2e-9);
    EXPECT_EQ(m1.cjo, 4e-12);
    EXPECT_EQ(m1.ibv, 2e-3);
    EXPECT_EQ(m1.n, 2);
    // A diode with series resistance gets a third node, the inner anode behind RS, named after the
    // element.
    ASSERT_EQ(d1.nodes.size(), 3u);
    EXPECT_EQ(node_name(n, d1.nodes[2]), "D1#a");
    const Element& d2 = element_named(n, "D2");
    // The expected list is built from the diode's own first two nodes, so this checks two things:
    // there are three entries, and without RS the third is the anode itself rather than a new
    // node.
    EXPECT_EQ(d2.nodes, (std::vector<std::size_t>{d2.nodes[0], d2.nodes[1], d2.nodes[0]}));
    EXPECT_EQ(std::get<Diode>(element_named(n, "D3").kind).model.rs, 2.5);
}

TEST(ElementLine, BjtScalingInnerNodesAndSubstrate) {
    // `sub` is a substrate node and 2 the area. The model is split over two source strings but is
    // one netlist line.
    const Netlist n = framed(
        ".model qmod NPN IS=1f ISE=2f ISC=3f ITF=1m CJE=1p CJC=2p IKF=10m IKR=20m RB=100 RBM=50 RE=2 RC=4 BF=200 "
        "IRB=1m\n"
        "Q1 c b e sub qmod 2\n.model qz PNP\nQ2 c b e qz");
    const Element& q1 = element_named(n, "Q1");
    const auto& m = std::get<Bjt>(q1.kind).model;
    EXPECT_EQ(m.is, 2e-15);
    EXPECT_EQ(m.ise, 4e-15);
    EXPECT_EQ(m.isc, 6e-15);
    EXPECT_EQ(m.itf, 2e-3);
    EXPECT_EQ(m.cje, 2e-12);
    EXPECT_EQ(m.cjc, 4e-12);
    // The knee currents are kept as reciprocals, so area enters inverted: IKF 10m times 2 is 20m,
    // stored as 50. EXPECT_DOUBLE_EQ leaves a few units in the last place for the division.
    EXPECT_DOUBLE_EQ(m.inv_ikf, 1 / 20e-3);
    EXPECT_DOUBLE_EQ(m.inv_ikr, 1 / 40e-3);
    EXPECT_EQ(m.rb, 50);
    EXPECT_EQ(m.rbm, 25);
    EXPECT_EQ(m.re, 1);
    EXPECT_EQ(m.rc, 2);
    // BF and IRB are expected as written in the model, whatever the area.
    EXPECT_EQ(m.bf, 200);
    EXPECT_EQ(m.irb, 1e-3);
    std::vector<std::string> names;
    for (std::size_t node : q1.nodes) names.push_back(node_name(n, node));
    // The order is fixed: outer collector, base, emitter, then the inner three in the same order.
    // The substrate is accepted in the line but joins neither this list nor the netlist's nodes,
    // as the next loop checks.
    EXPECT_EQ(names, (std::vector<std::string>{"c", "b", "e", "Q1#c", "Q1#b", "Q1#e"}));
    for (const std::string& node : n.nodes) EXPECT_NE(node, "sub");
    const Element& q2 = element_named(n, "Q2");
    EXPECT_EQ(std::get<Bjt>(q2.kind).model.polarity, Polarity::pnp);
    // Without RC, RB and RE the inner entries repeat the outer nodes, so the list has the same
    // layout with or without resistances.
    EXPECT_EQ(q2.nodes[3], q2.nodes[0]);
    EXPECT_EQ(q2.nodes[4], q2.nodes[1]);
    EXPECT_EQ(q2.nodes[5], q2.nodes[2]);
}

TEST(ElementLine, MosfetWidthOverLengthAndOtherDevices) {
    const Netlist n = framed(
        ".model nch NMOS KP=2m VTO=1\n.model j PJF\n.model t CLTRIODE\n.model p PENTODE\n"
        "M1 d g s b nch w=20u l=10u\nM2 d g s s nch\nJ1 d g s j\nU1 p g k t\nU2 p g s2 k p\n"
        "E1 e1 0 in 0 -3\nG1 g1 0 in 0 1m\nF1 f1 0 Vin 0.5");
    // The stored factor is KP / 2 · W / L: 2m / 2 · 20u / 10u = 2e-3. M2 gives neither width nor
    // length and keeps a ratio of 1, hence 1e-3.
    EXPECT_EQ(std::get<Mosfet>(element_named(n, "M1").kind).model.kp_half, 2e-3);
    EXPECT_EQ(std::get<Mosfet>(element_named(n, "M2").kind).model.kp_half, 1e-3);
    EXPECT_EQ(element_named(n, "M1").nodes.size(), 4u);
    EXPECT_TRUE(std::get<Jfet>(element_named(n, "J1").kind).model.p_channel);
    EXPECT_EQ(std::get<Triode>(element_named(n, "U1").kind).model.law, TriodeLaw::three_halves);
    EXPECT_EQ(element_named(n, "U2").nodes.size(), 4u);
    EXPECT_EQ(std::get<Vcvs>(element_named(n, "E1").kind).gain, -3);
    EXPECT_EQ(std::get<Vccs>(element_named(n, "G1").kind).gain, 1e-3);
    const auto& f = std::get<Cccs>(element_named(n, "F1").kind);
    EXPECT_EQ(f.gain, 0.5);
    // The controlling source is held as an index into the elements, and `Vin` from the frame is
    // element 0.
    EXPECT_EQ(f.source, std::optional<std::size_t>(0));
}

TEST(ElementLine, SensedSourceMayStandAfterTheSensingElement) {
    // The elements are Vin 0, Rload 1, F1 2 and Vsense 3. The source does not exist yet when F1's
    // line is reached in order, so its name can be resolved only once later elements are known.
    const Netlist n = framed("F1 a 0 Vsense 2\nVsense a b 0\nR1 b 0 1k");
    EXPECT_EQ(std::get<Cccs>(element_named(n, "F1").kind).source, std::optional<std::size_t>(3));
}

const char* const amp_definition = ".subckt AMP In Out\nR1 in mid 1k\nR2 mid out 1k\nR3 mid gnd 10k\n.ends\n";

TEST(Subcircuit, ExpansionNamesAndNodes) {
    const Netlist n = framed(std::string(amp_definition) + "X1 a b amp\nX2 c d AMP");
    const Element& r1 = element_named(n, "X1.R1");
    const Element& r2 = element_named(n, "X1.R2");
    EXPECT_EQ(node_name(n, r1.nodes[0]), "a");
    EXPECT_EQ(node_name(n, r1.nodes[1]), "X1.mid");
    EXPECT_EQ(node_name(n, r2.nodes[0]), "X1.mid");
    EXPECT_EQ(node_name(n, r2.nodes[1]), "b");
    EXPECT_EQ(element_named(n, "X1.R3").nodes[1], 0u);
    EXPECT_EQ(node_name(n, element_named(n, "X2.R1").nodes[1]), "X2.mid");
    // A call leaves no element of its own; just the contents of the definition appear, under the
    // call's name.
    for (const Element& e : n.elements) EXPECT_FALSE(e.name == "X1" || e.name == "X2");
    EXPECT_EQ(framed_outcome(std::string(amp_definition) + "X1 a b amp\nX1 c d amp"),
              "netlist line 5: `X1.R1` is defined twice");
}

TEST(Subcircuit, NestedPrefixesInnerNodesAndSensing) {
    // `stage` calls `half` before `half` is defined. Ports pass through both levels: `q` of `half`
    // is bound to `m` of `stage`, so the inner resistor ends on `X1.m` and no node `X1.X2.q` is
    // expected.
    const Netlist n = framed(
        ".model dm D RS=1\n"
        ".subckt stage a b\nX2 a m half\nD2 m b dm\nF1 b 0 Vs 1\nVs m q 0\nR9 q 0 1k\n.ends\n"
        ".subckt half p q\nR1 p q 1k\n.ends\n"
        "X1 in out stage");
    EXPECT_EQ(node_name(n, element_named(n, "X1.X2.R1").nodes[1]), "X1.m");
    EXPECT_EQ(node_name(n, element_named(n, "X1.D2").nodes[2]), "X1.D2#a");
    const auto& f = std::get<Cccs>(element_named(n, "X1.F1").kind);
    ASSERT_TRUE(f.source);
    // `Vs` is looked up within the same instance, although it is written after F1 and without a
    // prefix.
    EXPECT_EQ(n.elements[*f.source].name, "X1.Vs");
}

TEST(Subcircuit, LaterDefinitionReplacesEarlierOneAndModelsInsideAreGlobal) {
    // `s` and `S` are one name, and the call stands before both definitions, so it must see the
    // final one. D9 at top level uses a model declared inside the subcircuit body.
    const Netlist n = framed(
        "X1 in out s\n.subckt s a b\nR1 a b 1k\n.ends\n.subckt S a b\nR2 a b 2k\n.model inner D\n.ends\n"
        "D9 in out inner");
    EXPECT_EQ(std::get<Resistor>(element_named(n, "X1.R2").kind).resistance, 2000);
    for (const Element& e : n.elements) EXPECT_NE(e.name, "X1.R1");
    EXPECT_TRUE(std::holds_alternative<Diode>(element_named(n, "D9").kind));
}

TEST(Subcircuit, DefinitionRules) {
    const std::vector<ElementLineCase> cases = {
        {".subckt s a\nR1 a 0 1k\n.ends\n.subckt S a\nR2 a 0 2k\n.ends\nX1 in s", "ok"},
        {"X1 in s\n.subckt s a\n.model dd D\nD1 a 0 dd\n.ends", "ok"},
        {".subckt s a b c\nR1 a b 1k\n.ends\nX1 in b", "netlist line 7: unknown subcircuit `b`"},
        {".subckt B a b c\nR1 a b 1k\n.ends\nX1 in b", "netlist line 7: subcircuit `b` has 3 ports, 1 given"},
        {".subckt s a\n.subckt t b\n.ends\n.ends", "netlist line 5: nested .subckt definitions are not supported"},
        {".subckt", "netlist line 4: .subckt needs a name"},
        {".subckt s a PARAMS: g=1\n.ends", "netlist line 4: subcircuit parameters are not supported"},
        {".subckt s a g=1\n.ends", "netlist line 4: subcircuit parameters are not supported"},
        {".ends", "netlist line 4: .ends without .subckt"},
        {".subckt Amp a\nR1 a 0 1k", "netlist line 4: subcircuit `amp` is never closed by .ends"},
        {".subckt s a\n.TRAN 1m\n.ends", "netlist line 5: `.tran` is not supported inside a subcircuit"},
        {".subckt s a\nR1 a 0 1k\n.ends extra words\nX1 in s", "ok"},
    };
    for (const ElementLineCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(framed_outcome(c.line), c.result);
    }
}

// A chain of `depth` definitions, each calling the next; the last holds one resistor.
std::string chain(std::size_t depth) {
    std::string text;
    // Each definition takes three lines and its call is the middle one. For depth 1 the text
    // defines s0, which calls s1 through X0, and s1 with the resistor; the final X starts the
    // chain, making depth + 1 nested calls.
    for (std::size_t i = 0; i < depth; ++i) text += fmt::format(".subckt s{} a b\nX{} a b s{}\n.ends\n", i, i, i + 1);
    text += fmt::format(".subckt s{} a b\nR1 a b 1k\n.ends\n", depth);
    return text + "X a b s0";
}

TEST(Subcircuit, RecursionIsRefusedAtTheInnerCallsLine) {
    EXPECT_EQ(framed_outcome(".subckt loop a\nR1 a 0 1k\nXinner a loop\n.ends\nX1 in loop"),
              "netlist line 6: subcircuits nested too deeply (recursive definition?)");
    // Sixteen nested calls (depths 0 to 15) expand; a seventeenth is refused.
    const Netlist n = framed(chain(15));
    EXPECT_EQ(n.elements.back().name, "X.X0.X1.X2.X3.X4.X5.X6.X7.X8.X9.X10.X11.X12.X13.X14.R1");
    EXPECT_EQ(framed_outcome(chain(16)), "netlist line 50: subcircuits nested too deeply (recursive definition?)");
}

TEST(Subcircuit, ExpansionSizeIsBounded) {
    // Ten calls on each of six levels would make a million resistors from a dozen lines.
    std::string text;
    for (int level = 0; level < 6; ++level) {
        text += fmt::format(".subckt t{} a b\n", level);
        for (int k = 0; k < 10; ++k) text += fmt::format("X{} a b t{}\n", k, level + 1);
        text += ".ends\n";
    }
    text += ".subckt t6 a b\nR1 a b 1k\n.ends\nXtop in out t0";
    const std::string result = framed_outcome(text);
    // Just the end of the message is compared, which leaves open the line at which the bound is
    // reached.
    EXPECT_TRUE(result.ends_with("subcircuit calls expand to more than 10000 lines")) << result;
    // Calls into empty definitions count as well: they produce nothing but still take time.
    std::string empty;
    // Eight levels of ten calls would make a hundred million calls without a single element, so a
    // bound on elements alone would not stop this.
    for (int level = 0; level < 8; ++level) {
        empty += fmt::format(".subckt e{} a\n", level);
        for (int k = 0; k < 10; ++k) empty += fmt::format("X{} a e{}\n", k, level + 1);
        empty += ".ends\n";
    }
    empty += ".subckt e8 a\n.ends\nXtop in e0";
    EXPECT_TRUE(framed_outcome(empty).ends_with("subcircuit calls expand to more than 10000 lines"));
    // A netlist below the bound expands whole.
    std::string fits;
    for (int level = 0; level < 3; ++level) {
        fits += fmt::format(".subckt f{} a b\n", level);
        for (int k = 0; k < 10; ++k) fits += fmt::format("X{} a b f{}\n", k, level + 1);
        fits += ".ends\n";
    }
    fits += ".subckt f3 a b\nR1 a b 1k\n.ends\nXtop in out f0";
    // Three levels give 10 · 10 · 10 = 1000 resistors, plus Vin and Rload. With the 1 + 10 + 100 +
    // 1000 calls that is 2111 expanded lines, well under 10000.
    EXPECT_EQ(framed(fits).elements.size(), 2u + 1000u);
    // Long instance names repeated down the levels count by their size.
    const std::string name(4000, 'x');
    std::string wide;
    // Fifteen levels plus `Xtop` are sixteen nested calls, the deepest allowed, so the depth limit
    // does not answer first. Prefixes grow by about 4000 bytes a level to some 60000; around 280
    // names of that length fill 16777216 bytes, long before 10000 lines are reached.
    for (int level = 0; level < 15; ++level) {
        wide += fmt::format(".subckt w{} a b\nX{} a b w{}\nX{}b a b w{}\n.ends\n", level, name, level + 1, name, level + 1);
    }
    wide += ".subckt w15 a b\nR1 a b 1k\n.ends\nXtop in out w0";
    EXPECT_TRUE(framed_outcome(wide).ends_with("subcircuit calls expand to more than 16777216 bytes of names"));
}

TEST(OutputNode, LookupIgnoresCaseAndKnowsGround) {
    NetlistBuilder builder;
    const ExpansionContext top;
    // Resolving a node creates it when it is new; the output lookup below only searches and fails
    // on an unknown name.
    const std::size_t out = resolve_node(builder, top, "Out");
    EXPECT_EQ(*resolve_output_node(builder, "OUT", 3), out);
    EXPECT_EQ(*resolve_output_node(builder, "0", 3), 0u);
    EXPECT_EQ(*resolve_output_node(builder, "GND", std::nullopt), 0u);
    // The last argument is the line to blame, if there is one. With a line the error is a netlist
    // error at that line; without one it becomes an unsupported circuit error that tells the user
    // how to name an output.
    EXPECT_EQ(resolve_output_node(builder, "Nope", 3).error().display(), "netlist line 3: output node `Nope` does not exist");
    EXPECT_EQ(resolve_output_node(builder, "out2", std::nullopt).error().display(),
              "unsupported circuit: no output: name the output node with `.output <node>` (looked for `out2`)");
}

}  // namespace
}  // namespace ondrel::spice
