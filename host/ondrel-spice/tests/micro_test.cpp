// Controls of a running circuit (pots with their tapers, delay lines, oscillators, a refused
// singular pot update), the fit of learned laws to its devices, and learned laws in the running
// solver: installed, blended with the device's own law near the ends of their range, switched.
#include "ondrel-spice/micro.hpp"
#include "ondrel-spice/netlist.hpp"
#include "ondrel-spice/solver.hpp"

#include "netlist_helpers.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace ondrel::spice {
namespace {

Circuit built(const std::string& body, double rate = 48000) {
    return testing::circuit_or_abort("controls\nVin in 0\n" + body + "\n.input Vin\n", rate);
}

TEST(CircuitControl, PotTapersPlaceTheWiper) {
    struct Case {
        const char* taper;
        double position;
        double share;  // of R from the low end to the wiper
    };
    const std::vector<Case> cases = {
        {"lin", 0.25, 0.25},    {"lin", 0.0, 0.001},    {"lin", 1.0, 0.999},     {"log", 0.5, 0.1},
        {"log", 0.25, 0.05},    {"log", 0.75, 0.55},    {"log", 0.0, 0.0002},    {"antilog", 0.5, 0.9},
        {"antilog", 0.25, 0.45}, {"antilog", 1.0, 0.9998}, {"lin", -3.0, 0.001},   {"lin", 7.0, 0.999},
    };
    for (const Case& c : cases) {
        Circuit circuit = built(fmt::format("V1 vcc 0 DC 9\nPvol vcc out 0 10k taper={} pos=0.6\n.output out\n", c.taper));
        circuit.step(0);
        ASSERT_TRUE(circuit.set_control(0, c.position));
        // A resistive divider follows on the very next sample, without a reset.
        EXPECT_NEAR(circuit.step(0), 9 * c.share, 1e-6) << c.taper << " " << c.position;
        EXPECT_EQ(circuit.controls[0].value, std::clamp(c.position, 0.0, 1.0));
    }
}

TEST(CircuitControl, UnchangedAndNaNPositionsDoNothing) {
    Circuit circuit = built("V1 vcc 0 DC 9\nPvol vcc out 0 10k pos=0.5\n.output out\n");
    ASSERT_TRUE(circuit.set_control(0, 0.3));
    EXPECT_FALSE(circuit.settled);
    circuit.reset();
    ASSERT_TRUE(circuit.settled);
    circuit.port_system.reuse = true;
    EXPECT_TRUE(circuit.set_control(0, 0.3));
    EXPECT_TRUE(circuit.set_control(0, std::nan("")));
    EXPECT_TRUE(circuit.settled);
    EXPECT_TRUE(circuit.port_system.reuse);
    EXPECT_EQ(circuit.controls[0].value, 0.3);
}

TEST(CircuitControl, DelayAndOscillatorTargets) {
    const double rate = 48000;
    Circuit delay = built("A1 out 0 in 0 min=1m max=4m\nR1 out 0 1k\n.output out\n", rate);
    ASSERT_EQ(delay.control_count(), 1u);
    const std::vector<std::pair<double, double>> delays = {{0.0, 48}, {1.0, 192}, {0.5, 96}};
    for (const auto& [position, samples] : delays) {
        delay.set_control(0, position);
        EXPECT_NEAR(delay.delays[0].target, samples, 1e-9) << position;
    }

    Circuit sweep = built("V1 a 0 SIN(0 1 1) min=0.5 max=2\nR1 a 0 1k\nR2 in 0 1k\n.output a\n", rate);
    ASSERT_EQ(sweep.control_count(), 1u);
    const double phase = sweep.oscillators[0].phase;
    sweep.set_control(0, 0.5);
    EXPECT_NEAR(sweep.oscillators[0].increment, 1.0 / rate, 1e-18);
    sweep.set_control(0, 1.0);
    EXPECT_NEAR(sweep.oscillators[0].increment, 2.0 / rate, 1e-18);
    EXPECT_EQ(sweep.oscillators[0].phase, phase);  // the phase runs on
}

TEST(CircuitControl, SingularPotUpdateKeepsTheOldPosition) {
    // Node a hangs on the pot's lower leg and a conductance of -1/2.5k: at a lower leg of 2.5k
    // (position 0.25) nothing holds the node any more.
    Circuit circuit = built("Pp a a 0 10k pos=0.5\nG1 a 0 a 0 -0.0004\nR1 in 0 1k\n.output a\n");
    const std::vector<double> before = circuit.resistor_delta;
    circuit.step(0);
    EXPECT_FALSE(circuit.set_control(0, 0.25));
    EXPECT_EQ(circuit.controls[0].value, 0.5);
    EXPECT_EQ(circuit.resistor_delta, before);
    EXPECT_TRUE(std::isfinite(circuit.step(0)));
    EXPECT_TRUE(circuit.set_control(0, 0.8));
    EXPECT_EQ(circuit.controls[0].value, 0.8);
}

MicroNetwork network(const std::string& signature, std::size_t ports) {
    MicroNetwork n;
    n.signature = signature;
    n.ports = ports;
    return n;
}

TEST(LearnedLawFit, DeviceIndexPortsThenKind) {
    Circuit circuit = built(
        "V1 vcc 0 DC 9\nR1 vcc a 10k\nD1 a 0 dd\nR2 vcc p 100k\nU1 p in 0 tri\nR3 vcc s 1k\nU2 s in s 0 pen\n"
        ".model dd D(IS=1e-14)\n.model tri CLTRIODE(MU=100 K=1.73e-6)\n.model pen PENTODE()\n.output a\n");
    ASSERT_EQ(circuit.devices.size(), 3u);
    const auto text = [&](std::uint64_t index, const MicroNetwork& n) {
        auto fit = check_law_fits(circuit.devices, index, n);
        return fit ? std::string("ok") : fit.error().display();
    };
    const std::string prefix = "unsupported circuit: micro network: ";
    EXPECT_EQ(text(0, network("diode D1 #0", 1)), "ok");
    EXPECT_EQ(text(0, network(" \xE2\x80\x83" "diode #0", 1)), "ok");
    EXPECT_EQ(text(3, network("diode #3", 1)), prefix + "the circuit has no device 3");
    EXPECT_EQ(text(1, network("triode #1", 2)), "ok");
    EXPECT_EQ(text(0, network("bjt Q1 #0", 1)), prefix + "device 0 is a diode, the network stands for `bjt Q1 #0`");
    // A triode network given to a pentode fails on the port count first.
    EXPECT_EQ(text(2, network("triode #2", 2)), prefix + "device 2 has 3 ports, the network 2");
    EXPECT_EQ(text(2, network("pentode #2", 3)), "ok");
}

// A one-port law without a hidden layer: i = scale · sinh(gain · v + bias), trusted on [low, high].
std::string sinh_law(const std::string& signature, double scale, double gain, double bias = 0, double low = -2,
                     double high = 2) {
    return fmt::format(
        "ondrel-spice micro 1\nnets 1\nsignature {}\nports 1\ninput_mean 0\ninput_scale 1\noutput_scale {}\n"
        "low {}\nhigh {}\nlayers 1\nlayer 1 1\nw {}\nb {}\n",
        signature, scale, low, high, gain, bias);
}

MicroNetwork law_of(const std::string& text) {
    auto set = MicroNetworkSet::parse(text);
    if (!set || set->networks.size() != 1) {
        ADD_FAILURE() << (set ? std::string("not one network") : set.error().display());
        std::abort();
    }
    return std::move(set->networks.front());
}

// One diode after 1k: its own law passes the negative half of a 2 V sine; the learned law below
// is odd and clips both halves near 0.27 V.
const std::string half_clipper = "R1 in a 1k\nD1 a 0 si\n.model si D(IS=2.52n N=1.752)\n.output a\n";
const std::string odd_law = sinh_law("diode D1 #0", 0.001, 5);

TEST(LearnedLaw, RefusedLawsLeaveTheCircuitAsItWas) {
    Circuit circuit = built(half_clipper);
    ASSERT_TRUE(circuit.settled);
    circuit.port_system.reuse = true;
    const std::string prefix = "unsupported circuit: micro network: ";
    const std::vector<std::pair<std::uint64_t, std::string>> refused = {
        {1, prefix + "the circuit has no device 1"},
        {0, prefix + "device 0 is a diode, the network stands for `diode-pair #0`"},
    };
    for (const auto& [device, text] : refused) {
        const std::string law = device == 1 ? odd_law : sinh_law("diode-pair #0", 0.001, 5);
        auto r = circuit.set_law(device, law_of(law));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().display(), text);
    }
    EXPECT_EQ(circuit.law_count(), 0u);
    EXPECT_TRUE(circuit.port_system.reuse);
    EXPECT_TRUE(circuit.settled);

