/*
 * Checks the conversion from schematic XML to netlist text, then its source, naming, number and
 * placement helpers on their own. Many tests list parts and nets through Sketch, which writes the
 * XML; expect_netlist converts it, compares the whole text and feeds the result to the netlist
 * reader. Tests about wire joints, far coordinates and most refusals write their XML by hand and
 * call convert, so they state the geometry themselves. The order of parts matters: elements come
 * out in that order, and a part without a part number has its index in its model name.
 */
#include "ondrel-spice-schematic/convert.hpp"
#include "ondrel-spice-schematic/schematic.hpp"
#include "ondrel-spice/netlist.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace ondrel::spice {
namespace {

// Builds schematic XML by hand: parts at x = 1000 per part, each terminal tied to its net by a
// zero-length wire with a wire label (net "0" by a Ground symbol, net "" left unwired). The
// parts come first, so a part's index is its place in the list.
class Sketch {
public:
    // attributes: XML attribute text of the Component, such as Name="R1" Resistance="4.7k".
    Sketch& part(const std::string& kind, const std::string& attributes, const std::vector<std::string>& nets,
                 int rotation = 0) {
        // The first part stands at x = 0, the second at 1000 and so on. The wide step keeps
        // terminals of neighbouring parts from meeting by chance, as a resistor's ends lie just 20
        // from its centre.
        const int x = 1000 * static_cast<int>(count_++);
        parts_ += "<Element Type=\"Circuit.Symbol, Circuit\" Position=\"" + std::to_string(x) +
                  ",0\" Rotation=\"" + std::to_string(rotation) + "\" Flip=\"false\"><Component _Type=\"Circuit." +
                  kind + ", Circuit\" " + attributes + "/></Element>\n";
        // The probe repeats kind, position and rotation of the part just written, so the
        // converter's own functions tell where its terminals lie. The ties therefore follow any
        // change of the terminal geometry; fixed coordinates are checked by the hand-written XML
        // and by SchematicPlacement.
        SchematicSymbol probe;
        probe.kind = kind;
        probe.position = {x, 0};
        probe.rotation = rotation;
        // A transistor without a Type is refused (see Failures), so the probe needs one. The
        // search covers the whole attribute text: "PNP" anywhere in it, even in a name, selects
        // PNP, and everything else counts as NPN.
        if (kind == "BipolarJunctionTransistor") {
            probe.attributes = {{"Type", attributes.find("PNP") != std::string::npos ? "PNP" : "NPN"}};
        }
        const auto terminals = component_terminals(probe);
        // A fatal ASSERT needs a function returning void, so this one reports and goes on; the
        // loop tests terminals again before using it. The loop stops at the shorter list: missing
        // nets leave terminals open and surplus nets are dropped, which lets Switches hand the
        // same four nets to both switch kinds.
        EXPECT_TRUE(terminals) << kind;
        for (std::size_t i = 0; i < nets.size() && terminals && i < terminals->size(); ++i) {
            if (nets[i].empty()) continue;
            const GridPoint p = place(probe, (*terminals)[i].offset);
            const std::string at = std::to_string(p.x) + "," + std::to_string(p.y);
            // The wire starts and ends on the terminal. It has to be there because a label that
            // lies on no wire is ignored, and without it the net name would be lost.
            ties_ += "<Element Type=\"Circuit.Wire, Circuit\" A=\"" + at + "\" B=\"" + at + "\"/>\n";
            const std::string tie = nets[i] == "0" ? "<Component _Type=\"Circuit.Ground, Circuit\"/>"
                                                   : "<Component _Type=\"Circuit.NamedWire, Circuit\" WireName=\"" +
                                                         nets[i] + "\"/>";
            ties_ += "<Element Type=\"Circuit.Symbol, Circuit\" Position=\"" + at + "\" Rotation=\"0\">" + tie +
                     "</Element>\n";
        }
        return *this;
    }
    std::string xml() const { return "<Schematic>\n" + parts_ + ties_ + "</Schematic>\n"; }
    // Parts, then ties: the lines of the hand-made file.
    std::size_t parts() const { return count_; }

private:
    std::string parts_;
    std::string ties_;
    std::size_t count_ = 0;
};

// The "parse: " in front tells a reading error from a conversion error, so the plain messages
// expected in Failures must come from to_netlist.
Result<std::string> convert(const std::string& xml) {
    auto schematic = Schematic::parse(xml);
    if (!schematic) return error("parse: " + schematic.error());
    return schematic->to_netlist("schematic");
}

// The default title is the name that convert passes on, used when the schematic has no label. The
// quoted name in the credit line stays "schematic" even when a label gives another title.
std::string header(const std::string& title = "schematic") {
    return title + "\n* Converted from the LiveSPICE schematic\n"
                   "* \"schematic\" (LiveSPICE schematic format, MIT licence, by Dillon Sharlet).\n";
}

// Converts, compares with the exact text and checks that the netlist reader takes it.
void expect_netlist(const Sketch& sketch, const std::string& expected) {
    auto text = convert(sketch.xml());
    // Stops here on failure, because the next lines dereference the text. The streamed messages
    // are evaluated only when a check fails, so error() is not called on a good result.
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, expected);
    auto netlist = Netlist::parse(*text);
    EXPECT_TRUE(netlist) << netlist.error().display() << "\n" << *text;
}

