/*
 * Checks the small neural networks that stand in for device laws, from their text form to the
 * currents they give. Networks are written as text by the helpers and go through
 * MicroNetworkSet::parse, which returns either the packed networks or an error whose exact wording
 * is compared. The evaluation tests then pass port voltages to eval, which fills a current vector
 * and a Jacobian whose rows are three entries apart whatever the port count. The last test covers
 * law_weight, which fades a network out towards the edge of its range, and blend_laws, which uses
 * that weight to mix two laws.
 */
#include "ondrel-spice/surrogate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ondrel::spice {
namespace {

// A one-port diode law with one hidden layer of eight units.
std::string diode_network(const std::string& signature = "diode D1 #3") {
    // The failure tests find and replace pieces of this text, such as "ports 1" or "b -0.05", so a
    // change in spacing or numbers here has to be carried over to them.
    return "signature " + signature +
           "\n"
           "ports 1\n"
           "input_mean 0.3\n"
           "input_scale 0.2\n"
           "output_scale 0.001\n"
           "low -1\n"
           "high 1\n"
           "layers 2\n"
           "layer 1 8\n"
           "w 0.5 -1.2 2.0 0.7 -0.3 1.5 -2.5 0.9\n"
           "b 0.1 0.2 -0.1 0 0.3 -0.2 0.05 0.4\n"
           "layer 8 1\n"
           "w 0.3 0.2 -0.4 0.5 0.1 -0.6 0.25 0.35\n"
           "b -0.05\n";
}

// The count is independent of the body, so a test can announce more networks than it supplies: a
// count of 2 with one network gives the "ends early" error.
std::string set_of(const std::string& body, int count = 1) {
    return "ondrel-spice micro 1\nnets " + std::to_string(count) + "\n" + body;
}

// Turns success and failure into one string, so a table row can expect either "ok" or the full
// message.
std::string display_of(const std::string& text) {
    auto set = MicroNetworkSet::parse(text);
    return set ? std::string("ok") : set.error().display();
}

TEST(MicroNetworkSetParse, ReadsAndPacksTheExampleSet) {
    auto set = MicroNetworkSet::parse(set_of(diode_network()));
    ASSERT_TRUE(set) << set.error().display();
    ASSERT_EQ(set->networks.size(), 1u);
    const MicroNetwork& net = set->networks[0];
    EXPECT_EQ(net.signature, "diode D1 #3");
    // The kind is the first word of the signature and the number is what follows the # sign.
    EXPECT_EQ(net.kind_word(), "diode");
    EXPECT_EQ(net.device_number(), 3u);
    EXPECT_EQ(net.ports, 1u);
    ASSERT_EQ(net.layers.size(), 2u);
    // Strides are the output count rounded up to a multiple of four: 8 outputs stay at 8, while 1
    // output takes 4.
    EXPECT_EQ(net.layers[0].stride, 8u);
    EXPECT_EQ(net.layers[1].stride, 4u);
    // The packed weights have one row per input, each a stride long, so eight inputs to one output
    // fill 32 slots.
    EXPECT_EQ(net.layers[1].packed.size(), 8u * 4u);
    // Row 2, column 0 is the third weight of the second layer. Weights are read as float and then
    // widened, so the expected value takes the same path; the double -0.4 would not compare equal.
    // The slot after it is padding and has to be zero.
    EXPECT_EQ(net.layers[1].packed[2 * 4], static_cast<double>(-0.4f));
    EXPECT_EQ(net.layers[1].packed[2 * 4 + 1], 0.0);
    EXPECT_EQ(net.input_scale[0], 0.2f);
}

TEST(MicroNetworkSetParse, LayoutTolerances) {
    const std::string ok = "ok";
    struct Case {
        std::string text;
        std::string expected;
    };
    const std::string file = "unsupported circuit: micro network file: ";
    const std::string header = file + "not a ondrel-spice micro network set, version 1";
    const std::string nets = file + "expected `nets <count>`";
    // Blanks around the header and empty lines between the parts are tolerated, but the header is
    // case sensitive. The nets line must start in the first column and have a space after the
    // word; a plus sign is accepted, a minus sign is not. Text after the announced number of
    // networks is not read, which is why the garbage row passes.
    const std::vector<Case> cases = {
        {"ondrel-spice micro 1\nnets 0\n", ok},
        {"  ondrel-spice micro 1 \r\n\r\nnets   +0", ok},
        {"Ondrel-spice micro 1\nnets 0\n", header},
        {"ondrel-spice micro 2\nnets 0\n", header},
        {"", header},
        {" \n\t\n", header},
        {"ondrel-spice micro 1\n nets 0\n", nets},
        {"ondrel-spice micro 1\nnets\t0\n", nets},
        {"ondrel-spice micro 1\nnets -1\n", nets},
        {"ondrel-spice micro 1\nnets\n", nets},
        {"ondrel-spice micro 1\nnets +\n", nets},
        {"ondrel-spice micro 1\n", nets},
        {set_of(diode_network(), 2), file + "ends early"},
        {set_of(diode_network() + "garbage\nmore garbage"), ok},
        {set_of("\n\n" + diode_network()), ok},
    };
    for (const Case& c : cases) EXPECT_EQ(display_of(c.text), c.expected) << c.text;
}

// Replaces the first occurrence of a line start in the example network.
std::string edited(const std::string& from, const std::string& to) {
    std::string body = diode_network();
    const auto at = body.find(from);
    // If the example network no longer contains the text, this records which text was missing, and
    // the replace below then throws because npos lies past the end of the string.
    EXPECT_NE(at, std::string::npos) << from;
    body.replace(at, from.size(), to);
    return set_of(body);
}

TEST(MicroNetworkSetParse, FormAndCheckFailures) {
    const std::string file = "unsupported circuit: micro network file: ";
    // The two prefixes tell the stages apart: "micro network file" is for text that can't be read,
    // "micro network" for values that were read but fail a check.
    const std::string net = "unsupported circuit: micro network: ";
    const std::string range = net + "a scale is zero, a range is empty or a number is not finite";
    struct Case {
        std::string from, to, expected;
    };
    // Keywords match as prefixes, so "ports1" reads as ports 1, while "layers 1 8" leaves an s
    // where the first size should be. Extra numbers after the two layer sizes are ignored. Values
    // are judged as floats: 1e-45 rounds to the smallest subnormal and passes as a non-zero scale,
    // but 1e39 becomes infinite. A high bound equal to the low one counts as empty. Declaring
    // "layer 8 2" keeps the input width right but needs 16 weights where 8 are given, and reports
    // the misfit message.
    const std::vector<Case> cases = {
        {"ports 1", "ports1", "ok"},
        {"ports 1", " ports 1", file + "expected `ports`"},
        {"ports 1", "ports one", file + "a count is not a number"},
        {"layer 1 8", "layer 1", file + "a layer needs its inputs and outputs"},
        {"layer 1 8", "layer 1 x", file + "a size is not a number"},
        {"layer 1 8", "layer 1 8 9", "ok"},
        {"layer 1 8", "layers 1 8", file + "a size is not a number"},
        {"b -0.05", "b -0.05 word", file + "a value is not a number"},
        {"ports 1", "ports 5", net + "a device has one to three ports"},
        {"input_scale 0.2", "input_scale 0.2 0.3", net + "a mean, a scale or a range does not match the ports"},
        {"input_scale 0.2", "input_scale -1", range},
        {"output_scale 0.001", "output_scale 0", range},
        {"input_scale 0.2", "input_scale 1e-45", "ok"},
        {"input_mean 0.3", "input_mean inf", range},
        {"input_mean 0.3", "input_mean 1e39", range},
        {"high 1", "high -1", range},
        {"layer 8 1", "layer 8 2", net + "a layer does not fit the one before it"},
        {"b 0.1 0.2 -0.1 0 0.3 -0.2 0.05 0.4", "b 0.1 0.2 -0.1 0 0.3 -0.2 0.05 NaN", net + "a weight is not finite"},
    };
    for (const Case& c : cases) EXPECT_EQ(display_of(edited(c.from, c.to)), c.expected) << c.to;

    // Every value is read before any check: port count 5 with a word among the weights fails
    // with the word.
    std::string both = diode_network();
    // Both search strings are seven characters long, the length passed to replace.
    both.replace(both.find("ports 1"), 7, "ports 5");
    both.replace(both.find("b -0.05"), 7, "b -0.05 x");
    EXPECT_EQ(display_of(set_of(both)), file + "a value is not a number");
}

// Builds a network with one hidden layer, zero means and biases, unit scales, ranges of -1 to 1
// and weights of 0.1. Two layer blocks are written for any non-zero layers value, so the argument
// changes just the announced count.
std::string layered(std::size_t ports, std::size_t hidden, std::size_t last_outputs, std::size_t layers = 2) {
    // Joins n copies with single spaces and no leading blank, because the callers have already
    // written the space after the keyword.
    auto repeat = [](std::size_t n, const char* v) {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) s += std::string(i ? " " : "") + v;
        return s;
    };
    std::string t = "signature bjt Q1 #0\nports " + std::to_string(ports) + "\ninput_mean " + repeat(ports, "0") +
                    "\ninput_scale " + repeat(ports, "1") + "\noutput_scale " + repeat(ports, "1") + "\nlow " +
                    repeat(ports, "-1") + "\nhigh " + repeat(ports, "1") + "\nlayers " + std::to_string(layers) + "\n";
    // With no layers announced the text ends after the count, which reaches the check for a
    // network without layers.
    if (layers == 0) return set_of(t);
    t += "layer " + std::to_string(ports) + " " + std::to_string(hidden) + "\nw " + repeat(ports * hidden, "0.1") +
         "\nb " + repeat(hidden, "0") + "\n";
    t += "layer " + std::to_string(hidden) + " " + std::to_string(last_outputs) + "\nw " +
         repeat(hidden * last_outputs, "0.1") + "\nb " + repeat(last_outputs, "0") + "\n";
    return set_of(t);
}

