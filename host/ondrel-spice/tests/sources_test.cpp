#include "ondrel-spice/sources.hpp"

#include "netlist_helpers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ondrel::spice {
namespace {

using testing::element_named;
using testing::framed;
using testing::framed_outcome;
using testing::node_name;

// One row of the refusal table. The result is either "ok" or the complete error text, so rewording
// a parser message means changing the rows that quote it.
struct SourceLineCase {
    const char* line;
    const char* result;  // the element stands on line 4
};

// Neighbouring rows pin the edges of a rule. Rise, width and fall of 0.25m, 0.5m and 0.25m just
// fill a 1m period and pass, while 0.4m, 0.3m and 0.4m add up to 1.1m and are refused. A period of
// 1e-320 is positive, but its reciprocal overflows a double, so the refusal is about the
// frequency. Some rows also fix which complaint comes first: `foo=bar` on a delay fails on the
// number, and only `foo=1` reaches the unknown name. Others show case folding: `taper=EXP` is
// reported as `exp`, and `a A a` counts as one node.
TEST(SourceLine, LineToResultTable) {
    const std::vector<SourceLineCase> cases = {
        {"V1 a 0", "ok"},
        {"V1 a", "netlist line 4: `V1` needs 2 nodes"},
        {"I1 a", "netlist line 4: `I1` needs 2 nodes"},
        {"V1 a 0 SIN(0 1 1k 1m)", "netlist line 4: `V1`: a SIN source with a delay or a damping is not supported"},
        {"V1 a 0 SIN(0 1 1k 0 2)", "netlist line 4: `V1`: a SIN source with a delay or a damping is not supported"},
        {"V1 a 0 SIN(0 1)", "netlist line 4: `V1`: SIN takes an offset, an amplitude and a frequency"},
        {"V1 a 0 SIN(0 1 1k 0 0 90 5)", "netlist line 4: `V1`: SIN takes an offset, an amplitude and a frequency"},
        {"V1 a 0 SIN(0 1 0)", "netlist line 4: `V1`: the frequency of a source must be positive"},
        {"V1 a 0 SIN(0 1 -5)", "netlist line 4: `V1`: the frequency of a source must be positive"},
        {"V1 a 0 SIN(0 1 x)", "netlist line 4: `x` is not a number"},
        {"V1 a 0 PULSE(0 5 0 1u 1u 0.5m)",
         "netlist line 4: `V1`: PULSE takes a low and a high value, a delay, a rise, a fall and a width time, and a "
         "period"},
        {"V1 a 0 PULSE(0 5 1u 1u 1u 0.5m 1m)", "netlist line 4: `V1`: a PULSE source with a delay is not supported"},
        {"V1 a 0 PULSE(0 5 0 -1u 1u 0.5m 1m)", "netlist line 4: `V1`: the times of a PULSE must not be negative"},
        {"V1 a 0 PULSE(0 5 0 1u 1u 0.5m 0)", "netlist line 4: `V1`: the times of a PULSE must not be negative"},
        {"V1 a 0 PULSE(0 5 0 0.4m 0.4m 0.3m 1m)",
         "netlist line 4: `V1`: the rise, width and fall of a PULSE exceed its period"},
        {"V1 a 0 PULSE(0 5 0 0.25m 0.25m 0.5m 1m)", "ok"},
        {"V1 a 0 PULSE(0 5 0 0 0 1e-320 1e-320)", "netlist line 4: `V1`: the frequency of a source must be positive"},
        {"V1 a 0 SIN(0 1 50) min=100 max=10k",
         "netlist line 4: `V1`: a frequency range is `min=<hertz> max=<hertz>`, positive, min below max, around the "
         "source's own frequency"},
        {"V1 a 0 SIN(0 1 1k) max=10k",
         "netlist line 4: `V1`: a frequency range is `min=<hertz> max=<hertz>`, positive, min below max, around the "
         "source's own frequency"},
        {"V1 a 0 SIN(0 1 1k) min=100",
         "netlist line 4: `V1`: a frequency range is `min=<hertz> max=<hertz>`, positive, min below max, around the "
         "source's own frequency"},
        {"V1 a 0 SIN(0 1 1k) min=2k max=1k",
         "netlist line 4: `V1`: a frequency range is `min=<hertz> max=<hertz>`, positive, min below max, around the "
         "source's own frequency"},
        {"V1 a 0 SIN(0 1 1k) min=0 max=10k",
         "netlist line 4: `V1`: a frequency range is `min=<hertz> max=<hertz>`, positive, min below max, around the "
         "source's own frequency"},
        {"V1 a 0 SIN(0 1 1k) gang=rate", "netlist line 4: only a source with `min` and `max` can be ganged"},
        {"V1 a 0 SIN(0 1 1k) foo=1", "netlist line 4: unknown source parameter `foo`"},
        {"V1 a 0 SIN(0 1 1k) MIN=abc max=2k", "netlist line 4: `abc` is not a number"},
        {"V1 a 0 SIN(0 1 1k) min=1 max", "netlist line 4: expected `name=value`, found `max`"},
        {"P1 a w b", "netlist line 4: `P1` needs high, wiper, low and a resistance"},
        {"P1 a w", "netlist line 4: `P1` needs 3 nodes"},
        {"P1 a w b 0", "netlist line 4: `P1`: resistance must be positive"},
        {"P1 a w b 10k taper=exp", "netlist line 4: unknown taper `exp` (lin, log, antilog)"},
        {"P1 a w b 10k taper=EXP", "netlist line 4: unknown taper `exp` (lin, log, antilog)"},
        {"P1 a w b 10k pos=1.5", "netlist line 4: pos must be between 0 and 1"},
        {"P1 a w b 10k pos=-0.1", "netlist line 4: pos must be between 0 and 1"},
        {"P1 a w b 10k Rot=1", "netlist line 4: unknown potentiometer parameter `rot`"},
        {"P1 a w b 10k pos=half", "netlist line 4: `half` is not a number"},
        {"P2 a a a 10k", "netlist line 4: `P2` has all three terminals on one node"},
        {"P2 a A a 10k taper=log", "netlist line 4: `P2` has all three terminals on one node"},
        {"A1 o 0 i", "netlist line 4: `A1` needs 4 nodes"},
        {"A1 o 0 i 0 delay=5m sweep=lfo", "netlist line 4: only a delay with `min` and `max` can be ganged or swept"},
        {"A1 o 0 i 0 delay=5m gang=g", "netlist line 4: only a delay with `min` and `max` can be ganged or swept"},
        {"A1 o 0 i 0 delay=5m max=10m",
         "netlist line 4: `A1` needs either `delay=<seconds>` or `min=<seconds> max=<seconds>`, positive, min below "
         "max"},
        {"A1 o 0 i 0",
         "netlist line 4: `A1` needs either `delay=<seconds>` or `min=<seconds> max=<seconds>`, positive, min below "
         "max"},
        {"A1 o 0 i 0 delay=0",
         "netlist line 4: `A1` needs either `delay=<seconds>` or `min=<seconds> max=<seconds>`, positive, min below "
         "max"},
        {"A1 o 0 i 0 min=10m max=1m",
         "netlist line 4: `A1` needs either `delay=<seconds>` or `min=<seconds> max=<seconds>`, positive, min below "
         "max"},
        {"A1 o 0 i 0 foo=bar", "netlist line 4: `bar` is not a number"},
        {"A1 o 0 i 0 foo=1", "netlist line 4: unknown delay parameter `foo`"},
        {"A1 o 0 i 0 min=1m max=10m pos=2", "netlist line 4: pos must be between 0 and 1"},
    };
    for (const SourceLineCase& c : cases) {
        // All rows share a single expectation, so the trace is what tells which line failed; the
        // loop goes on to the remaining rows after a failure.
        SCOPED_TRACE(c.line);
        // Two comment lines put the element on line 4; the input and the load follow it.
        EXPECT_EQ(testing::outcome(std::string("t\n*\n*\n") + c.line + "\nVin in 0\nRload out 0 1k\n"), c.result);
    }
}

// Works for voltage and current sources alike. The pointer is dereferenced unchecked, so the name
// must belong to one of those two kinds, not to a potentiometer or a delay. The result is a
// reference, which is why the callers keep their netlist in a local variable.
const Source& source(const Netlist& n, const char* name) { return *source_of(element_named(n, name)); }

// The DC value may be missing, follow `DC` in either case, or stand as a bare number; a missing
// one, even after the keyword, reads as 0.
TEST(SourceLine, DcValuesAndTheIgnoredSourceWarning) {
    const Netlist n = framed("V1 a 0\nV2 b 0 DC\nV3 c 0 dc 5 AC 1\nI1 d 0 2m\nV4 e 0 3 TRAN stuff");
    EXPECT_FALSE(source(n, "V1").wave);
    EXPECT_EQ(source(n, "V1").dc, 0);
    EXPECT_EQ(source(n, "V2").dc, 0);
    EXPECT_EQ(source(n, "V3").dc, 5);
    EXPECT_FALSE(source(n, "V3").wave);
    EXPECT_EQ(source(n, "I1").dc, 2e-3);
    // Both kinds expose the same source fields, so only the variant's alternative shows that an
    // `I` line became a current source.
    EXPECT_TRUE(std::holds_alternative<CurrentSource>(element_named(n, "I1").kind));
    EXPECT_EQ(n.warnings,
              (std::vector<std::string>{"line 6: `V3`: `AC 1` ignored, only DC, SIN and PULSE sources are simulated",
                                        "line 8: `V4`: `TRAN stuff` ignored, only DC, SIN and PULSE sources are simulated"}));
}

TEST(SourceLine, SinAndPulseWaves) {
    const Netlist n = framed(
        "V1 a 0 SIN(0 0.1 440)\nV2 b 0 SIN(0 1 1k 0 0 90)\nV3 c 0 SIN 0 1 1k\nV4 d 0 5 SIN(0 1 1k)\n"
        "V5 e 0 PULSE(0 5 0 1u 1u 0.5m 1m)\nV6 f 0 SIN(0 1 1k) min=100 max=10k\nI1 g 0 dc 1 sin(0.5 2 3)");
    const Source& v1 = source(n, "V1");
    EXPECT_EQ(v1.wave, SourceWave::sin);
    EXPECT_EQ(v1.wave_values, (std::array<double, 5>{0, 0.1, 0, 0, 0}));
    EXPECT_EQ(v1.frequency, 440);
    EXPECT_EQ(v1.dc, 0);
    // A source without a range still carries the middle position, so `ranged` has to be read to
    // know whether the position means anything.
    EXPECT_EQ(v1.position, 0.5);
    EXPECT_FALSE(v1.ranged);
    // The phase is stored as a fraction of a period: 90 degrees / 360 = 0.25, found in both the
    // third and the fourth slot.
    EXPECT_EQ(source(n, "V2").wave_values, (std::array<double, 5>{0, 1, 0.25, 0.25, 0}));
    // The parentheses around the wave's values are optional.
    EXPECT_EQ(source(n, "V3").wave_values, (std::array<double, 5>{0, 1, 0, 0, 0}));
    EXPECT_EQ(source(n, "V3").frequency, 1000);
    EXPECT_EQ(source(n, "V4").dc, 5);
    EXPECT_EQ(source(n, "V4").wave, SourceWave::sin);
    const Source& v5 = source(n, "V5");
    EXPECT_EQ(v5.wave, SourceWave::pulse);
    EXPECT_EQ(v5.wave_values[0], 0);
    EXPECT_EQ(v5.wave_values[1], 5);
    // Pulse times are kept relative to the period, 1u / 1m = 0.001 and 0.5m / 1m = 0.5, and the
    // period itself survives only as the frequency, 1 / 1m = 1000. The quotients are rounded, so
    // these comparisons allow a few units in the last place.
    EXPECT_DOUBLE_EQ(v5.wave_values[2], 0.001);  // rise / period
    EXPECT_DOUBLE_EQ(v5.wave_values[3], 0.5);    // width / period
    EXPECT_DOUBLE_EQ(v5.wave_values[4], 0.001);  // fall / period
    EXPECT_DOUBLE_EQ(v5.frequency, 1000);
    const Source& v6 = source(n, "V6");
    EXPECT_TRUE(v6.ranged);
    EXPECT_EQ(v6.min_frequency, 100);
    EXPECT_EQ(v6.max_frequency, 10000);
    // The position is logarithmic in frequency: ln(1000/100) / ln(10000/100) = 0.5. A linear scale
    // would give 900/9900, about 0.09.
    EXPECT_DOUBLE_EQ(v6.position, 0.5);
    const Source& i1 = source(n, "I1");
    // The DC value and the wave's offset are separate fields: `dc 1` stays 1 beside the offset of
    // 0.5.
    EXPECT_EQ(i1.dc, 1);
    EXPECT_EQ(i1.wave_values[0], 0.5);
    EXPECT_EQ(i1.frequency, 3);
}

// The gang name sits on the element, not in its source, and keeps its spelling, so `Rate` and
// `rate` are still different strings here. The position is again logarithmic: ln(2/0.5) /
// ln(8/0.5) = ln 4 / ln 16 = 0.5.
TEST(SourceLine, RangedSourcesCarryTheirGang) {
    const Netlist n = framed("V1 a 0 SIN(0 1 2) min=0.5 max=8 gang=Rate\nV2 b 0 SIN(0 1 4) min=1 max=16 gang=rate");
    EXPECT_EQ(element_named(n, "V1").gang, std::optional<std::string>("Rate"));
    EXPECT_EQ(element_named(n, "V2").gang, std::optional<std::string>("rate"));
    EXPECT_DOUBLE_EQ(source(n, "V1").position, 0.5);
}

// Letter codes and words name the same tapers: A and audio are log, B is lin, C and revlog are
// antilog. Parameter names and taper values are accepted in either case.
TEST(PotentiometerLine, TapersPositionsAndGangs) {
    const Netlist n = framed(
        "P1 a w b 100k taper=audio pos=0.3\nP2 c w2 d 10k taper=B\nP3 e w3 f 1k taper=revlog\nP4 g w4 0 50k\n"
        "P5 h w5 0 1k taper=C gang=drive\nP6 i w6 0 1k TAPER=a GANG=drive pos=1");
    // Copies the potentiometer out of the element's variant; std::get throws if the named element
    // is of another kind, which fails the test.
    const auto pot = [&](const char* name) { return std::get<Potentiometer>(element_named(n, name).kind); };
    EXPECT_EQ(pot("P1").taper, Taper::log);
    EXPECT_EQ(pot("P1").position, 0.3);
    EXPECT_EQ(pot("P1").resistance, 100e3);
    EXPECT_EQ(pot("P2").taper, Taper::lin);
    EXPECT_EQ(pot("P3").taper, Taper::antilog);
    // P4 gives neither taper nor position, so it shows the defaults: linear and centred.
    EXPECT_EQ(pot("P4").taper, Taper::lin);
    EXPECT_EQ(pot("P4").position, 0.5);
    EXPECT_EQ(pot("P5").taper, Taper::antilog);
    EXPECT_EQ(pot("P6").taper, Taper::log);
    EXPECT_EQ(pot("P6").position, 1);
    EXPECT_EQ(element_named(n, "P5").gang, std::optional<std::string>("drive"));
    EXPECT_EQ(element_named(n, "P6").gang, std::optional<std::string>("drive"));
    EXPECT_FALSE(element_named(n, "P4").gang);
    // The node order is part of the contract: high, wiper, low, as on the line. Swapping the ends
    // would reverse the control's direction.
    std::vector<std::string> names;
    for (std::size_t node : element_named(n, "P1").nodes) names.push_back(node_name(n, node));
    EXPECT_EQ(names, (std::vector<std::string>{"a", "w", "b"}));
}

TEST(DelayLine, FixedVariableAndSwept) {
    const Netlist n = framed(
        "A1 o 0 i 0 min=1m max=100m\nA2 o2 0 i 0 min=1m max=100m pos=0\nA3 o3 0 i 0 min=1m max=100m pos=1\n"
        "A4 o4 0 i 0 min=1m max=10m sweep=lfo gang=Time\nA5 o5 0 i 0 delay=5m");
    const auto delay = [&](const char* name) { return std::get<Delay>(element_named(n, name).kind); };
    EXPECT_TRUE(delay("A1").variable);
    // With no `pos` the control sits at 0.5, which on the logarithmic scale is the geometric mean:
    // sqrt(1m * 100m) = 10m, where a linear scale would give 50.5m. Positions 0 and 1 give the two
    // ends of the range.
    EXPECT_NEAR(delay("A1").time, 10e-3, 1e-15);
    EXPECT_DOUBLE_EQ(delay("A2").time, 1e-3);
    EXPECT_DOUBLE_EQ(delay("A3").time, 100e-3);
    EXPECT_FALSE(delay("A1").swept);
    EXPECT_TRUE(delay("A4").swept);
    EXPECT_EQ(element_named(n, "A4").gang, std::optional<std::string>("Time"));
    std::vector<std::string> names;
    for (std::size_t node : element_named(n, "A4").nodes) names.push_back(node_name(n, node));
    // A sweep adds its control node as a fifth entry after the output and input pairs, so code
    // that walks the nodes must not assume four. The fixed delay A5 has just the four.
    EXPECT_EQ(names, (std::vector<std::string>{"o4", "0", "i", "0", "lfo"}));
    EXPECT_FALSE(delay("A5").variable);
    EXPECT_EQ(delay("A5").time, 5e-3);
    EXPECT_EQ(element_named(n, "A5").nodes.size(), 4u);
}

}  // namespace
}  // namespace ondrel::spice