// Q1 and Q2 share one card because their part numbers agree once trimmed and in lower case. Their
// values differ, and the card carries those of the later part: IS 2e-14 and BF 200 from Q2, not
// 1e-14 and 100 from Q1. The two equal diodes also give one card, and the cards are sorted by
// name, so d_1n4148 precedes q_2n3904 although the transistors come first.
TEST(SchematicToNetlist, FuzzWithSharedTransistorAndDiodeCards) {
    Sketch s;
    s.part("Input", "Name=\"In\"", {"in", "0"})
        .part("Capacitor", "Name=\"C1\" Capacitance=\"2.2 uF\"", {"in", "b1"})
        .part("Resistor", "Name=\"R1\" Resistance=\"33k\"", {"vcc", "c1"})
        .part("BipolarJunctionTransistor", "Name=\"Q1\" Type=\"NPN\" IS=\"1e-14\" BF=\"100\" BR=\"1\" PartNumber=\"2N3904\"",
              {"c1", "b1", "0"})
        .part("BipolarJunctionTransistor", "Name=\"Q2\" Type=\"NPN\" IS=\"2e-14\" BF=\"200\" BR=\"1\" PartNumber=\" 2N3904 \"",
              {"c2", "c1", "e2"})
        .part("Potentiometer", "Name=\"Fuzz\" Resistance=\"1k\" Wipe=\"0.8\" Sweep=\"Linear\"", {"e2", "0", "0"})
        .part("Resistor", "Name=\"R2\" Resistance=\"470 \xCE\xA9\"", {"vcc", "c2"})
        .part("Potentiometer", "Name=\"Volume\" Resistance=\"500k\" Sweep=\"Logarithmic\"", {"c2", "0", "out"})
        .part("Rail", "Name=\"V+\" Voltage=\"9 V\"", {"vcc"})
        .part("Speaker", "Name=\"Out\" Impedance=\"\xE2\x88\x9E\"", {"out", "0"})
        .part("Diode", "Name=\"D1\" IS=\"2.52 nA\" n=\"1.752\" PartNumber=\"1N4148\"", {"out", "0"})
        .part("Diode", "Name=\"D2\" IS=\"2.52 nA\" n=\"1.752\" PartNumber=\"1N4148\"", {"0", "out"});
    // The third terminal of a potentiometer is written in the middle: Volume with the nets c2, 0,
    // out becomes "c2 out 0". Without a Wipe its position is 0.5, written 5e-1. The name "V+"
    // becomes "V_" and needs no further letter. A speaker of infinite impedance leaves no resistor
    // line and shows up just in .output.
    expect_netlist(s, header() +
                          "VIn in 0 DC 0\n"
                          "C1 in b1 0.0000022\n"
                          "R1 vcc c1 33000\n"
                          "Q1 c1 b1 0 q_2n3904\n"
                          "Q2 c2 c1 e2 q_2n3904\n"
                          "PFuzz e2 0 0 1000 taper=lin pos=8e-1\n"
                          "R2 vcc c2 470\n"
                          "PVolume c2 out 0 500000 taper=log pos=5e-1\n"
                          "V_ vcc 0 DC 9\n"
                          "D1 out 0 d_1n4148\n"
                          "D2 0 out d_1n4148\n"
                          ".model d_1n4148 D(IS=0.00000000252 N=1.752)\n"
                          ".model q_2n3904 NPN(IS=0.00000000000002 BF=200 BR=1)\n"
                          ".input VIn\n"
                          ".output out\n");
}

