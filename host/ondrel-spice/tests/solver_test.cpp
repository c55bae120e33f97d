// The circuit solver on small circuits with known answers: rest points, refusals, the Newton
// fallback, pots, delays, tubes, and a step that allocates nothing.
#include "ondrel-spice/netlist.hpp"
#include "ondrel-spice/solver.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace {
std::atomic<bool> counting{false};
std::atomic<long> allocations{0};
}  // namespace

// Counts every allocation made while `counting` is set.
void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
// Kept out of line so that the compiler never pairs a new-expression with free() itself.
__attribute__((noinline)) void operator delete(void* p) noexcept { std::free(p); }
__attribute__((noinline)) void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace ondrel::spice {
namespace {

SpiceResult<Circuit> make(const std::string& body, double rate = 48000) {
    auto netlist = Netlist::parse("test\nVin in 0\n" + body + "\n.input Vin\n");
    if (!netlist) return std::move(netlist).error();
    return Circuit::create(*netlist, rate);
}

Circuit made(const std::string& body, double rate = 48000) {
    auto c = make(body, rate);
    if (!c) {
        ADD_FAILURE() << c.error().display();
        std::abort();
    }
    return std::move(c).value();
}

std::string refusal(const std::string& body, double rate = 48000) {
    auto c = make(body, rate);
    return c ? std::string("ok") : c.error().display();
}

const char* fuzz_body =
    "V1 vcc 0 DC 9\nCin in b1 2.2u\nQ1 c1 b1 0 qf\nR1 vcc c1 33k\nQ2 c2 c1 e2 qf\nR2 vcc c2 8.2k\n"
    "R3 e2 0 1k\nCe e2 0 20u\nRf e2 b1 100k\nCout c2 out 10n\nPvol out o2 0 500k taper=log pos=0.5\n"
    ".model qf NPN(IS=1e-14 BF=120 VAF=80 CJE=8p CJC=4p)\n.output o2\n";

TEST(CircuitRest, NineVoltDividerGivesHalfOnItsFirstSample) {
    Circuit c = made("V1 vcc 0 DC 9\nR1 vcc out 10k\nR2 out 0 10k\n.output out\n");
    EXPECT_EQ(c.step(0.0), 4.5);
    EXPECT_EQ(c.port_count, 0u);
}

TEST(CircuitRest, DiodeFromNineVoltsThroughTenKilohms) {
    Circuit c = made("V1 vcc 0 DC 9\nR1 vcc a 10k\nD1 a 0 dm\n.model dm D(IS=1e-14 N=1)\n.output a\n");
    ASSERT_EQ(c.ports_rest.size(), 1u);
    EXPECT_NEAR(c.ports_rest[0], 0.650453, 5e-7);
    EXPECT_NEAR(c.step(0.0), 0.650453, 1e-6);
    EXPECT_NEAR(c.port_currents_rest[0], (9 - c.ports_rest[0]) / 10e3, 1e-12);
}

TEST(CircuitRefusal, TextsNameTheCause) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(refusal("R1 in 0 1k\n.output in\n", 0), "invalid sample rate 0");
    EXPECT_EQ(refusal("R1 in 0 1k\n.output in\n", -48000), "invalid sample rate -48000");
    EXPECT_EQ(refusal("R1 in 0 1k\n.output in\n", inf), "invalid sample rate inf");
    EXPECT_EQ(refusal("R1 in 0 1k\n.output in\n", nan), "invalid sample rate NaN");
    // Two voltage sources in parallel: found by the transient form, so without the DC hint.
    EXPECT_EQ(refusal("V1 a 0 DC 1\nV2 a 0 DC 2\nR1 a 0 1k\n.output a\n"),
              "singular circuit: the current through `V2` is not determined");
    // A node that only a tube grid touches has no equation at all.
    EXPECT_EQ(refusal("V1 p 0 DC 200\nU1 p g 0 t\n.model t CLTRIODE(MU=100 K=1.73e-6)\n.output p\n"),
              "singular circuit: node `g` is not determined");
    // A node reached only through capacitors is determined at DC by their 1e-12 S.
    EXPECT_EQ(refusal("R1 in a 1k\nC1 a b 1n\nC2 b 0 1n\n.output b\n"), "ok");
    // Delays of more than ten seconds would hold their whole length in memory: refused, at any rate.
    EXPECT_EQ(refusal("R0 in 0 1k\nA1 out 0 in 0 delay=20833.33333\nR1 out 0 1k\n.output out\n"),
              "unsupported circuit: delay `A1` is longer than 10 s");
    EXPECT_EQ(refusal("R0 in 0 1k\nA2 out 0 in 0 min=1m max=10.5\nR1 out 0 1k\n.output out\n", 96000),
              "unsupported circuit: delay `A2` is longer than 10 s");
    EXPECT_EQ(refusal("R0 in 0 1k\nA1 out 0 in 0 delay=10\nR1 out 0 1k\n.output out\n"), "ok");
    // A delay whose input is its own output passes DC to itself: determined only in time.
    EXPECT_EQ(refusal("A1 a 0 a 0 delay=1m\nR1 a 0 1k\n.output a\n"),
              "singular circuit: the current through `A1` is not determined at DC (is there a DC path to ground?)");
}

TEST(CircuitNewton, FallbackIsReachedAndRecovers) {
    // A diode driven hard from its rest point: one Newton iteration cannot converge, the source
    // stepping from the rest point can.
    Circuit c = made("R1 in a 10\nD1 a 0 dm\n.model dm D(IS=1e-14 N=1)\n.output a\n");
    c.sources[c.input_index] = 50.0;
    SolveRequest frame;
    frame.sources = c.sources.data();
    frame.source_count = c.sources.size();
    frame.factor = c.factor;
    frame.system = &c.system;
    frame.cap = 1;
    std::vector<double> x = c.ports, i = c.port_currents;
    EXPECT_FALSE(c.newton(frame, x.data(), i.data()));
    EXPECT_EQ(x, c.ports);  // a failed solve leaves its start
    EXPECT_TRUE(c.solve_fallback(frame, x.data(), i.data()));
    // The solution satisfies the diode law against the 10 Ω source.
    EXPECT_NEAR(i[0], (50 - x[0]) / 10, 1e-6);
    EXPECT_NEAR(i[0], 1e-14 * (std::exp(x[0] / thermal_voltage) - 1), 1e-6);

    // In the running step, a jump of the input that defeats Newton is still solved.
    Circuit s = made("R1 in a 10\nD1 a 0 dm\n.model dm D(IS=1e-14 N=1)\n.output a\n");
    for (double input : {0.0, 1e4, -1e4, 1e4, 0.0}) s.step(input);
    EXPECT_EQ(s.failures, 0u);
}

// The stamp works out the plain transistors' exponentials and depletion powers two at a time: an
// odd number of transistors, junctions forward, reverse, past the exponential's knee and below the
// depletion corner, with and without leakage and with an abrupt grading, give bit for bit the
// currents, slopes and charges of each transistor's own laws where the powers are worked out
// afresh, and the same to a few units in the last place where they are carried.
TEST(CircuitNewton, TheStampOfTransistorsIsTheirLawsBitForBit) {
    Circuit c = made(
        "V1 vcc 0 DC 9\nR0 in b1 10k\nQ1 c1 b1 0 qf\nR1 vcc c1 33k\nQ2 c2 c1 e2 qg\nR2 vcc c2 8.2k\nR3 e2 0 1k\n"
        "Q3 0 c2 e3 qh\nR4 vcc e3 4.7k\nRout e3 out 1k\n"
        ".model qf NPN(IS=1e-14 BF=120 VAF=80 CJE=8p CJC=4p)\n"
        ".model qg NPN(IS=2e-14 BF=80 ISE=1e-13 NE=1.5 CJE=5p MJE=0.5 CJC=3p MJC=0.4)\n"
        ".model qh PNP(IS=1e-14 BF=50 CJE=6p CJC=2p MJC=0.3)\n.output out\n");
    ASSERT_EQ(c.devices.size(), 3u);
    ASSERT_EQ(c.port_count, 6u);
    const std::vector<std::vector<double>> cases = {
        {0.65, -4.0, -0.2, 0.5, 3.0, -1.0},
        {-3.0, 0.7, 0.7, -6.0, -0.5, -20.0},
        {0.4, 0.4, 2.5, 2.5, 0.0, 0.0},
    };
    std::vector<double> history(6);
    for (std::size_t k = 0; k < 6; ++k) history[k] = 1e-7 * (static_cast<double>(k) - 2.5);
    for (const auto& x : cases) {
        std::vector<double> currents(6);
        c.stamp(x.data(), currents.data(), history.data());
        for (const Device& d : c.devices) {
            const std::size_t f = d.first_port;
            PortValues i{}, q{};
            PortMatrix J{}, C{};
            device_law(d, x.data() + f, i, J);
            ASSERT_EQ(device_charges(d, x.data() + f, q, C), 2u);
            EXPECT_EQ(currents[f], i[0] + (c.factor * q[0] - history[f])) << "port " << f << " at " << x[f];
            EXPECT_EQ(currents[f + 1], i[1] + (c.factor * q[1] - history[f + 1])) << "port " << f + 1;
            EXPECT_EQ(c.port_system.diagonal[f], J[0][0] + c.factor * C[0][0]) << "port " << f;
            EXPECT_EQ(c.port_system.diagonal[f + 1], J[1][1] + c.factor * C[1][1]) << "port " << f + 1;
            EXPECT_EQ(c.port_system.coupling[2 * f], J[1][0]);
            EXPECT_EQ(c.port_system.coupling[2 * f + 2], J[0][1]);
        }
    }
    // Near the last point stamped, the depletion powers are carried from there by the series of
    // the bases' ratio: the charges are their laws' to a few units in the last place, at both
    // ends of the carry's reach and beyond it.
    auto near = [](double got, double want, double size) {
        return std::fabs(got - want) <= 8 * std::numeric_limits<double>::epsilon() * size;
    };
    for (const auto& x : cases) {
        for (const double move : {2e-7, -3e-5, 1e-3, -4e-3, 2e-2}) {
            std::vector<double> currents(6), moved = x;
            c.stamp(x.data(), currents.data(), history.data());
            for (double& v : moved) v += move * (1 - v);
            c.stamp(moved.data(), currents.data(), history.data());
            for (const Device& d : c.devices) {
                const std::size_t f = d.first_port;
                PortValues i{}, q{};
                PortMatrix J{}, C{};
                device_law(d, moved.data() + f, i, J);
                ASSERT_EQ(device_charges(d, moved.data() + f, q, C), 2u);
                for (std::size_t k = 0; k < 2; ++k) {
                    const double size = std::fabs(i[k]) + std::fabs(c.factor * q[k]) + std::fabs(history[f + k]);
                    EXPECT_TRUE(near(currents[f + k], i[k] + (c.factor * q[k] - history[f + k]), size))
                        << "port " << f + k << " at " << moved[f + k] << " moved " << move;
                    const double slope = c.port_system.diagonal[f + k], want = J[k][k] + c.factor * C[k][k];
                    EXPECT_TRUE(near(slope, want, std::fabs(J[k][k]) + std::fabs(c.factor * C[k][k])))
                        << "port " << f + k << " at " << moved[f + k] << " moved " << move;
                }
            }
        }
    }
}

// A circuit of plain transistors only is stamped inside its solve and its charges are updated
// inside the step: through the fuzz's swings at the rig rate and oversampled, and an odd number of
// transistors of three kinds, every output sample, the port voltages and the number of evaluations
// are those of the same circuit taken through the general stamp and charge update, bit for bit. A
// transistor beside a diode, or one with a transit time, leaves the circuit on the general path.
TEST(CircuitNewton, TransistorsOnlyStepIsTheGeneralStepBitForBit) {
    struct Row {
        const char* name;
        std::string body;
        double amplitude;
        double rate;
    };
    const std::string three =
        "V1 vcc 0 DC 9\nCin in b1 1u\nR0 b1 0 100k\nQ1 c1 b1 0 qf\nR1 vcc c1 33k\nQ2 c2 c1 e2 qg\nR2 vcc c2 8.2k\n"
        "R3 e2 0 1k\nQ3 0 c2 e3 qh\nR4 vcc e3 4.7k\nRout e3 out 1k\n"
        ".model qf NPN(IS=1e-14 BF=120 VAF=80 CJE=8p CJC=4p)\n"
        ".model qg NPN(IS=2e-14 BF=80 ISE=1e-13 NE=1.5 CJE=5p MJE=0.5 CJC=3p MJC=0.4)\n"
        ".model qh PNP(IS=1e-14 BF=50 CJE=6p CJC=2p MJC=0.3)\n.output out\n";
    for (const Row& row : {Row{"fuzz", fuzz_body, 0.5, 48000}, Row{"fuzz x8", fuzz_body, 0.5, 384000},
                           Row{"three", three, 2.0, 48000}, Row{"three x4", three, 2.0, 192000}}) {
        Circuit inside = made(row.body, row.rate);
        Circuit general = made(row.body, row.rate);
        ASSERT_TRUE(inside.transistors_only) << row.name;
        general.transistors_only = false;
        const auto steps = static_cast<std::size_t>(row.rate / 20);
        std::size_t differing = 0;
        for (std::size_t k = 0; k < steps; ++k) {
            const double t = static_cast<double>(k) / row.rate;
            const double input = row.amplitude * std::sin(6.283185307179586 * 330 * t) * (k % 4000 < 2000 ? 1.0 : 0.2);
            const double a = inside.step(input), b = general.step(input);
            differing += std::bit_cast<std::uint64_t>(a) != std::bit_cast<std::uint64_t>(b) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << row.name;
        for (std::size_t p = 0; p < inside.port_count; ++p) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(inside.ports[p]), std::bit_cast<std::uint64_t>(general.ports[p]))
                << row.name << " port " << p;
        }
        EXPECT_EQ(inside.port_system.evaluations, general.port_system.evaluations) << row.name;
        EXPECT_GT(inside.port_system.evaluations, steps) << row.name;  // the solve iterated
    }
    EXPECT_FALSE(made(std::string(fuzz_body) + "D1 c2 0 dm\n.model dm D(IS=1e-14)\n").transistors_only);
    EXPECT_FALSE(made("V1 vcc 0 DC 9\nR1 vcc c 10k\nR2 in b 10k\nQ1 c b 0 qt\n.model qt NPN(IS=1e-14 TF=1n)\n"
                      ".output c\n")
                     .transistors_only);
}