TEST(MicroNetworkCheck, WidthsAndStrides) {
    const std::string net = "unsupported circuit: micro network: ";
    // A hidden width of 32 is the largest accepted, and 33 is the first one refused.
    EXPECT_EQ(display_of(layered(1, 32, 1)), "ok");
    EXPECT_EQ(display_of(layered(1, 33, 1)), net + "a hidden layer is too wide");
    EXPECT_EQ(display_of(layered(1, 4, 2)), net + "the last layer does not give one current per port");
    // Two ports are fine here; a network without layers is refused with the same message as a bad
    // port count.
    EXPECT_EQ(display_of(layered(2, 4, 2, 0)), net + "a device has one to three ports");
    auto set = MicroNetworkSet::parse(layered(3, 5, 3));
    ASSERT_TRUE(set);
    // Five outputs round up to a stride of 8 and three to 4.
    EXPECT_EQ(set->networks[0].layers[0].stride, 8u);
    EXPECT_EQ(set->networks[0].layers[1].stride, 4u);
}

TEST(MicroNetworkSignature, DeviceNumber) {
    const auto number = [](const std::string& signature) {
        MicroNetwork n;
        n.signature = signature;
        return n.device_number();
    };
    EXPECT_EQ(number("triode V1 #12"), 12u);
    EXPECT_EQ(number("diode"), std::nullopt);
    EXPECT_EQ(number("diode #+4"), 4u);
    // The last # counts, not the first, and blanks around the number are skipped. A # with no
    // number after it gives no device number, just like a signature without one.
    EXPECT_EQ(number("bjt a#1 # 7 "), 7u);
    EXPECT_EQ(number("bjt #x"), std::nullopt);
}