// For a potentiometer, a reversed sweep swaps the two ends, exchanges log and antilog and keeps
// the position. Bass with t5, t3, t3 would read "t5 t3 t3" and becomes "t3 t3 t5" with antilog and
// 2.5e-1; P1 with t4, 0, t4 becomes "0 t4 t4" with log.
TEST(SchematicToNetlist, ToneStackWithEverySweep) {
    Sketch s;
    s.part("Input", "Name=\"In\"", {"in", "0"})
        .part("Resistor", "Name=\"Slope\" Resistance=\"100k\"", {"in", "t1"})
        .part("Capacitor", "Name=\"C1\" Capacitance=\"250 pF\"", {"in", "t2"})
        .part("Capacitor", "Name=\"C2\" Capacitance=\"20 nF\"", {"t1", "t3"})
        .part("Capacitor", "Name=\"C3\" Capacitance=\"20nF\"", {"t1", "t4"})
        .part("Potentiometer", "Name=\"Treble\" Resistance=\"250k\" Wipe=\"0.5\" Sweep=\"Logarithmic\"", {"t2", "t5", "out"})
        .part("Potentiometer", "Name=\"Bass\" Resistance=\"1M\" Wipe=\"0.25\" Sweep=\"ReverseLogarithmic\"", {"t5", "t3", "t3"})
        .part("Potentiometer", "Name=\"Mid\" Resistance=\"25 k\xCE\xA9\" Wipe=\"1\" Sweep=\"Antilogarithmic\"", {"t3", "0", "t4"})
        .part("VariableResistor", "Name=\"Gain\" Resistance=\"10k\" Wipe=\"0\" Sweep=\"ReverseLinear\"", {"t4", "0"})
        .part("Potentiometer", "Name=\"P1\" Resistance=\"10k\" Sweep=\"ReverseAntilogarithmic\"", {"t4", "0", "t4"})
        .part("Speaker", "Name=\"Out\" Impedance=\"100 k\xCE\xA9\"", {"out", "0"})
        .part("Label", "Text=\"Tone stack\"", {})
        .part("Label", "Text=\"Second label\"", {});
    // The first of the two labels gives the title and the second has no effect. The two-terminal
    // Gain is written as a potentiometer too, with its second net repeated for the missing third
    // one. "20 nF" and "20nF" must give the same number.
    expect_netlist(s, header("Tone stack") +
                          "VIn in 0 DC 0\n"
                          "RSlope in t1 100000\n"
                          "C1 in t2 0.00000000025\n"
                          "C2 t1 t3 0.00000002\n"
                          "C3 t1 t4 0.00000002\n"
                          "PTreble t2 out t5 250000 taper=log pos=5e-1\n"
                          "PBass t3 t3 t5 1000000 taper=antilog pos=2.5e-1\n"
                          "PMid t3 t4 0 25000 taper=antilog pos=1e0\n"
                          "PGain t4 0 0 10000 taper=lin pos=0e0\n"
                          "PP1 0 t4 t4 10000 taper=log pos=5e-1\n"
                          "ROut out 0 100000\n"
                          ".input VIn\n"
                          ".output out\n");
}

// U1 has both supply terminals on nets and gets the subcircuit with clamps. U2 has one supply left
// open, so its instance line names three nets and its subcircuit has no clamps. U2 also lacks a
// part number; as the seventh part, counted from 0, it is named opamp_6_norails.
TEST(SchematicToNetlist, OpAmpStageWithClampsAndWithoutRails) {
    Sketch s;
    s.part("Input", "Name=\"In\"", {"in", "0"})
        .part("Resistor", "Name=\"R1\" Resistance=\"10k\"", {"in", "minus"})
        .part("Resistor", "Name=\"R2\" Resistance=\"100k\"", {"minus", "out1"})
        .part("OpAmp", "Name=\"U1\" PartNumber=\"TL072\" Rin=\"1M\" Rout=\"100\" Aol=\"200k\" GBP=\"3 MHz\"",
              {"bias", "minus", "out1", "vcc", "0"})
        .part("Rail", "Name=\"Vcc\" Voltage=\"9V\"", {"vcc"})
        .part("Rail", "Name=\"Vb\" Voltage=\"4.5\"", {"bias"})
        .part("OpAmp", "Name=\"U2\" Rin=\"1M\" Rout=\"100\" Aol=\"100k\" GBP=\"1MHz\"", {"out1", "out2", "out2", "", "0"})
        .part("IdealOpAmp", "Name=\"A1\"", {"out2", "out", "out"})
        .part("Speaker", "Name=\"Spk\" Impedance=\"8 \xCE\xA9\"", {"out", "0"});
    // The gain is made across Rstage of 1e3 ohms, so Ggain is Aol / 1e3: 200k gives 200. Cstage
    // follows from Aol / (2 pi * 1e3 * GBP): 200e3 / (2 pi * 1e3 * 3e6) is about 1.06e-5. Gout is
    // 1 / Rout, here 1 / 100 = 0.01. Vhigh puts the node top 2 V below vcc, 7 V on a 9 V rail, and
    // Dhigh conducts once the stage rises above it; Vlow and Dlow do the same above vee.
    expect_netlist(s, header() +
                          "VIn in 0 DC 0\n"
                          "R1 in minus 10000\n"
                          "R2 minus out1 100000\n"
                          "XU1 bias minus out1 vcc 0 opamp_tl072\n"
                          "Vcc vcc 0 DC 9\n"
                          "Vb bias 0 DC 4.5\n"
                          "XU2 out1 out2 out2 opamp_6_norails\n"
                          "EA1 out 0 out2 out 1e6\n"
                          "RSpk out 0 8\n"
                          ".subckt opamp_6_norails inp inn out\n"
                          "Rin inp inn 1000000\n"
                          "Ggain 0 stage inp inn 100\n"
                          "Rstage stage 0 1e3\n"
                          "Cstage stage 0 0.000015915494309189537\n"
                          "Gout 0 out stage out 0.01\n"
                          ".ends\n"
                          ".subckt opamp_tl072 inp inn out vcc vee\n"
                          "Rin inp inn 1000000\n"
                          "Ggain 0 stage inp inn 200\n"
                          "Rstage stage 0 1e3\n"
                          "Cstage stage 0 0.00001061032953945969\n"
                          "Vhigh vcc top DC 2\n"
                          "Dhigh stage top opamp_clamp\n"
                          "Vlow bottom vee DC 2\n"
                          "Dlow bottom stage opamp_clamp\n"
                          "Gout 0 out stage out 0.01\n"
                          ".ends\n"
                          ".model opamp_clamp D(IS=8e-16 N=1)\n"
                          ".input VIn\n"
                          ".output out\n");
}

