#include "app/protocol/message.hpp"
#include "app/protocol/state.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

Block block(std::int64_t id, std::string asset, std::vector<Control> controls) {
    Block b;
    b.id = id;
    b.name = "Block " + std::to_string(id);
    b.format = Format::netlist;
    b.asset = std::move(asset);
    b.oversampling = 2;
    b.controls = std::move(controls);
    b.laws = "law";
    b.build.latency = 32;
    return b;
}

RigState stateAt(std::int64_t revision) {
    RigState s;
    s.revision = revision;
    s.rig = Rig{-1, 2, {block(10, "aa", {Control{"Gain", 0.1}, Control{"Tone", 0.2}}), block(11, "bb", {})}};
    s.io.sampleRate = 48000;
    s.metronome.bpm = 90;
    s.midi.disabled = {"Keys"};
    return s;
}

RigState fullAt(std::int64_t revision) {
    RigState s;
    s.revision = revision;
    s.rig.inputDb = 6;  // marks the incoming state
    return s;
}

const char* nameOf(Applied a) {
    switch (a) {
    case Applied::unchanged: return "unchanged";
    case Applied::changed: return "changed";
    case Applied::outOfStep: return "outOfStep";
    }
    return "?";
}

TEST(RigStateApply, revisionRule) {
    // The mirror is at revision 5; every message kind at a revision below, at, one above and two above.
    struct Case {
        const char* name;
        Message message;
        Applied applied;
        std::int64_t revision;  // of the state kept
    };
    const Case cases[] = {
        {"state below", StateMessage{fullAt(4)}, Applied::unchanged, 5},
        {"state at", StateMessage{fullAt(5)}, Applied::changed, 5},
        {"state one above", StateMessage{fullAt(6)}, Applied::changed, 6},
        {"state two above", StateMessage{fullAt(7)}, Applied::changed, 7},
        {"welcome below", Welcome{1, "e", {}, fullAt(0)}, Applied::unchanged, 5},
        {"welcome at", Welcome{1, "e", {}, fullAt(5)}, Applied::changed, 5},
        {"welcome two above", Welcome{1, "e", {}, fullAt(7)}, Applied::changed, 7},
        {"control below", ControlMoved{4, 10, 0, 0.9}, Applied::unchanged, 5},
        {"control far below", ControlMoved{3, 10, 0, 0.9}, Applied::unchanged, 5},
        {"control at", ControlMoved{5, 10, 0, 0.9}, Applied::unchanged, 5},
        {"control one above", ControlMoved{6, 10, 1, 0.9}, Applied::changed, 6},
        {"control two above", ControlMoved{7, 10, 0, 0.9}, Applied::outOfStep, 5},
        {"control unknown block", ControlMoved{6, 99, 0, 0.9}, Applied::outOfStep, 5},
        {"control index at count", ControlMoved{6, 10, 2, 0.9}, Applied::outOfStep, 5},
        {"control negative index", ControlMoved{6, 10, -1, 0.9}, Applied::outOfStep, 5},
        {"control on block without controls", ControlMoved{6, 11, 0, 0.9}, Applied::outOfStep, 5},
        {"done", Done{1}, Applied::unchanged, 5},
        {"refused", Refused{1, Reason::full, "x"}, Applied::unchanged, 5},
        {"meters", Meters{}, Applied::unchanged, 5},
        {"tuner", Tuner{}, Applied::unchanged, 5},
        {"voice", Voice{}, Applied::unchanged, 5},
        {"voice take", VoiceTake{}, Applied::unchanged, 5},
        {"voice report", VoiceReport{}, Applied::unchanged, 5},
        {"inspected", Inspected{block(12, "cc", {})}, Applied::unchanged, 5},
        {"asset", AssetMessage{}, Applied::unchanged, 5},
        {"midi learned", MidiLearned{}, Applied::unchanged, 5},
        {"midi activity", MidiActivity{}, Applied::unchanged, 5},
    };
    const RigState mirror = stateAt(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto [kept, applied] = mirror.apply(c.message);
        EXPECT_STREQ(nameOf(applied), nameOf(c.applied));
        EXPECT_EQ(kept.revision, c.revision);
        const bool replaced = std::holds_alternative<StateMessage>(c.message) || std::holds_alternative<Welcome>(c.message);
        if (applied == Applied::changed && replaced)
            EXPECT_EQ(kept.rig.inputDb, 6);  // the incoming state itself
        else
            EXPECT_EQ(kept.rig.inputDb, -1);  // the mirror's own rig
        if (applied != Applied::changed) {
            EXPECT_EQ(kept.rig.blocks[0].controls[1].value, 0.2);
        }
    }
    EXPECT_EQ(mirror.revision, 5);  // apply never changes the state it is called on
}

