/*
 * Pins down the netlist text layer: number parsing, tokenizing, assignment lists, logical-line
 * splitting and the wording of errors. Literal inputs go through the public functions and doubles
 * are compared exactly, so a change of rounding in the last bit fails a test. Error cases compare
 * complete message texts, so rewording a message in the code means changing it here too. The tests
 * share no state and may run in any order.
 */
#include "ondrel-spice/text.hpp"

#include "netlist_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace ondrel::spice {
namespace {

using testing::outcome;

// An empty value means that parse_value must refuse the text, which is different from an expected
// 0.
struct ValueCase {
    const char* text;
    std::optional<double> value;
};

TEST(ParseValue, TextToValueTable) {
    // The scale letter is read before any unit, so 1F is 1e-15 while 10uF is 1e-5. M means milli
    // in either case and mega needs meg. Characters behind the scale letter are ignored, which
    // makes 4k7 equal to 4000 and not 4700.
    const std::vector<ValueCase> cases = {
        {"4k7", 4000},        {"10uF", 1e-5},      {"1F", 1e-15},        {"1M", 1e-3},       {"1MEG", 1e6},
        {"1Meg", 1e6},        {"1me", 1e-3},       {"1mil", 2.54e-5},    {"1mils", 2.54e-5}, {"1milli", 2.54e-5},
        {"2.2n", 2.2e-9},     {"1e3k", 1e6},       {"-.5", -0.5},        {"+5", 5},          {".5m", 5e-4},
        {"1\xC2\xB5", 1e-6},  {"1\xCE\xBC", 1e-6}, {"5V", 5},            {"3A", 3},          {"2H", 2},
        {"100ohm", 100},      {"1e", 1},           {"47p", 47e-12},      {"1T", 1e12},       {"3G", 3e9},
        {"  22k  ", 22e3},    {"1.5e-3", 1.5e-3},  {"2E+2", 200},        {"5e+", 5},         {"0", 0},
        {"7", 7},             {"100nF", 100e-9},   {"3.3meg", 3.3e6},    {"1e-400", 0},
        // refused forms
        {"1\xCE\xA9", std::nullopt},  // 1Ω
        {"1%", std::nullopt},         {"k1", std::nullopt},  {"+", std::nullopt},     {".", std::nullopt},
        {"1e309", std::nullopt},      {"", std::nullopt},    {"   ", std::nullopt},    {"abc", std::nullopt},
        {"1.2.3", std::nullopt},      {"+e5", std::nullopt}, {".e5", std::nullopt},   {"1-2", std::nullopt},
        {"-", std::nullopt},          {"{R1*2}", std::nullopt}, {"1\xCE\x9C", std::nullopt},  // capital Mu
        {"inf", std::nullopt},        {"nan", std::nullopt}, {"0x10", 0},  // x is a unit letter after 0
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<double> got = parse_value(c.text);
        // ASSERT ends the whole test at the first row whose presence differs, so the dereference
        // below never touches an empty result.
        ASSERT_EQ(got.has_value(), c.value.has_value());
        if (c.value) {
            EXPECT_EQ(*got, *c.value);
        }
    }
}

TEST(ParseValue, ScaleIsOneDecimalConversionWithoutExponentAndAProductWithOne) {
    // 2.2n is the double nearest 2.2e-9, which differs from 2.2 * 1e-9.
    EXPECT_EQ(*parse_value("2.2n"), 2.2e-9);
    // Guards the premise of this test: if both expressions gave the same double, the check above
    // could not tell conversion from multiplication.
    EXPECT_NE(2.2 * 1e-9, 2.2e-9);
    // With an exponent of its own the scale is a product in doubles.
    EXPECT_EQ(*parse_value("2.2e0n"), 2.2 * 1e-9);
}

TEST(ParseNumber, ErrorTextsNameTheTokenAsWritten) {
    EXPECT_EQ(parse_number("abc", 7).error().display(), "netlist line 7: `abc` is not a number");
    EXPECT_EQ(parse_number("{R1*2}", 3).error().display(),
              "netlist line 3: parameter expressions such as `{R1*2}` are not supported");
    EXPECT_EQ(*parse_number("4k7", 1), 4000);
}

TEST(Tokenize, SeparatorsAndEquals) {
    using V = std::vector<std::string>;
    EXPECT_EQ(tokenize_line("SIN(0 1 1k)"), (V{"SIN", "0", "1", "1k"}));
    EXPECT_EQ(tokenize_line("IS=1e-14"), (V{"IS", "=", "1e-14"}));
    EXPECT_EQ(tokenize_line("D1\ta,k  dmod"), (V{"D1", "a", "k", "dmod"}));
    // The literals are split because a hex escape takes every hex digit that follows: without the
    // break, the letters a and b would be read as part of the escapes before them.
    EXPECT_EQ(tokenize_line("R1\xC2\xA0" "a\xE2\x80\x83" "b 1k"), (V{"R1", "a", "b", "1k"}));  // NBSP, EM SPACE
    EXPECT_EQ(tokenize_line("x {a} \"q\" \xC3\xA9t\xC3\xA9"), (V{"x", "{a}", "\"q\"", "\xC3\xA9t\xC3\xA9"}));
    // Separators alone give no token, not empty ones.
    EXPECT_EQ(tokenize_line("(),"), V{});
}

TEST(Assignments, TriplesOrTheOffendingToken) {
    const std::vector<std::string> tokens = {"x", "IS", "=", "1n", "Bf", "=", "200"};
    // Start 1 skips the element name and leaves six tokens, which is two triples.
    const auto list = parse_assignments(tokens, 1, 4);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "is");
    EXPECT_EQ((*list)[0].value, "1n");
    EXPECT_EQ((*list)[1].name, "bf");
    // A start equal to the token count is an empty list, not an error.
    EXPECT_TRUE(parse_assignments(tokens, 7, 4)->empty());
    const std::vector<std::string> broken = {"x", "IS", "=", "1n", "Rb"};
    // Rb sits at index 4 of 5, so its triple is incomplete although the one before it was good;
    // the whole list is refused.
    EXPECT_EQ(parse_assignments(broken, 1, 4).error().display(), "netlist line 4: expected `name=value`, found `Rb`");
    const std::vector<std::string> no_equals = {"x", "a", "b", "c"};
    // The token named is the one where the triple begins, here a, and not the b found in place of
    // the equals sign. The text field holds the message without the line prefix that display adds.
    EXPECT_EQ(parse_assignments(no_equals, 1, 2).error().text, "expected `name=value`, found `a`");
}