TEST(MicroNetworkEval, CurveValues) {
    EXPECT_DOUBLE_EQ(micro_curve(1.0), 28.0 / 36.0);
    EXPECT_DOUBLE_EQ(micro_curve_slope(0.0), 1.0);
    // At 3 the same formula gives 108 / 108 = 1 with slope zero, so the curve meets its limit
    // without a step or a kink. The checks at 2.999 confirm that the slope fades to zero rather
    // than jumping, which a solver using the derivatives relies on.
    EXPECT_EQ(micro_curve(3.0), 1.0);
    EXPECT_EQ(micro_curve(-7.0), -1.0);
    EXPECT_EQ(micro_curve_slope(3.0), 0.0);
    EXPECT_GT(micro_curve_slope(2.999), 0.0);
    EXPECT_LT(micro_curve_slope(2.999), 1e-3);
}

// A 3-port network with random-looking but fixed weights.
MicroNetwork three_port() {
    std::string t = "signature bjt Q2 #1\nports 3\ninput_mean 0.1 0.6 -0.2\ninput_scale 0.5 0.3 2\n"
                    "output_scale 0.001 0.0005 0.002\nlow -5 -5 -5\nhigh 5 5 5\nlayers 2\nlayer 3 5\nw";
    // Fifteen weights serve both layers, 3 by 5 and then 5 by 3. Neither 5 nor 3 is a multiple of
    // four, so evaluating this network also goes through padded rows.
    for (int i = 0; i < 15; ++i) t += " " + std::to_string(std::sin(1.7 * i + 0.3));
    t += "\nb 0.1 -0.2 0.3 0 0.05\nlayer 5 3\nw";
    for (int i = 0; i < 15; ++i) t += " " + std::to_string(0.8 * std::cos(0.9 * i));
    t += "\nb 0.01 -0.02 0.03\n";
    auto set = MicroNetworkSet::parse(set_of(t));
    EXPECT_TRUE(set);
    return set->networks[0];
}

