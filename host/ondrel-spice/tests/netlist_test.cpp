/*
 * Runs netlist texts through the parser and checks either the exact outcome text or the parsed
 * record. The first part covers directives, continuation lines, subcircuits and controls; the
 * second covers the bounds on bytes, lines, nodes, elements and branches. The bound tests generate
 * texts sized from the max_ constants, so they follow a change of those constants, and they count
 * in what the frame from the helpers already contributes. Many of them append a faulty line whose
 * own error must not appear, which shows where reading stopped.
 */
#include "ondrel-spice/builder.hpp"
#include "ondrel-spice/netlist.hpp"

#include "netlist_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace ondrel::spice {
namespace {

using testing::element_named;
using testing::framed;
using testing::framed_outcome;
using testing::outcome;
using testing::parse_ok;

struct TextCase {
    const char* text;
    const char* result;
};

TEST(NetlistParse, WholeTextToResultTable) {
    const std::vector<TextCase> cases = {
        {"t\nVin in 0\nR1 in out 1k\n", "ok"},
        {"", "unsupported circuit: no input: add a voltage source and name it with `.input <name>` (looked for `Vin`)"},
        {"Vin in 0\nR1 in out 1k\n",
         "unsupported circuit: no input: add a voltage source and name it with `.input <name>` (looked for `Vin`)"},
        {"t\nVIN in 0\nR1 in OUT 1k\n", "ok"},
        {"t\nV1 in 0\nR1 in out 1k\n.input Vsrc\n",
         "unsupported circuit: no input: add a voltage source and name it with `.input <name>` (looked for `Vsrc`)"},
        {"t\nV1 in 0\nR1 in out 1k\n.input v1\n", "ok"},
        {"t\nVin in 0 SIN(0 1 1k)\nR1 in out 1k\n", "netlist line 0: the input `Vin` must be a plain voltage source"},
        {"t\nI1 in 0\nR1 in out 1k\n.INPUT i1\n", "netlist line 4: the input `i1` must be a plain voltage source"},
        {"t\nVin in 0\nR1 in x 1k\n", "unsupported circuit: no output: name the output node with `.output <node>` (looked for `out`)"},
        {"t\nVin in 0\nR1 in x 1k\n.output y\n", "netlist line 4: output node `y` does not exist"},
        {"t\nVin in 0\nR1 in x 1k\n.output x q\n", "netlist line 4: output node `q` does not exist"},
        {"t\nVin in 0\nR1 in x 1k\n.output X\n", "ok"},
        {"t\nVin in 0\nR1 in x 1k\n.output x in\n", "ok"},
        {"t\nVin in 0\nR1 in x 1k\n.output 0\n", "unsupported circuit: the output is measured between a node and itself"},
        {"t\nVin in 0\nR1 in x 1k\n.output x X\n", "unsupported circuit: the output is measured between a node and itself"},
        {"t\nVin in 0\nR1 in x 1k\n.output gnd 0\n", "unsupported circuit: the output is measured between a node and itself"},
        {"t\nVin in 0\nR1 in out 1k\n.output\n", "netlist line 4: .output needs a node"},
        {"t\nVin in 0\nR1 in out 1k\n.input\n", "netlist line 4: .input needs the name of a voltage source"},
        {"t\nVin in 0\nR1 in out 1k\n.END\nthis line is never read\n", "ok"},
        {"t\nVin in 0\n.end\nR1 in out 1k\n",
         "unsupported circuit: no output: name the output node with `.output <node>` (looked for `out`)"},
        {"Vin in out 1k\nVin in 0\nR1 in out 1k\n", "ok"},  // the title is never an element
        {"t\nVin in 0\nR1 in out 1k\nP1 a b c 1k gang=g\nA1 o 0 i 0 min=1m max=2m gang=G\n",
         "unsupported circuit: gang `G` mixes controls of different kinds (`P1` and `A1`)"},
        {"t\nVin in 0\nR1 in out 1k\nV1 a 0 SIN(0 1 1) min=.5 max=2 gang=g\nI1 b 0 SIN(0 1 1) min=.5 max=2 gang=g\n",
         "unsupported circuit: gang `g` mixes controls of different kinds (`V1` and `I1`)"},
        {"t\nVin in 0\nR1 in out 1k\nF1 a 0 Vin 1\nF2 b 0 vsense 1\n",
         "netlist line 5: `vsense` is not a voltage source this element can sense"},
        {"t\nVin in 0\nR1 in out 1k\n()\n", "ok"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole message is compared, so a change of wording in the parser has to be repeated
        // in the table.
        EXPECT_EQ(outcome(c.text), c.result);
    }
}

TEST(NetlistParse, ResultRecord) {
    // Only the leading star and space leave the title; the closing star stays. `.input VSIG` finds
    // Vsig whatever the case, and `.output` may name ref before R2, the first element on that
    // node.
    const Netlist n = parse_ok(
        "* Buffer stage *\n"
        "R1 in out 1k ; series\n"
        "Vsig in 0\n"
        ".input VSIG\n"
        ".output Out Ref\n"
        "R2 out ref 10k\n"
        "R3 ref 0 1k\n");
    EXPECT_EQ(n.title, "Buffer stage *");
    // Ground always holds index 0 here, and the others follow in the order they first appear,
    // spelled in lower case as the elements wrote them.
    EXPECT_EQ(n.nodes, (std::vector<std::string>{"0", "in", "out", "ref"}));
    // The input is an index into the elements, not the nodes: R1 is 0 and Vsig is 1.
    EXPECT_EQ(n.input, 1u);
    EXPECT_EQ(n.output.positive, 2u);
    EXPECT_EQ(n.output.negative, 3u);
    EXPECT_TRUE(n.warnings.empty());
    // Without an `.output` line the node `out` is used. The frame names in first and out second,
    // so out has index 2, and the missing second node means ground, index 0.
    const Netlist single = framed("");
    EXPECT_EQ(single.output.positive, 2u);
    EXPECT_EQ(single.output.negative, 0u);
}

TEST(NetlistParse, LaterDirectivesReplaceEarlierOnes) {
    const Netlist n = parse_ok("t\nVa a 0\nVb b 0\nR1 a x 1k\nR2 b y 1k\n.input Va\n.input Vb\n.output x\n.output y\n");
    // The two results index different lists: input points into the elements, output.positive into
    // the nodes.
    EXPECT_EQ(n.elements[n.input].name, "Vb");
    EXPECT_EQ(n.nodes[n.output.positive], "y");
}

TEST(NetlistParse, IgnoredDirectivesWarnWithTheirLine) {
    const Netlist n = framed(".TRAN 1u 10m\n.param r=1k\n.options reltol=1m");
    EXPECT_EQ(n.warnings, (std::vector<std::string>{"line 4: `.tran` ignored", "line 5: `.param` ignored",
                                                    "line 6: `.options` ignored"}));
}

TEST(NetlistParse, ContinuationKeepsTheFirstLineNumber) {
    EXPECT_EQ(framed_outcome("R1 in\n* comment\n+ out\n+ 0"), "netlist line 4: `R1`: resistance must be positive");
    // The plus sign needs no space after it.
    const Netlist n = framed("R1 in\n+out 2k");
    EXPECT_EQ(std::get<Resistor>(element_named(n, "R1").kind).resistance, 2000);
}

TEST(NetlistParse, SubcircuitWarningsComeAtThePlaceOfEachCall) {
    const Netlist n = framed(".subckt s a\nR1 a a 1k\n.ends\nR9 in in 1k\nX1 in s\nX2 out s");
    EXPECT_EQ(n.warnings, (std::vector<std::string>{"line 7: `R9` has both ends on the same node, dropped",
                                                    "line 5: `R1` has both ends on the same node, dropped",
                                                    "line 5: `R1` has both ends on the same node, dropped"}));
}

TEST(NetlistParse, ControlsArePublishedByNameAndPosition) {
    // The element's first letter is dropped from the control's name, so Pdrive becomes drive and
    // V1 becomes 1. The sine source is a control of the oscillator kind, with min and max given on
    // its line.
    const Netlist n = framed("Pdrive a b 0 100k pos=0.7\nPvol c d 0 10k taper=log\nV1 e 0 SIN(0 1 2) min=1 max=4");
    // The checks below index three entries, so a wrong count has to end the test here.
    ASSERT_EQ(n.controls.size(), 3u);
    EXPECT_EQ(n.controls[0].name, "drive");
    EXPECT_EQ(n.controls[0].value, 0.7);
    EXPECT_EQ(n.controls[1].name, "vol");
    EXPECT_EQ(n.controls[1].taper, Taper::log);
    EXPECT_EQ(n.controls[2].name, "1");
    EXPECT_EQ(n.controls[2].kind, ControlKind::oscillator);
    // This calls parse_netlist directly instead of Netlist::parse, and expects no controls in its
    // result although the text holds a P element.
    EXPECT_TRUE(parse_netlist(testing::with_frame("Pdrive a b 0 100k")).value().controls.empty());
}

}  // namespace
}  // namespace ondrel::spice