TEST(RigStateApply, controlChangeReplacesOnlyThatValue) {
    const RigState mirror = stateAt(5);
    auto [next, applied] = mirror.apply(ControlMoved{6, 10, 1, 0.75});
    ASSERT_EQ(applied, Applied::changed);
    EXPECT_EQ(next.revision, 6);
    const Block& moved = next.rig.blocks[0];
    EXPECT_EQ(moved.id, 10);
    EXPECT_EQ(moved.name, "Block 10");
    EXPECT_EQ(moved.controls[0].value, 0.1);
    EXPECT_EQ(moved.controls[1].name, "Tone");
    EXPECT_EQ(moved.controls[1].value, 0.75);
    EXPECT_EQ(moved.build.latency, 32);
    EXPECT_EQ(moved.laws, "law");
    EXPECT_EQ(next.rig.blocks[1].asset, "bb");
    EXPECT_EQ(next.rig.inputDb, -1);
    EXPECT_EQ(next.rig.outputDb, 2);
    EXPECT_EQ(next.io.sampleRate, 48000);
    EXPECT_EQ(next.metronome, mirror.metronome);
    EXPECT_EQ(next.midi.disabled, mirror.midi.disabled);
    EXPECT_EQ(mirror.rig.blocks[0].controls[1].value, 0.2);
}

TEST(RigStateApply, readLinesFollowTheRule) {
    const RigState mirror = stateAt(7);
    auto [kept, applied] = mirror.apply(Message::fromLine(
        R"({"type":"welcome","protocol":1,"engine":"e","capabilities":{"formats":[],"oversampling":[1],"max_blocks":128},"state":{"revision":0,"rig":{}}})"));
    EXPECT_EQ(applied, Applied::unchanged);
    EXPECT_EQ(kept.revision, 7);
    EXPECT_EQ(kept.rig.blocks.size(), 2u);
}

TEST(Rig, setupAndSnapshotFollowTheChain) {
    Rig rig = stateAt(1).rig;
    rig.blocks.push_back(block(12, "cc", {Control{"Mix", 1}}));
    rig.blocks[1].bypassed = true;
    rig.blocks[2].learned = true;

    RigSetup setup = rig.setup();
    EXPECT_EQ(setup.inputDb, -1);
    EXPECT_EQ(setup.outputDb, 2);
    ASSERT_EQ(setup.blocks.size(), 3u);
    EXPECT_EQ(setup.blocks[0], (SetupBlock{"aa", false, 2, {Control{"Gain", 0.1}, Control{"Tone", 0.2}}, "law", false}));
    EXPECT_TRUE(setup.blocks[1].bypassed);
    EXPECT_TRUE(setup.blocks[2].learned);

    Snapshot snapshot = rig.snapshot();
    EXPECT_EQ(snapshot.inputDb, -1.0);
    EXPECT_EQ(snapshot.outputDb, 2.0);
    ASSERT_EQ(snapshot.blocks.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(snapshot.blocks[i].position, static_cast<std::int64_t>(i));
    EXPECT_EQ(snapshot.blocks[2], (SnapshotBlock{2, "cc", false, {Control{"Mix", 1}}}));
}

TEST(Block, copyWithKeepsWhatIsNotGiven) {
    Block b = block(10, "aa", {Control{"Gain", 0.1}});
    b.format = Format::nam;
    Block c = b.copyWith({.controls = std::vector<Control>{Control{"Gain", 0.9}}});
    EXPECT_EQ(c.id, 10);
    EXPECT_EQ(c.format, Format::nam);
    EXPECT_EQ(c.oversampling, 2);
    EXPECT_EQ(c.name, b.name);
    EXPECT_EQ(c.laws, "law");
    EXPECT_EQ(c.build.latency, 32);
    EXPECT_EQ(c.controls[0].value, 0.9);
    EXPECT_EQ(b.copyWith({.laws = std::nullopt}).laws, "law");
    EXPECT_EQ(b.copyWith({.asset = "zz", .bypassed = true}).asset, "zz");
}

TEST(MidiDevice, equalityAndHash) {
    EXPECT_EQ((MidiDevice{"Pad", true, false}), (MidiDevice{"Pad", true, false}));
    EXPECT_NE((MidiDevice{"Pad", true, false}), (MidiDevice{"Pad", true, true}));
    EXPECT_EQ(std::hash<MidiDevice>{}(MidiDevice{"Pad", true, false}), std::hash<MidiDevice>{}(MidiDevice{"Pad", true, false}));
}

}  // namespace
}  // namespace ondrel::app