// A diode or a pair without transit time has its charge history updated in the step without a
// call into the general charge law: across abrupt and graded junctions, an anti-parallel pair, a
// series pair between pinned nodes and a junction driven past its forward corner, at the rig rate
// and oversampled, every step's history is the general law's from the history before, bit for bit;
// a diode with a transit time takes the general law itself.
TEST(CircuitStep, DiodeChargeUpdateIsTheGeneralChargeLawBitForBit) {
    struct Row {
        const char* name;
        std::string body;
        double amplitude;
        double rate;
    };
    const std::string abrupt = "R1 in out 2.2k\nD1 out 0 da\nC1 out 0 10n\n.model da D(IS=1e-14 CJO=4p)\n.output out\n";
    const std::string graded =
        "R1 in out 2.2k\nD1 out 0 dg\nD2 0 out dg\n.model dg D(IS=2.52n N=1.752 RS=0.568 CJO=4p M=0.33 FC=0.3)\n"
        ".output out\n";
    const std::string series =
        "V1 a 0 DC 1\nR1 in m 1k\nD1 a m ds\nD2 m 0 ds\n.model ds D(IS=1e-12 CJO=2p M=0.4 VJ=0.6)\n.output m\n";
    const std::string transit = "R1 in out 1k\nD1 out 0 dt\n.model dt D(IS=1e-14 CJO=2p TT=5n)\n.output out\n";
    for (const Row& row : {Row{"abrupt", abrupt, 2.0, 48000}, Row{"graded", graded, 3.0, 48000},
                           Row{"graded x8", graded, 3.0, 384000}, Row{"series", series, 2.0, 48000},
                           Row{"transit", transit, 2.0, 96000}}) {
        Circuit c = made(row.body, row.rate);
        ASSERT_TRUE(c.has_parasitics) << row.name;
        const auto steps = static_cast<std::size_t>(row.rate / 50);
        std::size_t differing = 0, checked = 0;
        double widest = 0;
        for (std::size_t k = 0; k < steps; ++k) {
            const std::vector<double> before = c.charge_history;
            c.step(row.amplitude * std::sin(6.283185307179586 * 440 * static_cast<double>(k) / row.rate));
            for (const Device& d : c.devices) {
                if (!d.stores_charge) continue;
                PortValues q;
                PortMatrix cap;
                const std::size_t charged = device_charges(d, c.ports.data() + d.first_port, q, cap);
                for (std::size_t p = 0; p < charged; ++p) {
                    const double want = 2 * c.factor * q[p] - before[d.first_port + p];
                    const double got = c.charge_history[d.first_port + p];
                    differing += std::bit_cast<std::uint64_t>(want) != std::bit_cast<std::uint64_t>(got) ? 1 : 0;
                    ++checked;
                }
                widest = std::max(widest, std::fabs(c.ports[d.first_port]));
            }
        }
        EXPECT_EQ(differing, 0u) << row.name;
        EXPECT_GE(checked, steps) << row.name;
        EXPECT_GT(widest, 0.5) << row.name;  // into the forward region
        EXPECT_EQ(c.failures, 0u) << row.name;
    }
    // The series pair is merged into one device with an offset.
    const Circuit merged = made(series);
    ASSERT_EQ(merged.devices.size(), 1u);
    EXPECT_EQ(merged.devices[0].kind, DeviceKind::diode_pair);
    EXPECT_NE(merged.devices[0].offset, 0.0);
}