TEST(MicroNetworkEval, DerivativesMatchFiniteDifferences) {
    const MicroNetwork net = three_port();
    // The first point lies at the input means, where the normalised inputs are zero; the others
    // move away from it in several directions.
    const std::vector<std::array<double, 3>> points = {{0.1, 0.6, -0.2}, {0.7, -0.3, 1.4}, {-1.0, 1.2, 0.0}};
    for (const auto& v : points) {
        std::array<double, 3> i{};
        std::array<double, 9> J{};
        net.eval(v.data(), i.data(), J.data());
        // Moving port j alone gives column j of the Jacobian. The central difference cancels the
        // first-order error of a one-sided step.
        for (std::size_t j = 0; j < 3; ++j) {
            const double h = 1e-6;
            auto up = v, down = v;
            up[j] += h;
            down[j] -= h;
            std::array<double, 3> iu{}, id{};
            // eval fills a Jacobian on each call, so the shifted calls need a place for one that
            // is then dropped.
            std::array<double, 9> scratch{};
            net.eval(up.data(), iu.data(), scratch.data());
            net.eval(down.data(), id.data(), scratch.data());
            for (std::size_t k = 0; k < 3; ++k) {
                const double numeric = (iu[k] - id[k]) / (2 * h);
                // Entry 3 * k + j is the slope of current k by voltage j. The tolerance is
                // relative, with a small absolute part for slopes close to zero.
                EXPECT_NEAR(J[3 * k + j], numeric, 1e-6 * std::fabs(numeric) + 1e-12) << k << "," << j;
            }
        }
    }
}

