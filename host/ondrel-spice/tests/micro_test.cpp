// Controls of a running circuit (pots with their tapers, delay lines, oscillators, a refused
// singular pot update) and the fit of learned laws to its devices.
#include "ondrel-spice/micro.hpp"
#include "ondrel-spice/netlist.hpp"
#include "ondrel-spice/solver.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace ondrel::spice {
namespace {

Circuit built(const std::string& body, double rate = 48000) {
    auto netlist = Netlist::parse("controls\nVin in 0\n" + body + "\n.input Vin\n");
    if (!netlist) {
        ADD_FAILURE() << netlist.error().display();
        std::abort();
    }
    auto circuit = Circuit::create(*netlist, rate);
    if (!circuit) {
        ADD_FAILURE() << circuit.error().display();
        std::abort();
    }
    return std::move(circuit).value();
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

}  // namespace
}  // namespace ondrel::spice