TEST(LogicalLines, TitleCommentsContinuationAndNumbers) {
    const NetlistText t = read_logical_lines(
        "\xEF\xBB\xBF** R1 a b 1k **  \r\n"
        "R2 a b 2k ; comment\r\n"
        "   * a comment line\n"
        "\n"
        "C1 a\n"
        "* between\n"
        "+ b 1n\n"
        "+2\n"
        "(,)\n"
        "L1 x y 1m\r");
    // Only the leading stars go; those at the end belong to the title.
    EXPECT_EQ(t.title, "R1 a b 1k **");
    ASSERT_EQ(t.lines.size(), 3u);
    EXPECT_EQ(t.lines[0].tokens, (std::vector<std::string>{"R2", "a", "b", "2k"}));
    EXPECT_EQ(t.lines[0].line, 2u);
    // The comment between C1 and its continuation does not break the join. A plus standing alone
    // is dropped as a token, while +2 loses just its first character.
    EXPECT_EQ(t.lines[1].tokens, (std::vector<std::string>{"C1", "a", "b", "1n", "2"}));
    EXPECT_EQ(t.lines[1].line, 5u);
    EXPECT_EQ(t.lines[2].tokens, (std::vector<std::string>{"L1", "x", "y", "1m"}));
    // The line holding only separators yields no entry but is still counted, so L1 keeps number
    // 10. Its final carriage return has no line feed behind it and goes as white space.
    EXPECT_EQ(t.lines[2].line, 10u);
}

TEST(LogicalLines, PlusRightAfterTheTitleStartsALineOfItsOwn) {
    const NetlistText t = read_logical_lines("t\n+R1 a b 1k\n");
    ASSERT_EQ(t.lines.size(), 1u);
    // The title is no logical line, so there is nothing to continue and the plus stays in the
    // token.
    EXPECT_EQ(t.lines[0].tokens[0], "+R1");
    EXPECT_EQ(outcome("t\n+R1 a b 1k\n"),
              "netlist line 2: element type `+` is not supported (R C L V I G E F D Q J M U P A X are)");
    EXPECT_EQ(read_logical_lines("").title, "");
    EXPECT_TRUE(read_logical_lines("").lines.empty());
}

TEST(SpiceError, DisplayTexts) {
    EXPECT_EQ(SpiceError::message("plain").display(), "plain");
    EXPECT_EQ(SpiceError::netlist(12, "bad").display(), "netlist line 12: bad");
    EXPECT_EQ(SpiceError::unsupported("x").display(), "unsupported circuit: x");
    EXPECT_EQ(SpiceError::singular("y").display(), "singular circuit: y");
    EXPECT_EQ(SpiceError::no_dc_operating_point().display(), "no DC operating point found");
    // The rates 1e-6 and 1e21 would be shorter with an exponent; they check that the message keeps
    // to plain decimal.
    const std::vector<std::pair<double, const char*>> rates = {
        {48000, "invalid sample rate 48000"},     {44100.5, "invalid sample rate 44100.5"},
        {-1, "invalid sample rate -1"},           {1e-6, "invalid sample rate 0.000001"},
        {1e21, "invalid sample rate 1000000000000000000000"},
        {NAN, "invalid sample rate NaN"},         {INFINITY, "invalid sample rate inf"},
        {-INFINITY, "invalid sample rate -inf"},  {0, "invalid sample rate 0"},
    };
    for (const auto& [rate, text] : rates) EXPECT_EQ(SpiceError::invalid_sample_rate(rate).display(), text);
}

}  // namespace
}  // namespace ondrel::spice