// The Input refers to the hum net instead of ground, so the sine source lies in series with it and
// VIn reads "in hum". The speaker likewise ends on a net other than ground, and .output therefore
// names both of its nets.
TEST(SchematicToNetlist, TransformersAndSineSource) {
    Sketch s;
    s.part("VoltageSource", "Name=\"Hum\" Voltage=\"0.5 + 2*Sin[2*Pi*440*t] V\"", {"hum", "0"})
        .part("Input", "Name=\"In\"", {"in", "hum"})
        .part("Transformer", "Name=\"T1\" Turns=\"10:1\"", {"in", "0", "sec", "0"})
        .part("CenterTapTransformer", "Name=\"OT 2\" Turns=\" 1 : 2 \"", {"sec", "0", "a", "0", "c"})
        .part("Resistor", "Name=\"R1\" Resistance=\"1k\"", {"a", "out"})
        .part("Resistor", "Name=\"R2\" Resistance=\"1k\"", {"c", "out"})
        .part("Speaker", "Name=\"Spk\" Impedance=\"8\"", {"out", "ref"})
        .part("Resistor", "Name=\"R3\" Resistance=\"1\"", {"ref", "0"});
    // Turns of 10:1 give a voltage gain of 1 / 10 = 0.1. The 0 V source VT1 senses the secondary
    // current: with 1 A flowing out at sec it reads -1 A by the SPICE sign rule, and FT1 with gain
    // -0.1 draws 0.1 A from the primary. For the centre tap, 1:2 is split into two halves of gain
    // 2 / 2 = 1. The second half has its nodes the other way round, so c moves opposite to a.
    expect_netlist(s, header() +
                          "VHum hum 0 SIN(0.5 2 440)\n"
                          "VIn in hum DC 0\n"
                          "VT1 sec T1_s DC 0\n"
                          "ET1 T1_s 0 in 0 0.1\n"
                          "FT1 in 0 VT1 -0.1\n"
                          "VOT_2a a OT_2_a DC 0\n"
                          "EOT_2a OT_2_a 0 sec 0 1\n"
                          "FOT_2a sec 0 VOT_2a -1\n"
                          "VOT_2c OT_2_c c DC 0\n"
                          "EOT_2c 0 OT_2_c sec 0 1\n"
                          "FOT_2c sec 0 VOT_2c -1\n"
                          "R1 a out 1000\n"
                          "R2 c out 1000\n"
                          "RSpk out ref 8\n"
                          "R3 ref 0 1\n"
                          ".input VIn\n"
                          ".output out ref\n");
}