// The first guess of a step is refined (limited from the last solution like a Newton update, and
// moved by the last guess's miss while that helps): through the fuzz's swings into saturation and
// the clipper's knees, at the rig rate and oversampled, the output is the plain guess's to within
// the solve's tolerance, with fewer evaluations where the steps are large.
TEST(CircuitNewton, RefinedFirstGuessKeepsTheOutputWithFewerEvaluations) {
    struct Row {
        const char* name;
        std::string body;
        double amplitude;
        double rate;
        double most_evaluations;  // refined over plain
    };
    const std::string clipper =
        "R1 in out 2.2k\nD1 out 0 dsi\nD2 0 out dsi\nC1 out 0 10n\n"
        ".model dsi D(IS=2.52n N=1.752 RS=0.568 CJO=4p)\n.output out\n";
    for (const Row& row : {Row{"fuzz", fuzz_body, 0.1, 48000, 0.85}, Row{"fuzz x8", fuzz_body, 0.1, 384000, 0.95},
                           Row{"clipper", clipper, 1.0, 48000, 0.9}, Row{"clipper x8", clipper, 1.0, 384000, 1.0}}) {
        Circuit refined = made(row.body, row.rate);
        Circuit plain = made(row.body, row.rate);
        plain.refined_guess = false;
        const auto steps = static_cast<std::size_t>(row.rate / 10);
        double most = 0, largest = 0;
        for (std::size_t k = 0; k < steps; ++k) {
            const double input = row.amplitude * std::sin(6.283185307179586 * 440 * static_cast<double>(k) / row.rate);
            const double a = refined.step(input), b = plain.step(input);
            most = std::max(most, std::fabs(a - b));
            largest = std::max(largest, std::fabs(b));
        }
        EXPECT_GT(largest, 0.3) << row.name;  // the signal reaches the nonlinear range
        EXPECT_LT(most, 1e-6) << row.name;
        EXPECT_EQ(refined.failures, 0u) << row.name;
        EXPECT_LE(static_cast<double>(refined.port_system.evaluations),
                  row.most_evaluations * static_cast<double>(plain.port_system.evaluations))
            << row.name;
    }
}

