// Circuit blocks: a netlist built by the factory (controls, latency, warnings, output gain), a
// diode clipper on the chain clipping a sine, its volume pot moved from the audio thread, a
// netlist asset added to the engine's rig, and learned laws: installed by the factory, switched on
// the audio thread, and set on a running block through the engine.
#include <gtest/gtest.h>

#if ONDREL_WITH_SPICE
#include <algorithm>
#include <cmath>

#include "ondrel-spice-schematic/convert.hpp"
#include "ondrel-spice-schematic/schematic.hpp"
#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/block_factory.hpp"
#include "ondrel-studio/engine.hpp"
#include "render_support.hpp"

namespace ondrel::engine {
namespace {

namespace p = ondrel::protocol;

// Two silicon diodes back to back after a 1k resistor clip near 0.6 V; a 100k volume pot divides
// the clipped signal down to the output. R9 has both ends on one node: the reader warns and drops it.
const std::string clipper_body =
    ".model si D(IS=2.52n N=1.752)\n"
    "Vin in 0\n"
    "R1 in clip 1k\n"
    "D1 clip 0 si\n"
    "D2 0 clip si\n"
    "R9 clip clip 1k\n"
    "Pvol clip out 0 100k taper=lin pos=1\n"
    ".input Vin\n"
    ".output out\n";

// The comment lines come after the title line.
std::string clipper_with(const std::string& lines) { return "diode clipper\n" + lines + clipper_body; }

// Must stay below clipper_body: objects at namespace scope in one file are initialised in order,
// and clipper_with reads that string.
const std::string clipper = clipper_with("");

// Builds for a rig at 48000 Hz. Stored controls and laws are passed as pointers, null for none, so
// what they point to has to live through the call.
BuildOutcome build_circuit(const std::string& text, std::uint32_t oversampling = 1,
                           const std::vector<p::Control>* stored = nullptr,
                           std::optional<float> dbu = std::nullopt, p::Format format = p::Format::netlist,
                           const LearnedLaws* laws = nullptr) {
    BuildInput input;
    input.format = format;
    input.text = text;
    input.oversampling = oversampling;
    input.stored = stored;
    input.laws = laws;
    return build_block(input, 48000, dbu);
}

// One learned law of a "laws" text: i = 0.001 · sinh(5 v) on one port, trusted from −2 V to 2 V.
// Across the clipper's diode pair it clips a 2 V sine near 0.26 V, where the diodes hold 0.6 V.
std::string odd_law(const std::string& signature) {
    // The text describes the smallest useful network, one layer with one weight. The signature is
    // the caller's, so a test can aim the same law at a fitting device or at one that must be
    // turned down.
    return "signature " + signature +
           "\nports 1\ninput_mean 0\ninput_scale 1\noutput_scale 0.001\nlow -2\nhigh 2\nlayers 1\n"
           "layer 1 1\nw 5\nb 0\n";
}

// The count in the header is taken from the list, so it agrees with the number of laws that
// follow.
std::string laws_text(const std::vector<std::string>& signatures) {
    std::string text = "ondrel-spice micro 1\nnets " + std::to_string(signatures.size()) + "\n";
    for (const std::string& s : signatures) text += odd_law(s);
    return text;
}

// Valid only while the slot lives and its left side holds a circuit; std::get throws for another
// kind of processor.
CircuitProcessor& circuit_of(BuildOutcome& out) {
    return *std::get<std::unique_ptr<CircuitProcessor>>(out.slot->left.state());
}

// The largest magnitude from the given sample on. Callers pass half the length, so the start-up of
// the circuit, the oversampler and any control glide are left out.
float circuit_peak(const std::vector<float>& y, std::size_t from) {
    float m = 0;
    for (std::size_t i = from; i < y.size(); ++i) m = std::max(m, std::abs(y[i]));
    return m;
}

// The sample index to start from must be below the length, as the sum is divided by the number of
// samples left. The squares are added in double to keep precision over thousands of samples.
float circuit_rms(const std::vector<float>& y, std::size_t from) {
    double sum = 0;
    for (std::size_t i = from; i < y.size(); ++i) sum += static_cast<double>(y[i]) * y[i];
    return static_cast<float>(std::sqrt(sum / static_cast<double>(y.size() - from)));
}

TEST(CircuitBlock, ANetlistBuildsWithItsPotItsWarningsAndTheOversamplersLatency) {
    // Latency grows by less with each doubling: 37 samples, then 7 more, then 3 more. Without
    // oversampling there is none.
    for (auto [factor, latency] : {std::pair{1u, 0u}, {2u, 37u}, {4u, 44u}, {8u, 47u}}) {
        BuildOutcome out = build_circuit(clipper, factor);
        ASSERT_FALSE(out.build.error) << *out.build.error;
        ASSERT_TRUE(out.slot);
        EXPECT_EQ(out.slot->left.kind(), ProcessorKind::circuit);
        EXPECT_EQ(out.build.latency, latency) << factor;
        EXPECT_FALSE(out.build.stereo);
        ASSERT_TRUE(out.controls);
        EXPECT_EQ(*out.controls, (std::vector<p::Control>{{"vol", 1.0f}}));
        ASSERT_EQ(out.build.warnings.size(), 1u);
        EXPECT_NE(out.build.warnings[0].find("`R9`"), std::string::npos) << out.build.warnings[0];
        // The circuit runs at the oversampled rate, for example 192000 Hz at a factor of 4.
        EXPECT_NEAR(circuit_of(out).circuit.rate, 48000.0 * factor, 1e-9);
    }
    // Stored controls are matched to the circuit's pots by name: "vol" takes its saved value and
    // "other" is dropped.
    const std::vector<p::Control> stored{{"vol", 0.25f}, {"other", 0.5f}};
    BuildOutcome kept = build_circuit(clipper, 1, &stored);
    ASSERT_TRUE(kept.slot);
    EXPECT_EQ(*kept.controls, (std::vector<p::Control>{{"vol", 0.25f}}));
    // 0.25 is exact in binary, so the float handed in and the double in the circuit compare equal.
    EXPECT_EQ(circuit_of(kept).circuit.controls[0].value, 0.25);
}

TEST(CircuitBlock, ReadingAndBuildingFailuresSayWhichControlsTheBlockKeeps) {
    // R1 has no value, so reading fails before any pot is known, and the outcome carries no
    // controls at all.
    BuildOutcome unread = build_circuit("t\nVin in 0\nR1 in out\n.output out\n");
    ASSERT_TRUE(unread.build.error);
    EXPECT_FALSE(unread.controls);
    EXPECT_FALSE(unread.slot);
    // Reads, but two sources fight over one node: the block still shows its pot.
    BuildOutcome unbuilt =
        build_circuit("t\nVin in 0\nPvol in out 0 10k pos=0.3\nV1 a 0 DC 1\nV2 a 0 DC 2\n.output out\n");
    ASSERT_TRUE(unbuilt.build.error);
    ASSERT_TRUE(unbuilt.controls);
    // The name comes from Pvol and the value from pos=0.3 in the text, as no stored controls were
    // given. Reading had finished, so they survive the failed build.
    EXPECT_EQ(*unbuilt.controls, (std::vector<p::Control>{{"vol", 0.3f}}));
    EXPECT_FALSE(unbuilt.slot);
    BuildOutcome schematic =
        build_circuit("<not a schematic", 1, nullptr, std::nullopt, p::Format::schematic);
    ASSERT_TRUE(schematic.build.error);
    EXPECT_FALSE(schematic.controls);
    EXPECT_FALSE(schematic.slot);
    // Well-formed XML this time, but with a component the converter does not know. It fails before
    // a circuit exists, so there are no controls either.
    BuildOutcome unconverted = build_circuit(
        R"(<Schematic><Element Type="Circuit.Symbol" Position="0,0" Rotation="0">)"
        R"(<Component _Type="Circuit.Teleporter" Name="T1" /></Element></Schematic>)",
        1, nullptr, std::nullopt, p::Format::schematic);
    ASSERT_TRUE(unconverted.build.error);
    EXPECT_NE(unconverted.build.error->find("not supported by the converter"), std::string::npos)
        << *unconverted.build.error;
    EXPECT_FALSE(unconverted.controls);
    EXPECT_FALSE(unconverted.slot);
}

TEST(CircuitBlock, RatedPowerAndLoudnessLinesSetTheOutputGain) {
    // The factor expected for an input calibration of 4 dBu, compared below with the gain of a
    // circuit built with that value.
    const double c = calibration_factor(4.0f);
    struct Case {
        std::string lines;
        std::optional<float> dbu;
        double gain;
    };
    // Rated power gives one over the peak voltage, sqrt(2 · 50 · 8) = sqrt(800), about 28.3 V; 2 W
    // into 4 ohm gives 4 V and a gain of 0.25. Lines with "Ohms" or "50W" are passed over, and the
    // next line that fits is used. A loudness of -12 dB gives 10^-0.3, also with a carriage return
    // at the line end. The dBu value changes the gain only when a loudness line is there.
    for (const Case& k : {
             Case{"", std::nullopt, 1.0},
             Case{"", 4.0f, 1.0},
             Case{"* rated: 50 W into 8 ohms\n", std::nullopt, 1 / std::sqrt(800.0)},
             Case{"* rated: 50 W into 8 Ohms\n* rated: 50W into 8 ohm\n", std::nullopt, 1.0},
             Case{"* rated: 50 W into 8 Ohms\n* rated: 2 W into 4 ohm\n", std::nullopt, 1 / std::sqrt(16.0)},
             Case{"* loudness: -12 dB\r\n", std::nullopt, std::pow(10.0, -0.3)},
             Case{"* loudness: -12 dB\n", 4.0f, std::pow(10.0, -0.3) * c},
         }) {
        BuildOutcome out = build_circuit(clipper_with(k.lines), 1, nullptr, k.dbu);
        ASSERT_TRUE(out.slot) << out.build.error.value_or("");
        // The tolerance is relative, because the gains run from about 0.035 to 1.
        EXPECT_NEAR(circuit_of(out).gain, k.gain, 1e-4 * k.gain) << k.lines;
    }
}

TEST(CircuitBlock, AClipperOnTheChainClipsASineAndItsPotMovesTheOutput) {
    BuildOutcome out = build_circuit(clipper, 2);
    ASSERT_TRUE(out.slot) << out.build.error.value_or("");
    test::OfflineRender r;
    r.install(0, std::move(out.slot));
    r.order({0});
    const std::size_t n = 4800;
    test::Stereo loud = r.run(test::sine(220, 48000, n, 2.0));
    // Measured over the second half, 2400 samples or 50 ms, which holds 11 periods of 220 Hz.
    const float top = circuit_peak(loud.left, n / 2);
    // The diodes hold a 2 V sine near 0.6 V, and the flattened tops raise the rms over the peak
    // well above a sine's 0.707.
    EXPECT_GT(top, 0.4f);
    EXPECT_LT(top, 0.9f);
    EXPECT_GT(circuit_rms(loud.left, n / 2) / top, 0.8f);
    // Only the left processor is installed, and both output channels carry its result.
    EXPECT_EQ(loud.left, loud.right);

    // Sent to the block while it is on the chain, so this goes through the render and not through
    // a new build. The taper is linear, so a position of 0.25 passes a quarter of the voltage.
    r.send(SlotControl{0, 0, 0.25f});
    test::Stereo quiet = r.run(test::sine(220, 48000, n, 2.0));
    // The circuit glides to the new pot position; once there the output is about a quarter.
    const float moved = circuit_peak(quiet.left, n / 2);
    EXPECT_NEAR(moved / top, 0.25f, 0.05f);
    // An index the circuit does not have changes nothing.
    r.send(SlotControl{0, 1, 1.0f});
    test::Stereo same = r.run(test::sine(220, 48000, n, 2.0));
    // The bound is 2 % instead of exact because the circuit and its glide carry their state over
    // from the run before.
    EXPECT_NEAR(circuit_peak(same.left, n / 2), moved, 0.02f * moved);
}

TEST(CircuitBlock, ANetlistAssetAddedToTheRigBuildsWithoutError) {
    Engine e{48000};
    AudioState stream = e.take_audio_state();
    using C = p::Command;
    C::PutAsset put;
    // The id is worked out from the text, and the block added below refers to the asset by it, so
    // the asset has to be put first.
    put.asset = p::asset_id(clipper);
    put.format = p::Format::netlist;
    put.text = clipper;
    put.name = "clipper";
    e.handle(p::Request{1, p::Command{put}});
    e.handle(p::Request{2, p::Command{C::AddBlock{1000, put.asset}}});
    // The position asked for is 1000 on an empty chain, and the block still becomes the first one.
    ASSERT_EQ(e.rig().blocks.size(), 1u);
    const p::Block& b = e.rig().blocks[0];
    EXPECT_FALSE(b.build.error) << *b.build.error;
    EXPECT_EQ(b.controls, (std::vector<p::Control>{{"vol", 1.0f}}));
}

TEST(CircuitBlock, LearnedLawsAreInstalledAndEachOneLeftOutIsAWarning) {
    // The part shared by the messages for laws that were read but do not fit the circuit.
    const std::string prefix = "unsupported circuit: micro network: ";
    struct Case {
        std::string laws;
        std::vector<std::string> warnings;  // after the netlist's own
        std::uint32_t learned;
    };
    // The last case mixes four laws: one without a device number, one for device 7, one of the
    // wrong kind for device 0, and one that fits, whose number is written with a space and a plus
    // sign. Each of the first three gives its own warning, in the order of the text, and does not
    // keep the fourth from being installed.
    const std::vector<Case> cases = {
        {"not laws", {"learned laws not read: unsupported circuit: micro network file: not a ondrel-spice micro network set, version 1"}, 0},
        {"ondrel-spice micro 1\nnets 0\n", {}, 0},
        // The device number follows the last "#".
        {laws_text({"diode-pair D#1/D#2 #0"}), {}, 1},
        {laws_text({"diode-pair", "diode-pair D1 #7", "diode #0", "diode-pair # +0"}),
         {"learned law `diode-pair` names no component",
          "learned law `diode-pair D1 #7` left out: " + prefix + "the circuit has no device 7",
          "learned law `diode #0` left out: " + prefix + "device 0 is a diode-pair, the network stands for `diode #0`"},
         1},
    };
    for (const Case& c : cases) {
        // Each text is built with the switch on and off. Warnings and the count of installed laws
        // must not depend on it; only whether the law is in use does.
        for (const bool learned : {true, false}) {
            const LearnedLaws laws{c.laws, learned};
            BuildOutcome out = build_circuit(clipper, 1, nullptr, std::nullopt, p::Format::netlist, &laws);
            ASSERT_TRUE(out.slot) << out.build.error.value_or("");
            // The first warning is the netlist's own about R9, so the laws' warnings start at the
            // second. The size is asserted first, so that begin() + 1 below is valid.
            ASSERT_EQ(out.build.warnings.size(), 1 + c.warnings.size()) << c.laws;
            EXPECT_EQ(std::vector<std::string>(out.build.warnings.begin() + 1, out.build.warnings.end()), c.warnings);
            EXPECT_EQ(out.build.learned, c.learned) << c.laws;
            const spice::Circuit& circuit = circuit_of(out).circuit;
            EXPECT_EQ(circuit.law_count(), c.learned);
            if (c.learned > 0) {
                // Index 0 is enough, as no case installs more than one law.
                EXPECT_EQ(circuit.port_system.laws[0].in_use, learned);
            }
        }
    }
}

TEST(CircuitBlock, SlotLearnedSwitchesTheLawsOfBothChannels) {
    const std::size_t n = 4800;
    const std::vector<float> input = test::sine(220, 48000, n, 2.0);
    const auto peak_of = [&](test::OfflineRender& r) {
        test::Stereo y = r.run(input);
        EXPECT_EQ(y.left, y.right);
        return circuit_peak(y.left, n / 2);
    };
    // Installed but switched off, so that the laws are already in the circuits when the switch
    // arrives during rendering.
    const LearnedLaws laws{laws_text({"diode-pair D1 #0"}), false};
    // Builds the circuit twice and moves the second one into the right side of the first slot.
    // Each channel then has its own circuit state, and a switch that reached only one of them
    // would break the left and right comparison in peak_of.
    const auto make = [&](const LearnedLaws* l) {
        BuildOutcome left = build_circuit(clipper, 2, nullptr, std::nullopt, p::Format::netlist, l);
        BuildOutcome right = build_circuit(clipper, 2, nullptr, std::nullopt, p::Format::netlist, l);
        EXPECT_TRUE(left.slot && right.slot);
        left.slot->right.emplace(std::move(right.slot->left));
        return std::move(left.slot);
    };
    test::OfflineRender plain;
    plain.install(0, make(nullptr));
    plain.order({0});
    test::OfflineRender r;
    r.install(0, make(&laws));
    r.order({0});

    // Built with its laws switched off, the block sounds as one built without them.
    const float own = peak_of(plain);
    // Exact equality, as a law that is not in use must not touch the arithmetic at all. Both
    // chains are fresh and get the same input.
    EXPECT_EQ(peak_of(r), own);
    EXPECT_GT(own, 0.4f);

    // Both channels turn to the learned law: it clips near 0.26 V.
    r.send(SlotLearned{0, true});
    const float learned = peak_of(r);
    // The level where the resistor and the law carry the same current: at 0.264 V the 1k resistor
    // passes (2 - 0.264) / 1000, about 1.74 mA, and 0.001 · sinh(5 · 0.264) is also about 1.74 mA.
    EXPECT_NEAR(learned, 0.264f, 0.03f);
    r.send(SlotLearned{0, false});
    // Back on the diodes' own law, but within 1 %, as the circuit comes from a different state
    // than a freshly built one.
    EXPECT_NEAR(peak_of(r), own, 0.01f * own);
    // A slot without a block, and a block without laws, ignore the switch.
    r.send(SlotLearned{5, true});
    // Slot 5 was never filled on the first chain, and this second chain has a block built without
    // laws.
    plain.send(SlotLearned{0, true});
    EXPECT_NEAR(peak_of(r), own, 0.01f * own);
    EXPECT_NEAR(peak_of(plain), own, 0.01f * own);
}

TEST(CircuitBlock, SetLawsOnARunningCircuitBlockChangesItsSound) {
    (void)test::count_allocations();
    Engine e{48000};
    AudioState stream = e.take_audio_state();
    using C = p::Command;
    // Puts a text into the engine as an asset and returns the id that later commands use to name
    // it.
    const auto put = [&](const std::string& text, p::Format format) {
        C::PutAsset asset;
        asset.asset = p::asset_id(text);
        asset.format = format;
        asset.text = text;
        e.handle(p::Request{1, p::Command{asset}});
        return asset.asset;
    };
    const std::string circuit = put(clipper, p::Format::netlist);
    const std::string laws = put(laws_text({"diode-pair D1 #0"}), p::Format::laws);
    e.handle(p::Request{2, p::Command{C::AddBlock{0, circuit}}});
    ASSERT_EQ(e.rig().blocks.size(), 1u);
    // Commands on the block name it by this id, not by its place in the chain.
    const std::uint32_t id = e.rig().blocks[0].id;
    // Renders 20 blocks of 480 samples and measures the second half, so a switch made just before
    // has 100 ms to settle. Each block starts the sine again at the same phase; 220 Hz makes 2.2
    // periods in a block, so the joins are not smooth, but the peaks compared below share that
    // input.
    const auto peak_now = [&] {
        std::vector<float> out;
        for (int i = 0; i < 20; ++i) {
            std::vector<float> left = test::sine(220, 48000, 480, 2.0);
            std::vector<float> right = left;
            // Armed only around the render call, so the vectors made by the test and the work done
            // in pump are not counted.
            test::render_armed = true;
            render(stream, left, right);
            test::render_armed = false;
            out.insert(out.end(), left.begin(), left.end());
        }
        e.pump();
        return circuit_peak(out, out.size() / 2);
    };
    // Returns the detail of the first refusal among the replies, or "done" if there is none, so
    // one comparison covers both outcomes.
    const auto refusal = [&](const C::SetLaws& c) {
        const Handled h = e.handle(p::Request{3, p::Command{c}});
        for (const p::Message& m : h.replies) {
            if (const auto* r = std::get_if<p::Refused>(&m)) return r->detail;
        }
        return std::string("done");
    };
    // Read before the first render and compared at the very end, so the count covers each state:
    // without laws, with them on, off, and on again.
    const long before = test::armed_events.load();
    const float own = peak_now();
    ASSERT_GT(own, 0.0f);

    ASSERT_EQ(refusal(C::SetLaws{id, laws}), "done");
    const p::Block& b = e.rig().blocks[0];
    EXPECT_EQ(b.laws, laws);
    EXPECT_TRUE(b.learned);
    EXPECT_EQ(b.build.learned, 1u);
    EXPECT_EQ(b.build.warnings.size(), 1u);  // the netlist's own, none of the laws
    const float learned = peak_now();
    // About 0.26 V against 0.6 V is a ratio near 0.44, so 0.6 leaves room while still ruling out
    // an unchanged sound.
    EXPECT_LT(learned, 0.6f * own);

    // Off: the block keeps its laws for later and plays its diodes' own law again.
    ASSERT_EQ(refusal(C::SetLaws{id, std::nullopt}), "done");
    EXPECT_FALSE(e.rig().blocks[0].learned);
    EXPECT_EQ(e.rig().blocks[0].laws, laws);
    EXPECT_NEAR(peak_now(), own, 0.01f * own);
    // The same laws again switch them on without a rebuild.
    ASSERT_EQ(refusal(C::SetLaws{id, laws}), "done");
    EXPECT_NEAR(peak_now(), learned, 0.01f * learned);
    EXPECT_EQ(test::armed_events.load(), before) << "the render allocated or freed";

    // The id names an asset that exists, but its format is a netlist, so the command is refused
    // with that id in the message.
    EXPECT_EQ(refusal(C::SetLaws{id, circuit}), fmt::format("{} is not a set of learned laws", circuit));
}

// The clipper drawn as a schematic: parts 1000 apart, each terminal tied to its net by a
// zero-length wire with a net label (a Ground symbol for net 0).
std::string clipper_schematic() {
    // The order of the nets has to match the order in which component_terminals lists the
    // terminals, because they are paired by index. For the potentiometer that is the two ends
    // first and the wiper last.
    struct Part {
        std::string kind;
        std::string attributes;
        std::vector<std::string> nets;
    };
    const std::vector<Part> parts = {
        {"Input", "Name=\"In\"", {"in", "0"}},
        {"Resistor", "Name=\"R1\" Resistance=\"1k\"", {"in", "clip"}},
        {"Diode", "Name=\"D1\" IS=\"2.52 nA\" n=\"1.752\"", {"clip", "0"}},
        {"Diode", "Name=\"D2\" IS=\"2.52 nA\" n=\"1.752\"", {"0", "clip"}},
        {"Potentiometer", "Name=\"Volume\" Resistance=\"100k\" Wipe=\"1\" Sweep=\"Linear\"", {"clip", "0", "out"}},
        {"Speaker", "Name=\"Out\" Impedance=\"\xE2\x88\x9E\"", {"out", "0"}},
    };
    std::string symbols, ties;
    for (std::size_t n = 0; n < parts.size(); ++n) {
        const Part& part = parts[n];
        // Stands in for the symbol that the reader will make from the XML, to learn where its
        // terminals land. Kind and position must agree with the element written below, or the
        // labels would miss the terminals.
        spice::SchematicSymbol probe;
        probe.kind = part.kind;
        probe.position = {static_cast<std::int32_t>(1000 * n), 0};
        symbols += fmt::format(
            "<Element Type=\"Circuit.Symbol, Circuit\" Position=\"{},0\" Rotation=\"0\" Flip=\"false\">"
            "<Component _Type=\"Circuit.{}, Circuit\" {}/></Element>\n",
            1000 * n, part.kind, part.attributes);
        const auto terminals = spice::component_terminals(probe);
        EXPECT_TRUE(terminals) << part.kind;
        // An unknown kind has already been recorded as a failure; testing terminals here keeps it
        // from being dereferenced.
        for (std::size_t i = 0; terminals && i < part.nets.size(); ++i) {
            const spice::GridPoint at = spice::place(probe, (*terminals)[i].offset);
            const std::string point = fmt::format("{},{}", at.x, at.y);
            ties += "<Element Type=\"Circuit.Wire, Circuit\" A=\"" + point + "\" B=\"" + point + "\"/>\n";
            // Parts are joined by name alone: two labels with the same WireName form one net
            // although their symbols lie far apart, and each Ground symbol ties its point to net
            // 0.
            const std::string tie = part.nets[i] == "0" ? "<Component _Type=\"Circuit.Ground, Circuit\"/>"
                                                        : "<Component _Type=\"Circuit.NamedWire, Circuit\" WireName=\"" +
                                                              part.nets[i] + "\"/>";
            ties += "<Element Type=\"Circuit.Symbol, Circuit\" Position=\"" + point + "\" Rotation=\"0\">" + tie +
                    "</Element>\n";
        }
    }
    return "<Schematic>\n" + symbols + ties + "</Schematic>\n";
}

TEST(CircuitBlock, ASchematicBuildsAndClipsWithItsOwnOrItsLearnedLaws) {
    const std::string schematic = clipper_schematic();
    const std::size_t n = 4800;
    // Takes the outcome by value because the slot is moved onto the chain. A missing slot is
    // recorded and gives 0, which then fails the caller's bounds too.
    const auto peak_of = [&](BuildOutcome out) {
        EXPECT_TRUE(out.slot) << out.build.error.value_or("");
        if (!out.slot) return 0.0f;
        test::OfflineRender r;
        r.install(0, std::move(out.slot));
        r.order({0});
        return circuit_peak(r.run(test::sine(220, 48000, n, 2.0)).left, n / 2);
    };
    BuildOutcome own = build_circuit(schematic, 2, nullptr, std::nullopt, p::Format::schematic);
    ASSERT_FALSE(own.build.error) << *own.build.error;
    ASSERT_TRUE(own.controls);
    // The pot keeps the name it has in the drawing, "Volume", whereas the netlist's Pvol shows up
    // as "vol".
    EXPECT_EQ(*own.controls, (std::vector<p::Control>{{"Volume", 1.0f}}));
    EXPECT_EQ(own.build.latency, 37u);
    const float clipped = peak_of(std::move(own));
    EXPECT_GT(clipped, 0.4f);
    EXPECT_LT(clipped, 0.9f);

    // Device 0 of the converted circuit is the pair, so the two diodes drawn separately were
    // joined into one device as in the netlist. The law therefore installs, and the peak matches
    // the 0.264 V expected there.
    const LearnedLaws laws{laws_text({"diode-pair D1/D2 #0"}), true};
    BuildOutcome learned = build_circuit(schematic, 2, nullptr, std::nullopt, p::Format::schematic, &laws);
    EXPECT_EQ(learned.build.learned, 1u);
    EXPECT_NEAR(peak_of(std::move(learned)), 0.264f, 0.03f);
}

}  // namespace
}  // namespace ondrel::engine
#endif