// V1 has no attribute but its name, so its whole card consists of default values. V2 and V3 use
// two different triode models, which give DZTRIODE and CLTRIODE cards. V3 has a part number, and
// its card name also carries the ending _cl.
TEST(SchematicToNetlist, PentodeWithDefaultsAndTriodes) {
    const std::string reference =
        "G=\"0.002242\" Gamma=\"1.26\" C=\"3.4\" Gg=\"0.0006177\" Xi=\"1.314\" Cg=\"9.901\" Ig0=\"8.025e-08\" Mu=\"100\"";
    Sketch s;
    s.part("Input", "Name=\"In\"", {"in", "0"})
        .part("Pentode", "Name=\"V1\"", {"plate", "in", "screen", "0"})
        .part("Rail", "Name=\"B+\" Voltage=\"250 V\"", {"bplus"})
        .part("Resistor", "Name=\"R1\" Resistance=\"100k\"", {"bplus", "plate"})
        .part("Resistor", "Name=\"R2\" Resistance=\"1k\"", {"bplus", "screen"})
        .part("Triode", "Name=\"V2\" Model=\"DempwolfZolzer\" SimulateCapacitances=\"true\" " + reference,
              {"bplus", "plate", "k2"})
        .part("Triode", "Name=\"V3\" Model=\"ChildLangmuir\" Mu=\"100\" K=\"1.73e-6\" SimulateCapacitances=\"True\" "
              "Cgp=\"2.4p\" Cgk=\"2.3 pF\" Cpk=\"0.9p\" PartNumber=\"12AX7\"",
              {"bplus", "k2", "out"})
        .part("Resistor", "Name=\"Rk\" Resistance=\"1.5k\"", {"k2", "0"})
        .part("Speaker", "Name=\"Spk\" Impedance=\"\xE2\x88\x9E\"", {"out", "0"});
    // Names without a part number use the index counted from 0: V1 is part 1 and V2 is part 5. The
    // cards are sorted as text, not as numbers, which puts u_12ax7_cl between u_1 and u_5. V3 gets
    // one capacitor line for each pair of its terminals; V2, which gives no capacitances, gets
    // none.
    expect_netlist(s, header() +
                          "VIn in 0 DC 0\n"
                          "UV1 plate in screen 0 u_1\n"
                          "VB_ bplus 0 DC 250\n"
                          "R1 bplus plate 100000\n"
                          "R2 bplus screen 1000\n"
                          "UV2 bplus plate k2 u_5\n"
                          "UV3 bplus k2 out u_12ax7_cl\n"
                          "CUV3_gp bplus k2 0.0000000000024\n"
                          "CUV3_gk k2 out 0.0000000000023\n"
                          "CUV3_pk bplus out 0.0000000000009\n"
                          "Rk k2 0 1500\n"
                          ".model u_1 PENTODE(MU=10.7 EX=1.31 KG1=1672 KG2=4500 KP=41.16 KVB=12.7 RGK=20000 VG=13 KN=3)\n"
                          ".model u_12ax7_cl CLTRIODE(MU=100 K=0.00000173)\n"
                          ".model u_5 DZTRIODE(G=0.002242 MU=103.2 GAMMA=1.26 C=3.4 GG=0.0006177 XI=1.314 CG=9.901 "
                          "IG0=0.00000008025)\n"
                          ".input VIn\n"
                          ".output out\n");
}

// A small wired schematic (no labels) in plain XML.
const char* const wired = R"(<Schematic>
  <Element Type="Circuit.Wire" A="0,-20" B="50,-20" />
  <Element Type="Circuit.Wire" A="0,20" B="50,20" />
  <Element Type="Circuit.Wire" A="25,-20" B="25,-60" />
  <Element Type="Circuit.Wire" A="100,0" B="200,100" />
  <Element Type="Circuit.Wire" A="100,100" B="200,0" />
  <Element Type="Circuit.Symbol" Position="0,0" Rotation="0"><Component _Type="Circuit.Resistor" Name="R1" Resistance="4.7k" /></Element>
  <Element Type="Circuit.Symbol" Position="50,0" Rotation="2"><Component _Type="Circuit.Resistor" Name="R2" Resistance="1k" /></Element>
  <Element Type="Circuit.Symbol" Position="25,-80" Rotation="0"><Component _Type="Circuit.Resistor" Name="r3" Resistance="1" /></Element>
  <Element Type="Circuit.Symbol" Position="100,-20" Rotation="0"><Component _Type="Circuit.Resistor" Name="1" Resistance="1" /></Element>
  <Element Type="Circuit.Symbol" Position="150,30" Rotation="0"><Component _Type="Circuit.Resistor" Name="Gain pot" Resistance="1" /></Element>
  <Element Type="Circuit.Symbol" Position="500,0" Rotation="0"><Component _Type="Circuit.Input" Name="In" /></Element>
  <Element Type="Circuit.Symbol" Position="600,0" Rotation="0"><Component _Type="Circuit.Speaker" Name="Out" Impedance="8" /></Element>
</Schematic>
)";

// Unlabelled wire nets are numbered n1, n2 and so on, and unwired terminals open1, open2 and so on
// in a count of their own. An unturned resistor at (0,0) has its first end at (0,-20) and its
// second at (0,20), so R1 reads "n1 n2". R2 is turned by two quarters and reads "n2 n1". The
// second end of r3 is at (25,-60), on the wire that meets the first one at (25,-20), and so
// belongs to n1.
TEST(SchematicToNetlist, UnnamedNetsAndOpenTerminals) {
    auto text = convert(wired);
    ASSERT_TRUE(text) << text.error();
    // R1 and R2 (turned half way) join the two wires; r3 hangs on the T junction; "1" ends on
    // the X crossing at (100,0) and its other end is open; "Gain pot" ends on the crossing point, which the first
    // wire under it decides.
    EXPECT_EQ(*text, header() +
                         "R1 n1 n2 4700\n"
                         "R2 n2 n1 1000\n"
                         "r3 open1 n1 1\n"
                         "R1 open2 n3 1\n"
                         "RGain_pot open3 n3 1\n"
                         "VIn open4 open5 DC 0\n"
                         "ROut open6 open7 8\n"
                         ".input VIn\n"
                         ".output open6 open7\n");
}