namespace ondrel::spice {
namespace {

using testing::framed_outcome;
using testing::outcome;
using testing::with_frame;

// A chain of resistors from in to out through `links - 1` inner nodes: links + 1 nodes in all.
std::string resistor_chain(std::size_t links) {
    std::string body;
    for (std::size_t i = 1; i <= links; ++i) {
        // With links = 3 this gives R1 from in to n1, R2 from n1 to n2 and R3 from n2 to out: four
        // nodes. With one link, both ends are the outer nodes and no inner node is made.
        const std::string from = i == 1 ? "in" : "n" + std::to_string(i - 1);
        const std::string to = i == links ? "out" : "n" + std::to_string(i);
        body += "R" + std::to_string(i) + " " + from + " " + to + " 100\n";
    }
    return body;
}

// `count` resistors side by side between in and out: two nodes, count + 2 elements with the frame's.
std::string parallel_resistors(std::size_t count) {
    std::string body;
    for (std::size_t i = 1; i <= count; ++i) body += "R" + std::to_string(i) + " in out 1Meg\n";
    return body;
}

TEST(NetlistBounds, NodesAndElementsUpToTheirBoundsAndOneBeyond) {
    // The chain has max_nodes nodes including in and out, which the frame shares. Ground is used
    // by the frame as well but does not count, or this text would already be refused.
    EXPECT_EQ(framed_outcome(resistor_chain(max_nodes - 1)), "ok");
    EXPECT_EQ(framed_outcome(resistor_chain(max_nodes)),
              "unsupported circuit: the circuit has " + std::to_string(max_nodes + 1) + " nodes, more than the " +
                  std::to_string(max_nodes) + " it may have");
    // The frame's Vin and Rload take two of the places, so max_elements - 2 resistors fill the
    // bound exactly.
    EXPECT_EQ(framed_outcome(parallel_resistors(max_elements - 2)), "ok");
    EXPECT_EQ(framed_outcome(parallel_resistors(max_elements - 1)),
              "unsupported circuit: the circuit has " + std::to_string(max_elements + 1) + " elements, more than the " +
                  std::to_string(max_elements) + " it may have");
    // Voltage sources and inductors each add a branch current: the frame's Vin is one.
    std::string branches;
    // Starting at 1 gives max_branches - 1 inductors, which together with Vin reach the bound.
    for (std::size_t i = 1; i < max_branches; ++i) branches += "L" + std::to_string(i) + " in out 1m\n";
    EXPECT_EQ(framed_outcome(branches), "ok");
    // The one beyond is a voltage source and not another inductor, which shows that both kinds
    // share one count.
    branches += "Vextra in out DC 1\n";
    EXPECT_EQ(framed_outcome(branches), "unsupported circuit: the circuit has " + std::to_string(max_branches + 1) +
                                            " voltage sources, inductors and delay lines, more than the " +
                                            std::to_string(max_branches) + " it may have");
    // Subcircuit calls count with what they expand to.
    std::string calls = ".subckt pair a b\nR1 a m 1k\nR2 m b 1k\n.ends\n";
    // Each call gets an inner node m of its own, so max_nodes calls plus in and out come to
    // max_nodes + 2. If m were shared, the circuit would have only three nodes and pass.
    for (std::size_t i = 1; i <= max_nodes; ++i) calls += "X" + std::to_string(i) + " in out pair\n";
    // Only the kind of bound is checked here, not the count in the message.
    EXPECT_NE(framed_outcome(calls).find("nodes, more than the"), std::string::npos) << framed_outcome(calls);
}

// A text past its bounds in bytes or lines is refused before any of it is read: a line beyond
// them that would be an error is never reached. Comment lines count, as the line feeds are
// counted before the comments are known.
TEST(NetlistBounds, ATextPastItsBytesOrLinesIsRefusedBeforeItIsRead) {
    const std::string frame = with_frame("");  // its last line ends with a line feed
    // The frame has four line feeds: title, Vin, Rload and the empty body line.
    const std::size_t frame_lines = static_cast<std::size_t>(std::count(frame.begin(), frame.end(), '\n'));
    std::string comments;
    // Fills the text up to exactly max_netlist_lines. These short lines must stay within
    // max_netlist_bytes too, or the byte bound would be the one reported.
    for (std::size_t i = frame_lines; i < max_netlist_lines; ++i) comments += "* a note\n";
    EXPECT_EQ(outcome(frame + comments), "ok");
    // `Rbad in` would be an error of its own if it were read; the message about lines shows that
    // it was not.
    EXPECT_EQ(outcome(frame + comments + "Rbad in"),
              "unsupported circuit: the netlist has " + std::to_string(max_netlist_lines + 1) +
                  " lines, more than the " + std::to_string(max_netlist_lines) + " it may have");
    // A last line without its line feed counts as one.
    EXPECT_EQ(outcome(frame + comments + "\n"), "unsupported circuit: the netlist has " +
                                                     std::to_string(max_netlist_lines + 1) + " lines, more than the " +
                                                     std::to_string(max_netlist_lines) + " it may have");

    std::string padded = frame + "* ";
    // The 1 taken off leaves room for the closing line feed. The frame is 32 bytes and the comment
    // start 2, so max_netlist_bytes - 35 letters are added and the total comes out exact. One long
    // comment keeps the line count at five.
    padded += std::string(max_netlist_bytes - padded.size() - 1, 'x') + "\n";
    // The sums below rest on this size: `Rbad in` with its line feed is 8 bytes, hence
    // max_netlist_bytes + 8 in the message.
    ASSERT_EQ(padded.size(), max_netlist_bytes);
    EXPECT_EQ(outcome(padded), "ok");
    EXPECT_EQ(outcome(padded + "Rbad in\n"), "unsupported circuit: the netlist has " +
                                                 std::to_string(max_netlist_bytes + 8) + " bytes, more than the " +
                                                 std::to_string(max_netlist_bytes) + " it may have");
}

// Within the text bounds, the circuit bounds are counted as the element lines are read: the
// first one passed refuses the netlist with the count it had then, and a later line, even a
// wrong one, is never read.
TEST(NetlistBounds, TheFirstCircuitBoundPassedEndsTheRead) {
    // The chain is twice as long as allowed, yet the count reported is max_nodes + 1: reading ends
    // at the first node too many instead of counting them all.
    EXPECT_EQ(framed_outcome(resistor_chain(2 * max_nodes) + "Rbad in\n"),
              "unsupported circuit: the circuit has " + std::to_string(max_nodes + 1) + " nodes, more than the " +
                  std::to_string(max_nodes) + " it may have");
    EXPECT_EQ(framed_outcome(parallel_resistors(2 * max_elements) + "Rbad in\n"),
              "unsupported circuit: the circuit has " + std::to_string(max_elements + 1) +
                  " elements, more than the " + std::to_string(max_elements) + " it may have");
    std::string branches;
    // With Vin this text holds 2 * max_branches + 1 branches, but the message must stop at
    // max_branches + 1.
    for (std::size_t i = 1; i <= 2 * max_branches; ++i) branches += "L" + std::to_string(i) + " in out 1m\n";
    EXPECT_EQ(framed_outcome(branches + "Rbad in\n"),
              "unsupported circuit: the circuit has " + std::to_string(max_branches + 1) +
                  " voltage sources, inductors and delay lines, more than the " + std::to_string(max_branches) +
                  " it may have");
    // Within every bound the wrong line is read and told.
    EXPECT_EQ(framed_outcome(resistor_chain(10) + "Rbad in\n"), "netlist line 14: `Rbad` needs two nodes and a resistance");
}

// The largest circuit a netlist may hold still builds: the bound is on what is refused, not on
// what a circuit that passes it costs.
TEST(NetlistBounds, TheLargestChainAllowedBuilds) {
    std::string body = resistor_chain(max_nodes - 1);
    // Each inductor ends on a different inner node of the chain. The inner nodes run from n1 to
    // n(max_nodes - 2), so max_branches must stay below max_nodes; beyond that, the inductors
    // would name new nodes and pass the node bound.
    for (std::size_t i = 1; i < max_branches; ++i) body += "L" + std::to_string(i) + " in n" + std::to_string(i) + " 1m\n";
    const auto netlist = testing::framed(body);
    // Parsing alone does not show that the solver can set up a circuit of this size, so it is also
    // created at a 48 kHz rate.
    const auto circuit = Circuit::create(netlist, 48000.0);
    EXPECT_TRUE(circuit.ok()) << circuit.error().display();
}

}  // namespace
}  // namespace ondrel::spice
