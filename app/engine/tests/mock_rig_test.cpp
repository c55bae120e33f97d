#include "app/engine/mock_rig.hpp"

#include "app/engine/asset_id.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

std::string errorOf(std::vector<Control> (*read)(std::string_view), std::string_view text) {
    try {
        read(text);
    } catch (const FormatError& e) {
        return e.what();
    }
    return "(read)";
}

std::string describe(const std::vector<Control>& controls) {
    std::string out;
    for (const Control& c : controls) out += c.name + "=" + mockNumber(c.value) + " ";
    return out;
}

TEST(MockRig, netlistControls) {
    struct Case {
        const char* text;
        const char* controls;
    };
    const Case cases[] = {
        {"T\nV1 1 0\nP1 a b gang=drive pos=0.3\nP2 c d gang=Drive pos=0.9\n", "drive=0.3 "},
        {"T\nV1 1 0\nPvol a b\nPVOL c d\n", "vol=0.5 "},
        {"T\nV1 1 0\nP1 a b\n", "1=0.5 "},
        {"T\nV1 1 0\nA1 a b min=0 max=10 pos=7\nA2 a b pos=0.2\nR1 a b pos=0.4\n", "1=7.0 "},
        {"T\nV1 1 0\nP1 a b ; pos=0.9\n", "1=0.5 "},
        {"T\n.subckt amp a b\nV1 1 0\nPinner a b\n.ends\nPouter a b pos = 0.25\n", "outer=0.25 "},
        {"T\r\nV1 1 0\r\n* Pcomment a b\r\n.param x=1\r\nPlevel a b pos=abc\r\n", "level=0.5 "},
        {"T\nV1 1 0 min=0 max=1 pos=0.1\nI2 a b min=1 max=2\n", "1=0.1 2=0.5 "},
    };
    for (const Case& c : cases) EXPECT_EQ(describe(netlistControls(c.text)), c.controls) << c.text;

    EXPECT_EQ(errorOf(netlistControls, "only a title\n"), "line 1: a netlist needs more than a title");
    EXPECT_EQ(errorOf(netlistControls, "T\nR1 a b 1k\nPgain a b\n"),
              "no input: add a voltage source and name it with `.input <name>`");
}

TEST(MockRig, schematicControls) {
    const char* text = R"(<Schematic><Elements>)"
                       R"(<Component _Type="Circuit.Potentiometer" Name="Gain" Wipe="0.25" />)"
                       R"(<Component _Type="Circuit.Resistor" Name="R1" />)"
                       R"(<Component _Type="Circuit.VariableResistor" Wipe="x" />)"
                       R"(<Component Name="Gain" _Type="Circuit.Potentiometer" />)"
                       R"(</Elements></Schematic>)";
    EXPECT_EQ(describe(schematicControls(text)), "Gain=0.25 ?=0.5 Gain=0.5 ");
    EXPECT_EQ(errorOf(schematicControls, "<Circuit/>"), "not a LiveSPICE schematic");
}

MockAssets assetsOf(std::vector<MockAsset> items) {
    MockAssets assets;
    for (MockAsset& item : items) assets[assetIdOf(item.text)] = std::move(item);
    return assets;
}

MockAsset assetOf(Format format, std::string text) {
    MockAsset a;
    a.format = format;
    a.name = "Item";
    a.text = std::move(text);
    return a;
}

TEST(MockRig, blocksOfEveryFormat) {
    struct Case {
        Format format;
        const char* text;
        std::int64_t factor;
        std::size_t controls;
        std::int64_t latency;
        bool stereo;
        const char* error;
    };
    const Case cases[] = {
        {Format::netlist, "T\nV1 1 0\nPa a b\n", 8, 1, 47, false, ""},
        {Format::schematic, "<Schematic/>", 2, 0, 37, false, ""},
        {Format::nam, "{\"version\":\"0.5\"}", 1, 2, 0, false, ""},
        {Format::nam, "[1]", 1, 0, 0, false, "not a NAM capture"},
        {Format::nam, "not json", 1, 0, 0, false, "not a NAM capture"},
        {Format::wav, "UklGRg==", 1, 0, 64, false, ""},
        {Format::looper, "l", 4, 8, 44, false, ""},
        {Format::octaver, "o", 1, 7, 0, true, ""},
        {Format::harmonizer, "h", 1, 8, 0, true, ""},
        {Format::humbucker, "hb", 1, 2, 0, false, ""},
        {Format::p90, "p", 1, 2, 0, false, ""},
        {Format::laws, "signature x", 1, 0, 0, false,
         "learned laws are not a block: give them to a circuit (set_laws)"},
        {Format::netlist, "title only", 2, 0, 0, false, "line 1: a netlist needs more than a title"},
    };
    for (const Case& c : cases) {
        const MockAssets assets = assetsOf({assetOf(c.format, c.text)});
        const Block block = buildMockBlock(assets, 5, assetIdOf(c.text), c.factor, {});
        EXPECT_EQ(block.id, 5) << c.text;
        EXPECT_EQ(block.format, c.format) << c.text;
        EXPECT_EQ(block.oversampling, c.factor) << c.text;
        EXPECT_EQ(block.controls.size(), c.controls) << c.text;
        EXPECT_EQ(block.build.latency, c.latency) << c.text;
        EXPECT_EQ(block.build.stereo, c.stereo) << c.text;
        EXPECT_EQ(block.build.error.value_or(""), c.error) << c.text;
        EXPECT_FALSE(block.bypassed || block.learned || block.laws) << c.text;
    }
}