// The wire's ends are 2^32 - 2 apart on each axis, more than a 32-bit difference can hold, and R2
// misses the line by a single grid step. The Input sits on the largest coordinate, where adding a
// terminal offset could leave the 32-bit range; for it the test asks only that the conversion
// succeeds.
TEST(SchematicToNetlist, FarCoordinatesStayExact) {
    // A diagonal wire across the whole grid: one resistor ends on it, one just beside it.
    const std::string xml = R"(<Schematic>
  <Element Type="Circuit.Wire" A="-2147483648,-2147483648" B="2147483646,2147483646" />
  <Element Type="Circuit.Symbol" Position="0,20" Rotation="0"><Component _Type="Circuit.Resistor" Name="R1" Resistance="1" /></Element>
  <Element Type="Circuit.Symbol" Position="0,21" Rotation="0"><Component _Type="Circuit.Resistor" Name="R2" Resistance="1" /></Element>
  <Element Type="Circuit.Symbol" Position="2147483647,2147483647" Rotation="1"><Component _Type="Circuit.Input" Name="In" /></Element>
  <Element Type="Circuit.Symbol" Position="9,9" Rotation="0"><Component _Type="Circuit.Speaker" Name="Out" Impedance="8" /></Element>
</Schematic>)";
    auto text = convert(xml);
    ASSERT_TRUE(text) << text.error();
    // The wire is y = x: R1's end at (0,0) lies on it, R2's at (0,1) does not.
    EXPECT_NE(text->find("R1 n1 open1 1\n"), std::string::npos) << *text;
    EXPECT_NE(text->find("R2 open2 open3 1\n"), std::string::npos) << *text;
}

TEST(SchematicToNetlist, Switches) {
    // Takes the position as attribute text with its leading space, so that an empty string leaves
    // the attribute out altogether, while Position="" is present and refused.
    const auto with_switch = [](const std::string& kind, const std::string& position) {
        Sketch s;
        s.part("Input", "Name=\"In\"", {"in", "0"})
            .part(kind, "Name=\"S1\"" + position, {"in", "a", "b", "c"})
            .part("Speaker", "Name=\"Out\" Impedance=\"\xE2\x88\x9E\"", {"out", "0"});
        return convert(s.xml());
    };
    // Position counts throws from 0 but the resistor names count from 1. Position 1 selects the
    // second throw, b, so a gets RS1_open1 with 1e12 ohms and no _open2 may appear.
    auto spdt = with_switch("SPDT", " Position=\"1\"");
    ASSERT_TRUE(spdt) << spdt.error();
    // The chosen throw shares the common's net, which takes the name of the first label met.
    EXPECT_NE(spdt->find("RS1_open1 in a 1e12\n"), std::string::npos) << *spdt;
    EXPECT_EQ(spdt->find("_open2"), std::string::npos) << *spdt;
    // Throws 1 and 3 stay open around the chosen middle one. The plus sign in "+1" is accepted,
    // whereas a negative number is a bad Position and not a missing throw.
    auto sp3t = with_switch("SP3T", " Position=\"+1\"");
    ASSERT_TRUE(sp3t) << sp3t.error();
    EXPECT_NE(sp3t->find("RS1_open1 in a 1e12\nRS1_open3 in c 1e12\n"), std::string::npos) << *sp3t;
    EXPECT_EQ(with_switch("SPDT", " Position=\"2\"").error(), "switch `S1` has no throw 2");
    EXPECT_EQ(with_switch("SPDT", " Position=\"-1\"").error(), "switch `S1`: bad Position");
    EXPECT_EQ(with_switch("SPDT", " Position=\"one\"").error(), "switch `S1`: bad Position");
    EXPECT_EQ(with_switch("SPDT", " Position=\"\"").error(), "switch `S1`: bad Position");
    EXPECT_TRUE(with_switch("SPDT", ""));
}

// The speaker's infinite impedance leaves no element line, which shows that .output keeps ground
// when it is the first net: "0 x_y". The space in the label "x y" is sanitized in the element line
// and in .output alike.
TEST(SchematicToNetlist, NamingRules) {
    // Ground wins over a label and the Input; an Input on a labelled net keeps the label.
    Sketch s;
    s.part("Input", "Name=\"In\"", {"lab", "0"})
        .part("Resistor", "Name=\"R1\" Resistance=\"1\"", {"lab", "x y"})
        .part("Speaker", "Name=\"Out\" Impedance=\"\xE2\x88\x9E\"", {"0", "x y"});
    auto text = convert(s.xml());
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, header() + "VIn lab 0 DC 0\nR1 lab x_y 1\n.input VIn\n.output 0 x_y\n");

    // A title keeps to its one line: a line break in a label cannot add netlist lines.
    s.part("Label", "Text=\"Fuzz&#10;R9 in 0 1&#13;\"", {});
    text = convert(s.xml());
    ASSERT_TRUE(text) << text.error();
    // Character references are used because XML turns a raw line break in an attribute into a
    // space, while a reference reaches the converter as a real one. Each of the two becomes a
    // space, which explains the space before the line end.
    EXPECT_TRUE(text->starts_with("Fuzz R9 in 0 1 \n* Converted")) << *text;
}

