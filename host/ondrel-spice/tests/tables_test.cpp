/*
 * Checks the tables that are built from a parsed netlist: controls, their targets, sensed sources,
 * state coefficients, delay lines and oscillators. Short netlists go through framed, which puts
 * two elements ahead of the given text, so the first element written in a test has index 2. The
 * builders take index lists into that element table, and the expected numbers depend on this
 * offset.
 */
#include "ondrel-spice/tables.hpp"

#include "netlist_helpers.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ondrel::spice {
namespace {

using testing::framed;

TEST(Controls, GangsMergeIgnoringCaseAndKeepTheFirstElementsValues) {
    const Netlist n = framed("P1 a b 0 100k pos=0.2 gang=Drive\nP2 c d 0 10k pos=0.9 gang=drive\nP3 e f 0 1k");
    // Gang names match without regard to case, but the first spelling becomes the name. The merged
    // control also takes the first pot's 100k and 0.2, not the second pot's values.
    const auto controls = collect_controls(n.elements);
    ASSERT_EQ(controls.size(), 2u);
    EXPECT_EQ(controls[0].name, "Drive");
    EXPECT_EQ(controls[0].kind, ControlKind::resistor);
    EXPECT_EQ(controls[0].min, 100e3);
    EXPECT_EQ(controls[0].value, 0.2);
    EXPECT_EQ(controls[0].elements, (std::vector<std::size_t>{2, 3}));
    // Without a gang the name is the element's own name less its type letter, so P3 gives 3.
    EXPECT_EQ(controls[1].name, "3");
    EXPECT_EQ(controls[1].elements, (std::vector<std::size_t>{4}));
}

TEST(Controls, NamesWithoutGangAndWhichElementsAreControls) {
    const Netlist m = framed(
        "Ptone a b 0 10k\nAtone o 0 i 0 min=1m max=10m pos=0.25\nP c d 0 1k\nA2 o2 0 i 0 delay=5m\n"
        "V1 s 0 SIN(0 1 1k)\nVlfo s2 0 SIN(0 1 2) min=0.5 max=8");
    // Six elements give four controls: A2 has a fixed delay and V1 has no min and max, so neither
    // can be turned. A bare P has nothing left after its type letter and keeps it as its name.
    const auto controls = collect_controls(m.elements);
    ASSERT_EQ(controls.size(), 4u);
    EXPECT_EQ(controls[0].name, "tone");
    EXPECT_EQ(controls[1].name, "tone");  // no gang: a control of its own despite the same name
    EXPECT_EQ(controls[1].kind, ControlKind::delay);
    EXPECT_EQ(controls[1].min, 1e-3);
    EXPECT_EQ(controls[1].max, 10e-3);
    EXPECT_EQ(controls[1].value, 0.25);
    EXPECT_EQ(controls[2].name, "P");
    EXPECT_EQ(controls[3].name, "lfo");
    EXPECT_EQ(controls[3].kind, ControlKind::oscillator);
    EXPECT_EQ(controls[3].min, 0.5);
    // The 2 Hz start lies halfway on a logarithmic scale from 0.5 to 8 Hz: ln 4 / ln 16 = 0.5.
    EXPECT_DOUBLE_EQ(controls[3].value, 0.5);
}

TEST(Controls, AGangedElementJoinsAnEarlierControlOfThatName) {
    const Netlist n = framed("Pmix a b 0 10k\nP2 c d 0 20k gang=MIX");
    const auto controls = collect_controls(n.elements);
    // One element asking for a gang is enough to merge, even though Pmix never names one.
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].elements, (std::vector<std::size_t>{2, 3}));
    EXPECT_EQ(controls[0].min, 10e3);
}

TEST(Controls, TargetsPairEachElementsOwnDescriptorWithItsTarget) {
    const Netlist n = framed("P1 a b 0 10k taper=log gang=g\nP2 c d 0 20k gang=g\nR1 a 0 1k");
    const auto controls = collect_controls(n.elements);
    std::vector<ElementTarget> targets(n.elements.size());
    // A pot can drive two resistors, one per side of the wiper, or a single one. The targets are
    // indexed by element, like the netlist.
    targets[2] = std::vector<ResistorSide>{{0, false}, {1, true}};
    targets[3] = std::vector<ResistorSide>{{2, true}};
    // The control shows the first element's values, but each target keeps its own taper and
    // resistance, so ganged pots of different sizes move correctly together.
    const auto t = control_targets(controls[0].elements, n.elements, targets);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].taper, Taper::log);
    EXPECT_EQ(t[0].min, 10e3);
    EXPECT_EQ(std::get<std::vector<ResistorSide>>(t[0].target).size(), 2u);
    EXPECT_EQ(t[1].taper, Taper::lin);
    EXPECT_EQ(t[1].min, 20e3);
    EXPECT_EQ(std::get<std::vector<ResistorSide>>(t[1].target)[0].resistor, 2u);
    // An element without a target is left out of the result instead of giving an empty entry.
    targets[3] = std::monostate{};
    EXPECT_EQ(control_targets(controls[0].elements, n.elements, targets).size(), 1u);
}