TEST(MicroNetworkEval, WritesOnlyThePortCorner) {
    auto set = MicroNetworkSet::parse(set_of(diode_network()));
    ASSERT_TRUE(set);
    const double v[3] = {0.3, 0, 0};
    // The sevens are markers: a one-port network may write the first current and the first
    // Jacobian entry, and the rest must still be 7 afterwards.
    double i[3] = {7, 7, 7};
    double J[9] = {7, 7, 7, 7, 7, 7, 7, 7, 7};
    set->networks[0].eval(v, i, J);
    EXPECT_NE(i[0], 7);
    EXPECT_EQ(i[1], 7);
    EXPECT_NE(J[0], 7);
    for (int k = 1; k < 9; ++k) EXPECT_EQ(J[k], 7) << k;

    // Zero weights at the means give zero current and slope; the current is odd in y.
    auto zero = MicroNetworkSet::parse(layered(2, 4, 2));
    ASSERT_TRUE(zero);
    MicroNetwork n = zero->networks[0];
    // Each layer is rebuilt through pack_layer so that the packed weights become zero together
    // with the plain ones; clearing w by itself would leave the packed 0.1 values in place.
    for (auto& layer : n.layers) layer = pack_layer(layer.inputs, layer.outputs,
                                                    std::vector<float>(layer.w.size(), 0.0f),
                                                    std::vector<float>(layer.b.size(), 0.0f));
    const double at_mean[3] = {0, 0, 0};
    double c[3] = {1, 1, 1};
    double d[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    n.eval(at_mean, c, d);
    EXPECT_EQ(c[0], 0.0);
    EXPECT_EQ(c[1], 0.0);
    // In rows of three, the two-port corner is entries 0, 1, 3 and 4. Entry 2 belongs to the third
    // port and keeps its marker of 1.
    for (int k : {0, 1, 3, 4}) EXPECT_EQ(d[k], 0.0);
    EXPECT_EQ(d[2], 1.0);

    // A comparison-based limit can turn NaN into an ordinary number. The result has to stay NaN so
    // that a diverged voltage remains visible in both the current and the slope.
    const double nan[3] = {std::nan(""), 0, 0};
    set->networks[0].eval(nan, i, J);
    EXPECT_TRUE(std::isnan(i[0]));
    EXPECT_TRUE(std::isnan(J[0]));
}

TEST(MicroNetworkEval, SingleLayerIsAnExponentialLaw) {
    // With one layer there is no hidden curve, so the output is y = 2 * v followed by sinh. At v =
    // 0.5 the current is sinh(1), about 1.175, and the slope by the chain rule is 2 * cosh(1),
    // about 3.086.
    auto set = MicroNetworkSet::parse(set_of(
        "signature diode #0\nports 1\ninput_mean 0\ninput_scale 1\noutput_scale 1\nlow -1\nhigh 1\n"
        "layers 1\nlayer 1 1\nw 2\nb 0\n"));
    ASSERT_TRUE(set);
    double i = 0, J[9] = {};
    const double v = 0.5, mv = -0.5;
    set->networks[0].eval(&v, &i, J);
    EXPECT_NEAR(i, std::sinh(1.0), 1e-15);
    EXPECT_NEAR(J[0], 2 * std::cosh(1.0), 1e-15);
    double i2 = 0, J2[9] = {};
    set->networks[0].eval(&mv, &i2, J2);
    // The symmetry is expected to be exact, bit for bit, with the sign alone changing.
    EXPECT_EQ(i2, -i);
    EXPECT_EQ(J2[0], J[0]);
    // Here y is 2e6, far beyond what sinh can hold in a double. The current becomes infinite
    // rather than being limited, so the caller has to cope with that.
    const double huge = 1e6;
    set->networks[0].eval(&huge, &i, J);
    EXPECT_TRUE(std::isinf(i));
}

TEST(LawWeight, BandAndBlend) {
    auto set = MicroNetworkSet::parse(layered(2, 4, 2));  // both ports trusted on -1 to 1
    ASSERT_TRUE(set);
    const MicroNetwork& net = set->networks[0];
    const double on_bound[2] = {1.0, 0.0};
    // The weights of the ports are multiplied, so one port on its bound brings the whole weight to
    // zero even with the other in the middle of its range.
    EXPECT_EQ(law_weight(net, on_bound).weight, 0.0);
    const double at_band[2] = {0.8, -0.8};  // margin 0.2 equals the band
    EXPECT_EQ(law_weight(net, at_band).weight, 1.0);
    const double inside[2] = {0.9, -0.95};
    const LawWeight w = law_weight(net, inside);
    // The margins to the nearest bound are 0.1 and 0.05, which are t = 0.5 and t = 0.25 of the 0.2
    // band. The smooth step t * t * (3 - 2 * t) gives 0.5 and 0.15625, and their product is
    // 0.078125.
    EXPECT_NEAR(w.weight, (0.5 * 0.5 * 2) * (0.25 * 0.25 * 2.5), 1e-12);
    // The weight's slope matches finite differences.
    for (int j = 0; j < 2; ++j) {
        double up[2] = {inside[0], inside[1]}, down[2] = {inside[0], inside[1]};
        up[j] += 1e-7;
        down[j] -= 1e-7;
        // Port 0 is near its upper bound, so its slope is negative, about -1.17; port 1 is near
        // its lower bound and has a positive slope, about 2.81.
        EXPECT_NEAR(w.dweight[j], (law_weight(net, up).weight - law_weight(net, down).weight) / 2e-7, 1e-5);
    }
    double currents[2] = {1.0, 2.0};
    double J[9] = {1, 0, 0, 0, 1, 0, 0, 0, 0};
    const double learned[2] = {3.0, 4.0};
    const double learned_J[9] = {2, 0, 0, 0, 2, 0, 0, 0, 0};
    // The mix is written over the first law's currents and J. Weight 1 would mean the learned law
    // alone.
    blend_laws(w, 2, currents, J, learned, learned_J);
    EXPECT_NEAR(currents[0], (1 - w.weight) * 1 + w.weight * 3, 1e-15);
    // The weight depends on the voltages too, so the product rule adds the current difference, 3 -
    // 1 = 2, times the weight's slope. That difference must come from the currents before mixing;
    // taken after, it would be 1.84375.
    EXPECT_NEAR(J[0], w.weight * 2 + (1 - w.weight) + 2.0 * w.dweight[0], 1e-15);
    // Both laws have zero slope here, so this entry isolates the product-rule term.
    EXPECT_NEAR(J[1], 2.0 * w.dweight[1], 1e-15);
}

}  // namespace
}  // namespace ondrel::spice