    ASSERT_TRUE(circuit.set_law(0, law_of(odd_law)));
    EXPECT_EQ(circuit.law_count(), 1u);
    EXPECT_TRUE(circuit.port_system.laws[0].in_use);
    EXPECT_FALSE(circuit.port_system.reuse);
    EXPECT_FALSE(circuit.settled);
    // A later law for the same device replaces the first.
    ASSERT_TRUE(circuit.set_law(0, law_of(sinh_law("diode #0", 0.002, 5))));
    EXPECT_EQ(circuit.law_count(), 1u);
    EXPECT_EQ(circuit.port_system.laws[0].network->output_scale[0], 0.002f);
}

TEST(LearnedLaw, TheStampBlendsNearTheRangeEndsWithAMatchingSlope) {
    Circuit circuit = built(half_clipper);
    ASSERT_TRUE(circuit.set_law(0, law_of(odd_law)));
    const MicroNetwork& law = *circuit.port_system.laws[0].network;
    const auto stamped = [&](double v) {
        double i = 0;
        circuit.stamp(&v, &i, nullptr);
        return std::pair{i, circuit.port_system.diagonal[0]};
    };
    const auto physical = [&](double v) {
        PortValues i;
        PortMatrix J;
        device_law(circuit.devices[0], &v, i, J);
        return std::pair{i[0], J[0][0]};
    };
    const auto learned = [&](double v) {
        double i = 0;
        double J[9] = {};
        law.eval(&v, &i, J);
        return std::pair{i, J[0]};
    };
    struct Case {
        double v;
        double weight;  // of the learned law
    };
    // The range is [-2, 2], its band 0.4 V at each end.
    const std::vector<Case> cases = {
        {-2.5, 0}, {-2.0, 0}, {2.0, 0}, {-1.8, 0.5}, {1.9, 0.15625}, {-1.6, 1}, {0.3, 1}, {-0.4, 1}, {1.6, 1},
    };
    for (const Case& c : cases) {
        const double expected = (1 - c.weight) * physical(c.v).first + c.weight * learned(c.v).first;
        EXPECT_NEAR(stamped(c.v).first, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << c.v;
    }
    // The conductance is the slope of the blended current, the weight's own slope included.
    for (double v : {-1.95, -1.8, -1.7, -1.0, 0.1, 0.5, 1.7, 1.85}) {
        const double h = 1e-6;
        const double slope = (stamped(v + h).first - stamped(v - h).first) / (2 * h);
        const double g = stamped(v).second;
        EXPECT_NEAR(g, slope, 1e-5 * std::max(std::fabs(slope), 1e-3)) << v;
    }
    // Switched off, the device's own law alone, wherever the voltage lies.
    circuit.set_learned(false);
    for (double v : {-1.8, 0.3, 0.6}) {
        EXPECT_EQ(stamped(v).first, physical(v).first) << v;
        EXPECT_EQ(stamped(v).second, physical(v).second) << v;
    }
}

std::vector<double> run(Circuit& circuit, std::size_t from, std::size_t count) {
    std::vector<double> y;
    for (std::size_t k = from; k < from + count; ++k) y.push_back(circuit.step(2.0 * std::sin(0.01 * static_cast<double>(k))));
    return y;
}

TEST(LearnedLaw, ALearnedDiodeLawClipsBothHalvesAndSwitchesBack) {
    Circuit own = built(half_clipper);
    Circuit learned = built(half_clipper);
    Circuit switched = built(half_clipper);
    for (Circuit* c : {&learned, &switched}) {
        ASSERT_TRUE(c->set_law(0, law_of(odd_law)));
        c->reset();
    }
    const std::size_t n = 1300;  // two periods
    const std::vector<double> a = run(own, 0, 3 * n);
    const std::vector<double> b = run(learned, 0, 3 * n);
    const auto [a_low, a_high] = std::minmax_element(a.begin(), a.end());
    const auto [b_low, b_high] = std::minmax_element(b.begin(), b.end());
    EXPECT_LT(*a_low, -1.9);  // the diode's own law blocks the negative half
    EXPECT_GT(*a_high, 0.4);
    // 2 − v = sinh(5 v) at the peaks of the learned law.
    EXPECT_NEAR(*b_high, 0.264, 0.01);
    EXPECT_NEAR(*b_low, -*b_high, 1e-6);
    EXPECT_EQ(learned.failures, 0u);

    // Switched off, the circuit plays its diode's own law from the next sample; on again, the
    // learned one.
    std::vector<double> y = run(switched, 0, n);
    switched.set_learned(false);
    const std::vector<double> off = run(switched, n, n);
    switched.set_learned(true);
    const std::vector<double> on = run(switched, 2 * n, n);
    y.insert(y.end(), off.begin(), off.end());
    y.insert(y.end(), on.begin(), on.end());
    for (std::size_t k = 0; k < 3 * n; ++k) {
        const double expected = k >= n && k < 2 * n ? a[k] : b[k];
        ASSERT_NEAR(y[k], expected, 1e-6) << k;
    }
    EXPECT_EQ(switched.failures, 0u);
}

TEST(LearnedLaw, TheNextResetSettlesWithTheLearnedLaw) {
    // With a bias the learned law drives current at 0 V: the rest point moves to where
    // −v / 1k = 0.001 · sinh(5 v + 1).
    Circuit circuit = built(half_clipper);
    EXPECT_NEAR(circuit.step(0), 0, 1e-9);
    ASSERT_TRUE(circuit.set_law(0, law_of(sinh_law("diode #0", 0.001, 5, 1))));
    circuit.reset();
    ASSERT_TRUE(circuit.settled);
    const double v = circuit.step(0);
    EXPECT_LT(v, -0.05);
    EXPECT_NEAR(-v / 1000, 0.001 * std::sinh(5 * v + 1), 1e-9);
}

}  // namespace
}  // namespace ondrel::spice