TEST(CircuitNewton, DcSourceSteppingFindsAHardOperatingPoint) {
    // Forty diodes in series from 30 V, solved from all ports at 0 V. The 1e-12 S across every
    // junction makes the port response huge (about 1e12 ohms), so the loop closes only to a few
    // parts in 1e6 of the supply.
    std::string body = "V1 n0 0 DC 30\n";
    for (int k = 0; k < 40; ++k) body += "D" + std::to_string(k) + " n" + std::to_string(k) + " n" + std::to_string(k + 1) + " dm\n";
    body += "R1 n40 0 1\n.model dm D(IS=1e-14 N=1)\n.output n40\n";
    Circuit c = made(body);
    double total = 0;
    for (double v : c.ports_rest) total += v;
    EXPECT_NEAR(total + c.port_currents_rest[0] * 1.0, 30, 1e-4);
    for (double v : c.ports_rest) EXPECT_NEAR(v, c.ports_rest[0], 1e-9);
    EXPECT_EQ(c.failures, 0u);
}

TEST(CircuitStep, LinearCircuitAndOutputGuards) {
    Circuit c = made("R1 in out 1k\nR2 out 0 1k\n.output out\n");
    EXPECT_EQ(c.step(2.0), 1.0);
    EXPECT_EQ(c.step(1e300), 0.0);  // beyond single precision
    EXPECT_EQ(c.step(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(c.step(0.5), 0.25);
}

TEST(CircuitStep, DelaysReadStoredOrInterpolatedSamples) {
    struct Row {
        double samples;
        std::vector<double> response;  // to a unit impulse at step 1
    };
    for (const Row& row : {Row{2.0, {0, 0, 1, 0, 0}}, Row{1.5, {0, 0.5, 0.5, 0, 0}},
                           Row{2.5, {0, -0.0625, 0.5625, 0.5625, -0.0625}}}) {
        Circuit c = made("R0 in 0 1k\nA1 out 0 in 0 delay=" + fmt::format("{:.20f}", row.samples / 48000) + "\nR1 out 0 1k\n.output out\n");
        for (std::size_t k = 0; k < row.response.size(); ++k) {
            EXPECT_NEAR(c.step(k == 0 ? 1.0 : 0.0), row.response[k], 1e-6) << row.samples << " step " << k << " delay " << c.delays[0].delay;
        }
    }
}

TEST(CircuitStep, ThreeHalvesTriodeRestsOnItsLaw) {
    Circuit c = made("V1 b 0 DC 250\nR1 b p 100k\nV2 g 0 DC -1.5\nU1 p g 0 t\nR9 in 0 1k\n"
                     ".model t CLTRIODE(MU=100 K=1.73e-6)\n.output p\n");
    const double vp = c.step(0.0);
    const double law = 1.73e-6 * std::pow(100 * -1.5 + vp, 1.5);
    EXPECT_NEAR((250 - vp) / 100e3, law, 1e-9);
    EXPECT_GT(vp, 100);
    EXPECT_LT(vp, 250);
}

TEST(CircuitControls, PotMovesTheOutputAndResetResettles) {
    Circuit c = made("V1 vcc 0 DC 9\nPgain vcc out 0 10k pos=0.5\n.output out\n");
    EXPECT_NEAR(c.step(0), 4.5, 1e-6);
    ASSERT_EQ(c.control_count(), 1u);
    EXPECT_TRUE(c.set_control(0, 0.25));
    c.reset();
    EXPECT_NEAR(c.step(0), 9 * 0.25, 1e-5);
    EXPECT_TRUE(c.set_control(0, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(c.controls[0].value, 0.25);
}

TEST(CircuitStep, StepAndControlsAllocateNothing) {
    Circuit c = made(fuzz_body);
    c.step(0);
    allocations = 0;
    counting = true;
    double sum = 0;
    for (int k = 0; k < 2000; ++k) {
        sum += c.step(0.3 * std::sin(k * 0.05));
        if (k == 1000) c.set_control(0, 0.8);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_EQ(c.failures, 0u);
}

TEST(CircuitStep, LearnedLawsAndTheirSwitchAllocateNothing) {
    // One learned law for each junction of the fuzz amplifier's two transistors: an odd
    // base-emitter and base-collector law with one hidden layer.
    std::string laws = "ondrel-spice micro 1\nnets 2\n";
    for (int device = 0; device < 2; ++device) {
        laws += fmt::format(
            "signature bjt Q{} #{}\nports 2\ninput_mean 0.5 -3\ninput_scale 0.3 3\noutput_scale 1e-4 1e-6\n"
            "low -1 -12\nhigh 1.2 6\nlayers 2\nlayer 2 4\nw 1 0 0 1 0.5 0.5 -0.3 0.2\nb 0 0 0.1 -0.1\n"
            "layer 4 2\nw 1 0 0.2 0 0 1 0 0.3\nb 0 0\n",
            device + 1, device);
    }
    auto set = MicroNetworkSet::parse(laws);
    ASSERT_TRUE(set) << set.error().display();
    Circuit c = made(fuzz_body);
    for (std::size_t d = 0; d < 2; ++d) ASSERT_TRUE(c.set_law(d, std::move(set->networks[d])));
    c.reset();
    c.step(0);
    allocations = 0;
    counting = true;
    double sum = 0;
    for (int k = 0; k < 2000; ++k) {
        sum += c.step(0.3 * std::sin(k * 0.05));
        if (k == 700) c.set_learned(false);
        if (k == 1400) c.set_learned(true);
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
    EXPECT_TRUE(std::isfinite(sum));
}

}  // namespace
}  // namespace ondrel::spice