TEST(Tables, SensedSourcesAndStateCoefficients) {
    const Netlist n = framed("Vs a 0 0\nF1 b 0 Vs 2\nF2 c 0 vs 3\nF3 d 0 Vin 1\nC1 a 0 1u\nL1 b 0 10m");
    // There is one entry per F element in netlist order, so a source sensed twice appears twice.
    // Source names match without regard to case, and Vin is element 0 from the frame.
    EXPECT_EQ(sensed_sources(n.elements), (std::vector<std::size_t>{2, 2, 0}));
    const std::vector<ReactiveState> states = {{6, 1, std::nullopt}, {7, 5, std::nullopt}};
    const double factor = 2 * 48000.0;
    // Each state's coefficient is the element value times the factor: 1u gives 0.096 and 10m gives
    // 960. Twice the sample rate is the factor of the trapezoidal rule.
    EXPECT_EQ(state_coefficients(states, n.elements, factor), (std::vector<double>{1e-6 * factor, 10e-3 * factor}));
}

TEST(Tables, DelayLineRingsAndClamping) {
    const Netlist n = framed(
        "A1 o 0 i 0 delay=1m\nA2 o2 0 i 0 delay=0.1u\nA3 o3 0 i 0 min=1m max=10m sweep=lfo\n"
        "A4 o4 0 i 0 min=1m max=10m");
    const std::vector<std::size_t> delays = {2, 3, 4, 5};
    const auto lines = build_delay_lines(delays, n.elements, 96000);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].buffer.size(), 128u);  // 96 samples
    EXPECT_EQ(lines[0].delay, 96);
    EXPECT_EQ(lines[0].target, 96);
    EXPECT_EQ(lines[0].mode, DelayMode::plain);
    EXPECT_EQ(lines[0].ratio, 1);
    EXPECT_EQ(lines[0].write, 0u);
    // A delay of 0.1u is about 0.01 samples at this rate and is raised to one whole sample.
    EXPECT_EQ(lines[1].delay, 1);  // shorter than a sample
    EXPECT_EQ(lines[2].mode, DelayMode::modulated);
    EXPECT_EQ(lines[2].buffer.size(), 1024u);  // 960 samples + 7
    EXPECT_DOUBLE_EQ(lines[2].min_delay, 96);
    EXPECT_DOUBLE_EQ(lines[2].max_delay, 960);
    // A swept line starts at the geometric mean of its range, about 3.16 ms or 303.6 samples here.
    EXPECT_NEAR(lines[2].delay, 96000 * std::sqrt(1e-3 * 10e-3), 1e-9);
    EXPECT_EQ(lines[3].mode, DelayMode::plain);  // variable but not swept

    // Eight samples plus the seven spare ones make 15, which rounds up to 16; a ring sized by the
    // delay alone would get 8.
    EXPECT_EQ(DelayLine::create(8 / 48000.0, 8 / 48000.0, 48000).buffer.size(), 16u);
    // The ring is sized from the first argument, 48 + 7 samples rounded up to 64. The requested
    // second of delay does not fit and is cut to 60, four short of the ring.
    const DelayLine clamped = DelayLine::create(1e-3, 1, 48000);
    EXPECT_EQ(clamped.buffer.size(), 64u);
    EXPECT_EQ(clamped.delay, 60);
}

TEST(Tables, OscillatorsStepByFrequencyOverRate) {
    const Netlist n = framed("V1 a 0 SIN(0.1 2 2 0 0 180)\nI1 b 0 PULSE(0 1 0 0.1 0.1 0.3 0.5)");
    const std::vector<std::size_t> sources = {2, 3};
    const auto osc = build_oscillators(sources, n.elements, 48000);
    ASSERT_EQ(osc.size(), 2u);
    EXPECT_EQ(osc[0].wave, SourceWave::sin);
    EXPECT_EQ(osc[0].increment, 2 / 48000.0);
    // The 180 degrees asked for do not move the running phase, which starts at zero.
    EXPECT_EQ(osc[0].phase, 0);
    EXPECT_EQ(osc[0].values, (std::array<double, 5>{0.1, 2, 0.5, 0.5, 0}));
    EXPECT_EQ(osc[1].wave, SourceWave::pulse);
    EXPECT_EQ(osc[1].increment, 2 / 48000.0);
    // Pulse times are stored as fractions of the period: a width of 0.3 in a period of 0.5 gives
    // 0.6. The same period makes the frequency 2 Hz above.
    EXPECT_DOUBLE_EQ(osc[1].values[3], 0.6);
}

TEST(TablesDeathTest, EntriesOfTheWrongKindAreProgrammingFaults) {
    const Netlist n = framed("C1 a 0 1u");
    // Index 1 is the frame's second element, not C1, which is element 2. It is of no kind these
    // builders accept, so each call must end the process with its own message.
    const std::vector<ReactiveState> states = {{1, 1, std::nullopt}};
    EXPECT_DEATH((void)state_coefficients(states, n.elements, 1), "only capacitors and inductors carry state");
    const std::vector<std::size_t> wrong = {1};
    EXPECT_DEATH((void)build_delay_lines(wrong, n.elements, 48000), "only delay elements own a delay line");
    EXPECT_DEATH((void)build_oscillators(wrong, n.elements, 48000), "only sources with a wave own an oscillator");
}

}  // namespace
}  // namespace ondrel::spice