TEST(SchematicToNetlist, Failures) {
    const std::string input = "<Element Type=\"Circuit.Symbol\" Position=\"0,0\" Rotation=\"0\"><Component "
                              "_Type=\"Circuit.Input\" Name=\"In\"/></Element>";
    const std::string speaker = "<Element Type=\"Circuit.Symbol\" Position=\"0,0\" Rotation=\"0\"><Component "
                                "_Type=\"Circuit.Speaker\" Name=\"Out\" Impedance=\"8\"/></Element>";
    // The component under test comes last, after a valid Input and Speaker, so that its own error
    // is the one seen and not the count of inputs and speakers. Everything sits at (0,0), with no
    // wire unless extra brings one.
    const auto with = [&](const std::string& component, const std::string& extra = "") {
        return convert("<Schematic>" + input + speaker + extra +
                       "<Element Type=\"Circuit.Symbol\" Position=\"0,0\" Rotation=\"0\"><Component " + component +
                       "/></Element></Schematic>");
    };
    struct Case {
        std::string component, expected;
    };
    // Type names are matched with their case, so "npn" and "n" are refused. Wipe is not trimmed,
    // and the blank in " 0.25" is enough to fail. A turns ratio needs two parts, and neither zero
    // nor a negative number passes.
    const std::vector<Case> cases = {
        {"_Type=\"Circuit.Switch\" Name=\"S9\"", "component `Switch` (`S9`) is not supported by the converter yet"},
        {"_Type=\"Circuit.BipolarJunctionTransistor\" Name=\"Q1\" Type=\"npn\"", "unknown BJT type `npn`"},
        {"_Type=\"Circuit.BipolarJunctionTransistor\" Name=\"Q1\"", "BipolarJunctionTransistor `Q1` has no Type"},
        {"_Type=\"Circuit.JunctionFieldEffectTransistor\" Name=\"J1\" Type=\"n\"", "unknown JFET type `n`"},
        {"_Type=\"Circuit.Triode\" Name=\"V1\" Model=\"Koren\"", "`V1`: triode model `Koren` is not supported"},
        {"_Type=\"Circuit.Potentiometer\" Name=\"P\" Resistance=\"1k\" Wipe=\" 0.25\"", "bad Wipe"},
        {"_Type=\"Circuit.Potentiometer\" Name=\"P\" Resistance=\"1k\" Sweep=\"Audio\"", "`P`: sweep `Audio` is not supported"},
        {"_Type=\"Circuit.Transformer\" Name=\"T\" Turns=\"10\"", "`T`: bad turns ratio"},
        {"_Type=\"Circuit.Transformer\" Name=\"T\" Turns=\"0:1\"", "`T`: bad turns ratio"},
        {"_Type=\"Circuit.Transformer\" Name=\"T\" Turns=\"1:-2\"", "`T`: bad turns ratio"},
        {"_Type=\"Circuit.Resistor\" Name=\"R1\"", "Resistor `R1` has no Resistance"},
        {"_Type=\"Circuit.NamedWire\"", "ok"},
        {"_Type=\"Circuit.VoltageSource\" Name=\"V\" Voltage=\"1*Sin[6.28] V\"",
         "VoltageSource `V`: cannot read Voltage `1*Sin[6.28] V` (only constant sources and `1*Sin[6.28*t] V` convert)"},
        {"_Type=\"Circuit.VoltageSource\" Name=\"V\" Voltage=\"1*Sin[6.28*t*t]\"",
         "VoltageSource `V`: cannot read Voltage `1*Sin[6.28*t*t]` (only constant sources and `1*Sin[6.28*t] V` convert)"},
    };
    for (const Case& c : cases) {
        auto text = with(c.component);
        // "ok" stands for a conversion that succeeded, so one table can hold accepted and refused
        // components.
        EXPECT_EQ(text ? std::string("ok") : text.error(), c.expected) << c.component;
    }
    EXPECT_EQ(convert("<Schematic>" + speaker + "</Schematic>").error(),
              "expected one Input and one Speaker, found 0 and 1");
    EXPECT_EQ(convert("<Schematic>" + input + speaker + speaker + "</Schematic>").error(),
              "expected one Input and one Speaker, found 1 and 2");
    // A label on a wire needs its WireName; off every wire it is ignored.
    EXPECT_TRUE(with("_Type=\"Circuit.NamedWire\""));
    // The extra wire runs from (0,0) to (0,5) and so passes under the label, which now needs a
    // name for the net. The quotes in the message are empty because the component has no Name
    // either.
    EXPECT_EQ(with("_Type=\"Circuit.NamedWire\"", "<Element Type=\"Circuit.Wire\" A=\"0,0\" B=\"0,5\"/>").error(),
              "NamedWire `` has no WireName");
}

