/*
 * Checks the schematic reader and the quantity reader through their public results alone. Small
 * builders wrap an XML fragment in the surrounding elements, Schematic::parse turns the text into
 * elements or an error string, and the tests compare fields or the exact error wording. The
 * quantity tests skip XML and build a symbol by hand, so a failure there points at parse_quantity
 * rather than the parser. Since messages are matched letter for letter, rewording one in the
 * library means changing the tables here too.
 */
#include "ondrel-spice-schematic/schematic.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ondrel::spice {
namespace {

std::string in_schematic(const std::string& body) { return "<Schematic Name=\"t\">" + body + "</Schematic>"; }

// The default attributes form a valid placement, so a case that passes just a component can fail
// only because of that component. Passing element_attributes replaces the whole default, which is
// how cases leave out Rotation.
std::string symbol(const std::string& component, const std::string& element_attributes = "Position=\"0,0\" Rotation=\"0\"") {
    return "<Element Type=\"Circuit.Symbol, Circuit\" " + element_attributes + ">" + component + "</Element>";
}

// Success becomes the text "ok", so accepted and refused inputs can share one table.
std::string error_of(const std::string& text) {
    auto s = Schematic::parse(text);
    return s ? std::string("ok") : s.error();
}

TEST(SchematicParse, ReadsWiresAndSymbolsInOrder) {
    const std::string text = in_schematic(
        "<!-- a comment --> text <Other/>"
        "<Element Type=\"Circuit.Wire, Circuit\" A=\" 10 , -20 \" B=\"0,0\"/>" +
        symbol("<Component _Type=\"Circuit.Resistor, Circuit, Version=1.0.0.0\" Name=\"R1\" Resistance=\" 4.7k \"/>"
               "<Component _Type=\"Circuit.Capacitor\"/>",
               "Position=\"5,-5\" Rotation=\"-1\" Flip=\"true\""));
    // The second pass puts a UTF-8 byte order mark in front, which must change nothing in the
    // result.
    for (const std::string& t : {text, "\xEF\xBB\xBF" + text}) {
        auto s = Schematic::parse(t);
        ASSERT_TRUE(s) << s.error();
        ASSERT_EQ(s->elements.size(), 2u);
        // std::get throws if the variant holds the other type, so these two calls also check that
        // document order is kept.
        const auto& wire = std::get<SchematicWire>(s->elements[0]);
        EXPECT_EQ(wire.a, (GridPoint{10, -20}));
        const auto& r = std::get<SchematicSymbol>(s->elements[1]);
        EXPECT_EQ(r.kind, "Resistor");
        EXPECT_EQ(r.type_name, "Circuit.Resistor, Circuit, Version=1.0.0.0");
        // Two attributes remain of the three written, because _Type goes to type_name and kind
        // instead. The second Component in the same Element leaves no trace.
        ASSERT_EQ(r.attributes.size(), 2u);
        EXPECT_EQ(r.attributes[0].first, "Name");
        EXPECT_EQ(r.attributes[1].second, " 4.7k ");
        EXPECT_EQ(r.position, (GridPoint{5, -5}));
        EXPECT_EQ(r.rotation, -1);
        EXPECT_TRUE(r.flip);
        ASSERT_EQ(s->attributes.size(), 1u);
    }
}

TEST(SchematicParse, Failures) {
    const std::string resistor = "<Component _Type=\"Circuit.Resistor\" Name=\"R1\"/>";
    struct Case {
        std::string text, expected;
    };
    // A missing attribute is reported like an empty one, hence the empty backticks. Rotation must
    // be a whole number that fits a signed 32-bit int: -2147483648 passes and 2147483648 is one
    // too many. A leading plus is accepted, but a leading space is not, although coordinates do
    // allow spaces.
    const std::vector<Case> cases = {
        {"<Circuit/>", "not a schematic: root element is `Circuit`"},
        {in_schematic("<Element Type=\"Circuit.Label\"/>"), "unknown schematic element `Circuit.Label`"},
        {in_schematic("<Element/>"), "unknown schematic element ``"},
        {in_schematic("<Element Type=\"Circuit.Wire\" A=\"0,0\"/>"), "bad coordinate ``"},
        {in_schematic("<Element Type=\"Circuit.Wire\" A=\"0;0\" B=\"0,0\"/>"), "bad coordinate `0;0`"},
        {in_schematic("<Element Type=\"Circuit.Wire\" A=\"1,2,3\" B=\"0,0\"/>"), "bad coordinate `1,2,3`"},
        {in_schematic("<Element Type=\"Circuit.Symbol\" Position=\"0,0\" Rotation=\"0\"/>"), "symbol without a component"},
        {in_schematic(symbol("<Component Name=\"Inner\"><Schematic/></Component>")),
         "component `Inner` contains a nested schematic, which is not supported"},
        {in_schematic(symbol(resistor, "Position=\"0\" Rotation=\"0\"")), "bad coordinate `0`"},
        {in_schematic(symbol(resistor, "Position=\"0,0\" Rotation=\"1.5\"")), "symbol without a rotation"},
        {in_schematic(symbol(resistor, "Position=\"0,0\" Rotation=\" 1\"")), "symbol without a rotation"},
        {in_schematic(symbol(resistor, "Position=\"0,0\"")), "symbol without a rotation"},
        {in_schematic(symbol(resistor, "Position=\"0,0\" Rotation=\"2147483648\"")), "symbol without a rotation"},
        {in_schematic(symbol(resistor, "Position=\"0,0\" Rotation=\"+1\"")), "ok"},
        {in_schematic(symbol(resistor, "Position=\"0,0\" Rotation=\"-2147483648\"")), "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.expected) << c.text;
    // Syntax faults carry the XML reader's own description and place.
    EXPECT_NE(error_of("<Schematic>").find("at byte"), std::string::npos);
    EXPECT_NE(error_of("").find("at byte"), std::string::npos);
}

TEST(SchematicParse, RefusesDocumentTypesAndNeverExpandsEntities) {
    EXPECT_EQ(error_of("<!DOCTYPE Schematic><Schematic/>"), "document type declarations are not allowed");
    EXPECT_EQ(error_of("<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY big \"xxxxxxxx\">]><Schematic/>"),
              "document type declarations are not allowed");
    // Without a declaration an unknown entity is left as it stands, never looked up.
    auto s = Schematic::parse(in_schematic(symbol("<Component _Type=\"Circuit.Label\" Text=\"&big; &amp;\"/>")));
    ASSERT_TRUE(s) << s.error();
    // The predefined entity &amp; is still decoded, even next to an unknown one that stays as
    // written.
    EXPECT_EQ(std::get<SchematicSymbol>(s->elements[0]).find_attribute("Text"), "&big; &");
}

TEST(SchematicParse, FlipAndKindRules) {
    // The lambda returns a value, so it uses EXPECT_TRUE: a fatal ASSERT returns without one and
    // would not compile here.
    const auto first_symbol = [](const std::string& component, const std::string& attributes) {
        auto s = Schematic::parse(in_schematic(symbol(component, attributes)));
        EXPECT_TRUE(s) << s.error();
        return std::get<SchematicSymbol>(s->elements.at(0));
    };
    EXPECT_FALSE(first_symbol("<Component _Type=\"R\"/>", "Position=\"0,0\" Rotation=\"0\" Flip=\"True\"").flip);
    EXPECT_FALSE(first_symbol("<Component _Type=\"R\"/>", "Position=\"0,0\" Rotation=\"0\" Flip=\"1\"").flip);
    EXPECT_EQ(first_symbol("<Component _Type=\"Resistor\"/>", "Position=\"0,0\" Rotation=\"0\"").kind, "Resistor");
    // The name is cut at the comma before the last dot is sought. In the other order
    // "A.B.Diode,x.y" would give "y".
    EXPECT_EQ(first_symbol("<Component _Type=\"A.B.Diode,x.y\"/>", "Position=\"0,0\" Rotation=\"5\"").kind, "Diode");
}

SchematicSymbol with_value(const std::string& value) {
    SchematicSymbol s;
    s.kind = "Capacitor";
    s.attributes = {{"Name", "C3"}, {"Value", value}};
    return s;
}

TEST(ParseQuantity, ReadsUnitsAndPrefixes) {
    struct Case {
        std::string text;
        double value;
    };
    // Ohm and micro each have two Unicode spellings, and both must read alike. The literals split
    // before "F" because a hex escape would otherwise take the F as another digit. Case matters in
    // prefixes: "1 MHz" is 1e6 while "2 mA" is 0.002.
    const std::vector<Case> cases = {
        {"10 k\xCE\xA9", 10000},  {"10kOhm", 10000},         {"10 k\xE2\x84\xA6", 10000}, {"4.7 nF", 4.7e-9},
        {"1 MHz", 1e6},           {"100 mH", 0.1},           {"1 H", 1},                  {"9V", 9},
        {"-5 V", -5},             {"2.2 \xCE\xBC" "F", 2.2e-6}, {"2.2 \xC2\xB5" "F", 2.2e-6}, {"1e3k", 1e6},
        {"\xCE\xA9", 0},          {"4.7k", 4700},            {" 3 ", 3},                  {"22p", 22e-12},
        {"\xE2\x80\x83 1 T", 1e12}, {"2 mA", 0.002},
    };
    for (const Case& c : cases) {
        SchematicSymbol s = with_value(c.text);
        if (c.text == "\xCE\xA9") continue;  // a unit with no number is no value (below)
        auto v = parse_quantity(s, "Value");
        ASSERT_TRUE(v) << c.text << ": " << v.error();
        // This is exact equality on doubles, so a result off by one rounding step fails.
        EXPECT_EQ(*v, c.value) << c.text;
    }
    auto inf = parse_quantity(with_value("\xE2\x88\x9E"), "Value");
    ASSERT_TRUE(inf);
    EXPECT_TRUE(std::isinf(*inf) && *inf > 0);
    EXPECT_EQ(*parse_quantity(with_value("4.7k"), "Value"), 4700.0);  // read as 4.7e3, not 4.7 * 1000
}

TEST(ParseQuantity, Failures) {
    // These cover a prefix used as a decimal point, an exponent without digits, a doubled prefix
    // and negative infinity, although the positive sign alone is accepted above.
    for (const std::string text : {"4k7", "", "abc", "5 E", "-\xE2\x88\x9E", "\xCE\xA9", "1..2", "1e", "3 kk"}) {
        auto v = parse_quantity(with_value(text), "Value");
        ASSERT_FALSE(v) << text;
        EXPECT_EQ(v.error(), "Capacitor `C3`: cannot read Value `" + text + "`");
    }
    SchematicSymbol s;
    s.kind = "Resistor";
    EXPECT_EQ(parse_quantity(s, "Resistance").error(), "Resistor `` has no Resistance");
    // Attribute names are matched with case, so "resistance" does not satisfy a request for
    // "Resistance" and the value counts as absent, not unreadable.
    s.attributes = {{"Name", "R1"}, {"resistance", "1"}};
    EXPECT_EQ(parse_quantity(s, "Resistance").error(), "Resistor `R1` has no Resistance");
}

}  // namespace
}  // namespace ondrel::spice