TEST(MockRig, rebuildingKeepsValuesByName) {
    const MockAssets assets =
        assetsOf({assetOf(Format::octaver, "o"), assetOf(Format::netlist, "T\nV1 1 0\nPnew a b pos=0.7\n")});
    const Block octaver =
        buildMockBlock(assets, 1, assetIdOf("o"), 1, {{"Dry", 0.1}, {"Sub", 0.9}, {"Gone", 0.3}});
    EXPECT_EQ(octaver.controls[0].value, 0.1);
    EXPECT_EQ(octaver.controls[3].value, 0.9);
    EXPECT_EQ(octaver.controls[1].value, 0.5);
    const Block renamed =
        buildMockBlock(assets, 2, assetIdOf("T\nV1 1 0\nPnew a b pos=0.7\n"), 1, {{"old", 0.1}});
    EXPECT_EQ(renamed.controls[0].value, 0.7);
}

TEST(MockRig, namedControlsAreClampedAndUnknownNamesIgnored) {
    const MockAssets assets = assetsOf({assetOf(Format::nam, "{}")});
    const Block block =
        withNamedControls(buildMockBlock(assets, 1, assetIdOf("{}"), 1, {}),
                          {{"Gain", 1.4}, {"Volume", std::nan("")}, {"Tone", 0.2}, {"Volume", -1}});
    EXPECT_EQ(block.controls[0].value, 1.0);
    EXPECT_EQ(block.controls[1].value, 0.0);
    EXPECT_EQ(block.controls.size(), 2u);
}

TEST(MockRig, lawsAndTheirNetworks) {
    EXPECT_EQ(networksIn("signature a\nsignature b\n signature c\nsignatures\nsignature d"), 3);
    EXPECT_EQ(networksIn(""), 0);
    Block block;
    block = withLaws(block, "aa", true, 4);
    EXPECT_EQ(block.build.learned, 4);
    Block fresh;
    fresh = withLawsOf(fresh, block);
    EXPECT_EQ(fresh.laws, "aa");
    EXPECT_TRUE(fresh.learned);
    EXPECT_EQ(fresh.build.learned, 4);
    EXPECT_EQ(withLaws(block, std::nullopt, false, 4).build.learned, 0);
}

TEST(MockRig, voiceTargets) {
    const auto target = [](std::vector<TargetNote> notes, std::optional<double> period,
                           std::optional<std::int64_t> subdivision) {
        return VoiceTarget{std::move(notes), std::nullopt, period, subdivision};
    };
    EXPECT_EQ(badTarget(target({{0, 1, 60}, {1, 1, 61}}, std::nullopt, std::nullopt)),
              "a target note from 1.0 s to 1.0 s at MIDI 61.0 is not a note");
    EXPECT_EQ(badTarget(target({{0, 1, 127.5}}, std::nullopt, std::nullopt)),
              "a target note from 0.0 s to 1.0 s at MIDI 127.5 is not a note");
    EXPECT_EQ(badTarget(target({}, 0.05, std::nullopt)),
              "a beat every 0.05 s is not a beat (more than 0.1 s)");
    EXPECT_EQ(badTarget(target({}, 0.1, std::nullopt)), "a beat every 0.1 s is not a beat (more than 0.1 s)");
    EXPECT_EQ(badTarget(target({}, 0.5, 0)), "a beat divides into 1 to 4 parts");
    EXPECT_FALSE(badTarget(target({}, std::nullopt, 5)));
    EXPECT_FALSE(badTarget(target({{0, 0.5, 60}}, 0.5, 4)));
}

}  // namespace
}  // namespace ondrel::app