TEST(SchematicToNetlist, SourceTexts) {
    struct Case {
        std::string voltage, expected;
    };
    // The factor in front of t is an angular frequency and is divided by 2 pi: 6.28 gives 0.99949
    // and a bare t gives 0.15915. Written as 2*Pi*440 it must come out as exactly 440. A missing
    // amplitude counts as 1 and a missing offset as 0, and the final " V" is optional.
    const std::vector<Case> cases = {
        {"1*Sin[6.28*t] V", "SIN(0 1 0.9994930426171028)"},
        {"0.5 + 2*Sin[2*Pi*440*t]", "SIN(0.5 2 440)"},
        {"Sin[t]", "SIN(0 1 0.15915494309189535)"},
        {"9 V", "DC 9"},
        {"-5", "DC -5"},
    };
    for (const Case& c : cases) {
        SchematicSymbol s;
        s.kind = "VoltageSource";
        s.attributes = {{"Voltage", c.voltage}};
        auto text = source_text(s);
        ASSERT_TRUE(text) << c.voltage << ": " << text.error();
        EXPECT_EQ(*text, c.expected) << c.voltage;
    }
}

// An element name keeps its own first letter in either case, so "r1" stays as it is, while "1"
// becomes "R1". An empty name leaves the bare letter.
TEST(SchematicNames, ElementModelAndNumberTexts) {
    EXPECT_EQ(element_name('R', "R1"), "R1");
    EXPECT_EQ(element_name('R', "r1"), "r1");
    EXPECT_EQ(element_name('R', "1"), "R1");
    EXPECT_EQ(element_name('R', "Gain pot"), "RGain_pot");
    EXPECT_EQ(element_name('R', ""), "R");
    EXPECT_EQ(element_name('D', "LED 1"), "DLED_1");
    // Two underscores, not three: the two-byte character counts as one, and the hyphen gives the
    // other.
    EXPECT_EQ(sanitize("k\xCE\xA9-1"), "k__1");
    SchematicSymbol s;
    s.attributes = {{"PartNumber", "2N3904 (TO-92)"}};
    // Underscores are not merged: the space and the opening bracket give two in a row, and the
    // closing bracket leaves one at the end.
    EXPECT_EQ(model_name("q", s, 0), "q_2n3904__to_92_");
    s.attributes = {{"PartNumber", "  "}};
    // A part number of blanks counts as none, so the index 3 is used.
    EXPECT_EQ(model_name("d", s, 3), "d_3");
    EXPECT_EQ(write_number(4700), "4700");
    EXPECT_EQ(write_number(1e-9), "0.000000001");
    // Large and small values are written out in full, as write_number has no exponent form;
    // positions use write_exponent_number instead, where even zero has an exponent.
    EXPECT_EQ(write_number(1e12), "1000000000000");
    EXPECT_EQ(write_number(-0.5), "-0.5");
    EXPECT_EQ(write_number(INFINITY), "inf");
    EXPECT_EQ(write_number(NAN), "NaN");
    EXPECT_EQ(write_exponent_number(0.5), "5e-1");
    EXPECT_EQ(write_exponent_number(1), "1e0");
    EXPECT_EQ(write_exponent_number(0.25), "2.5e-1");
    EXPECT_EQ(write_exponent_number(0), "0e0");
}

// Grid y runs against the symbol's y: the offset (0,20) on a symbol at (100,100) lands at
// (100,80), not (100,120). One quarter turn then moves that end to (80,100). The two ends a and c
// stay on opposite sides of the position.
TEST(SchematicPlacement, RotationAndFlip) {
    SchematicSymbol r;
    r.kind = "Resistor";
    r.position = {100, 100};
    const GridPoint a{0, 20}, c{0, -20};
    EXPECT_EQ(place(r, a), (GridPoint{100, 80}));
    EXPECT_EQ(place(r, c), (GridPoint{100, 120}));
    r.rotation = 1;
    EXPECT_EQ(place(r, a), (GridPoint{80, 100}));
    EXPECT_EQ(place(r, c), (GridPoint{120, 100}));
    // Turns repeat after four, so 5 acts as 1.
    r.rotation = 5;
    EXPECT_EQ(place(r, a), (GridPoint{80, 100}));
    // A negative count has to wrap as well: -1 and 3 are the same turn. In C++ -1 % 4 is -1, so a
    // plain remainder would not map one to the other.
    for (int turns : {-1, 3}) {
        r.rotation = turns;
        EXPECT_EQ(place(r, a), (GridPoint{120, 100}));
    }
    r.rotation = 0;
    r.flip = true;
    // Without rotation a flip mirrors the symbol in y, which puts the end a where c was before: at
    // (100,120).
    EXPECT_EQ(place(r, a), (GridPoint{100, 120}));
}

}  // namespace
}  // namespace ondrel::spice
