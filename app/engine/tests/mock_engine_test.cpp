// The simulated engine on scripted sessions: the transport side with its delays, the handshake,
// every refusal, and what the commands do to the rig.
#include "app/engine/mock_engine.hpp"
#include "app/engine/reverse_codec.hpp"
#include "app/engine/tests/mock_session.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::demoSeeds;
using testing::idOf;
using testing::lawsText;
using testing::MockSession;
using testing::only;

const std::string fuzz = idOf(testing::fuzzNetlist);
const std::string looper = idOf("looper");
const std::string laws = idOf(lawsText);
const std::string amp = idOf("{}");
const std::string missing = "00000000000000ff";

SetupBlock block(std::string asset, std::int64_t factor = 1, std::optional<std::string> laws = std::nullopt) {
    SetupBlock b;
    b.asset = std::move(asset);
    b.oversampling = factor;
    b.learned = laws.has_value();
    b.laws = std::move(laws);
    return b;
}

SnapshotBlock blockAt(std::int64_t position, std::string asset) {
    SnapshotBlock b;
    b.position = position;
    b.asset = std::move(asset);
    return b;
}

std::string clip() {
    return assetIdOf(testing::silentWav(1.0));
}
std::string backing() {
    return assetIdOf(testing::silentWav(6.0));
}

TEST(MockEngine, unreadableLinesGetNoAnswer) {
    MockSession s;
    for (const char* line :
         {"not json", "{}", R"({"id":1,"type":"dance"})", R"({"id":2,"type":"remove_block","block":-1})",
          R"({"id":3,"type":"add_block","at":-1,"asset":"x"})"})
        EXPECT_TRUE(s.askLine(line).empty()) << line;
    EXPECT_EQ(s.engine.state().revision, 0);
    EXPECT_EQ(s.engine.description(), "mock engine");
}

TEST(MockEngine, helloIsWelcomedWithCapabilitiesAndTheSeededRig) {
    MockSession s;
    const std::vector<Message> answer = s.ask(Hello{1, "ondrel_studio 1.0.0"});
    ASSERT_EQ(answer.size(), 2u);
    const Welcome& welcome = std::get<Welcome>(answer[0]);
    EXPECT_EQ(std::get<Done>(answer[1]).request, 1);
    EXPECT_EQ(welcome.protocol, 1);
    EXPECT_EQ(welcome.engine, "ondrel-studio mock");
    EXPECT_EQ(welcome.capabilities.formats.size(), 10u);
    EXPECT_EQ(welcome.capabilities.maxBlocks, 128);
    EXPECT_EQ(welcome.capabilities.voiceTakes, 120);
    EXPECT_EQ(welcome.capabilities.recordingSeconds, 30);
    EXPECT_TRUE(welcome.capabilities.backing && welcome.capabilities.snapshots && welcome.capabilities.voice);
    EXPECT_FALSE(welcome.capabilities.midi || welcome.capabilities.guitar || welcome.capabilities.strikes);
    EXPECT_EQ(welcome.state.revision, 0);
    ASSERT_EQ(welcome.state.rig.blocks.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(welcome.state.rig.blocks[i].id, static_cast<Integer>(i + 1));
    const Io& io = welcome.state.io;
    EXPECT_EQ(io.inputDevice, "usb");
    EXPECT_EQ(io.sampleRate, 48000);
    EXPECT_EQ(io.bufferSize, 128);
    ASSERT_EQ(io.inputs.size(), 2u);
    EXPECT_EQ(io.inputs[1].name, "Input 2");
}

TEST(MockEngine, answersArriveTwiceTheDelayLaterAndInOrder) {
    MockSession s;
    s.engine.setDelay(Millis(200));
    s.engine.send(Request{1, GetState{}}.toLine());
    s.engine.send(Request{2, Watch{false, false, false, false, false}}.toLine());
    EXPECT_TRUE(s.wait(Millis(399)).empty());
    const std::vector<Message> first = s.wait(Millis(1));
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<StateMessage>(first[0]));
    EXPECT_EQ(std::get<Done>(first[1]).request, 1);
    EXPECT_EQ(std::get<Done>(first[2]).request, 2);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(s.heard[i].at, Millis(400));

    // A lower delay lets no later line overtake the ones still waiting.
    s.engine.setDelay(Millis(1000));
    s.engine.send(Request{3, GetState{}}.toLine());
    s.engine.setDelay(Millis(0));
    s.engine.send(Request{4, GetState{}}.toLine());
    const std::vector<Message> later = s.wait(Millis(3000));
    ASSERT_EQ(later.size(), 4u);
    EXPECT_EQ(std::get<Done>(later[1]).request, 3);
    EXPECT_EQ(std::get<Done>(later[3]).request, 4);
    EXPECT_GE(s.heard[5].at, s.heard[4].at);
}

TEST(MockEngine, aZeroDelayStillWaitsForTheNextTurn) {
    MockSession s;
    s.engine.send(Request{1, GetState{}}.toLine());
    EXPECT_TRUE(s.heard.empty());
    EXPECT_EQ(s.wait(Millis(0)).size(), 2u);
}

// Every refusal leaves the state as it was and answers one "refused" without a "done".
TEST(MockEngine, everyRefusalSentence) {
    const std::string one = "unsupported: ";
    VoiceTarget early{{TargetNote{-1, 1, 60}}, std::nullopt, std::nullopt, std::nullopt};
    VoiceTarget fast{{}, std::nullopt, 0.05, std::nullopt};
    VoiceTarget split{{}, std::nullopt, 0.5, 5};
    RigSetup tooMany;
    tooMany.blocks.assign(129, block(fuzz));
    RigSetup third{0, 0, {block(fuzz), block(fuzz), block(missing)}};
    RigSetup noLaws{0, 0, {block(fuzz, 1, missing)}};
    RigSetup lawsOnLooper{0, 0, {block(looper, 1, laws)}};
    RigSetup lawsOfAmp{0, 0, {block(fuzz, 1, amp)}};
    RigSetup fastLooper{0, 0, {block(fuzz), block(looper, 2)}};
    RigSetup badFactor{0, 0, {block(fuzz, 3)}};
    Snapshot far{std::nullopt, std::nullopt, {blockAt(9, fuzz)}};
    Snapshot other{std::nullopt, std::nullopt, {blockAt(0, looper)}};
    PutAsset wrongId{"0123456789abcdef", "X", Form::pedal, Finish{}, {}, Format::nam, "{}"};
    const std::string oneSample = testing::silentWav(1.0 / 8000);
    const std::string tooLong = testing::silentWav(130.4, 1000);

    struct Case {
        const char* what;
        std::optional<Command> command;
        std::string line;  // when the command cannot be written by the app (numbers that are not finite)
        std::string refusal;
    };
    const Case cases[] = {
        {"hello 2", Hello{2, "x"}, "", "protocol: this engine speaks protocol 1, not 2"},
        {"get_asset", GetAsset{missing}, "", "unknown_asset: no asset " + missing + ": send it first"},
        {"inspect", Inspect{missing}, "", "unknown_asset: no asset " + missing + ": send it first"},
        {"input device", SetAudio{"hdmi", "usb", 48000, 0}, "", one + "no such device"},
        {"output device", SetAudio{"usb", "hdmi", 48000, 0}, "", one + "no such device"},
        {"rate", SetAudio{"usb", "usb", 22050, 0}, "", one + "no sample rate of 22050"},
        {"buffer", SetAudio{"usb", "usb", 48000, 100}, "", one + "no buffer of 100"},
        {"input port", SetSource{PortSource{"in9"}}, "", one + "no input in9"},
        {"clip unknown", SetSource{ClipSource{missing}}, "",
         "unknown_asset: no asset " + missing + ": send it first"},
        {"clip not sound", SetSource{ClipSource{fuzz}}, "", one + "Fuzz is not sound"},
        {"player", SetPlayer{true, false}, "", one + "there is no clip to play"},
        {"put_asset", wrongId, "", "bad_asset: this content is asset " + amp + ", not 0123456789abcdef"},
        {"add laws", AddBlock{0, laws}, "",
         one + "learned laws are not a block: give them to a circuit (set_laws)"},
        {"add unknown", AddBlock{0, missing}, "", "unknown_asset: no asset " + missing + ": send it first"},
        {"remove", RemoveBlock{99}, "", "unknown_block: no block 99"},
        {"move", MoveBlock{99, 0}, "", "unknown_block: no block 99"},
        {"set_asset block", SetAsset{99, fuzz}, "", "unknown_block: no block 99"},
        {"set_asset format", SetAsset{1, looper}, "",
         one + "a block is built again from an asset of its own format"},
        {"bypass", SetBypass{99, true}, "", "unknown_block: no block 99"},
        {"loop not looper", Loop{1, 0, LoopAction::record}, "", one + "block 1 is not a looper"},
        {"loop track", Loop{2, 4, LoopAction::record}, "", one + "no track 4"},
        {"control infinite", std::nullopt,
         R"({"id":90,"type":"set_control","block":1,"control":0,"value":1e400})",
         one + "Infinity is not a position"},
        {"control index", SetControl{1, 3, 0.5}, "", "unknown_control: block 1 has no control 3"},
        {"laws on looper", SetLaws{2, laws}, "", one + "only a circuit has laws to learn"},
        {"laws unknown", SetLaws{1, missing}, "", "unknown_asset: no asset " + missing + ": send it first"},
        {"laws not laws", SetLaws{1, amp}, "", one + amp + " is not a set of learned laws"},
        {"factor", SetOversampling{1, 3}, "", one + "no oversampling by 3"},
        {"factor unknown block", SetOversampling{99, 2}, "", "unknown_block: no block 99"},
        {"factor looper", SetOversampling{2, 2}, "", one + "it runs at the rig's rate"},
        {"factor pickup", SetOversampling{3, 4}, "", one + "it runs at the rig's rate"},
        {"factor capture", SetOversampling{4, 2}, "", one + "a capture runs at the rate it was made at"},
        {"factor cabinet", SetOversampling{5, 8}, "",
         one + "a cabinet runs at the rig's rate: its response is brought to it"},
        {"factor octaver", SetOversampling{6, 2}, "", one + "it runs at the rig's rate"},
        {"calibration high", SetCalibration{30.5}, "", one + "a level of -20 to +30 dBu"},
        {"calibration low", SetCalibration{-21}, "", one + "a level of -20 to +30 dBu"},
        {"levels", std::nullopt, R"({"id":91,"type":"set_levels","input_db":0,"output_db":-1e999})",
         one + "a level is a number of decibels"},
        {"metronome", SetMetronome{Metronome{true, 10, 4, 4, 0.5, 0, true}}, "",
         one + "a tempo of 20 to 400, 1 to 16 beats of 2, 4, 8 or 16, and levels of 0 to 1"},
        {"metronome unit", SetMetronome{Metronome{true, 100, 4, 3, 0.5, 0, true}}, "",
         one + "a tempo of 20 to 400, 1 to 16 beats of 2, 4, 8 or 16, and levels of 0 to 1"},
        {"play_guitar", PlayGuitar{120, {}, false, 0, {}, {}, false}, "",
         one + "Guitar playback is not available in the mock engine."},
        {"stop_guitar", StopGuitar{}, "", one + "Guitar playback is not available in the mock engine."},
        {"seek_guitar", SeekGuitar{0}, "", one + "Guitar playback is not available in the mock engine."},
        {"loop_guitar", LoopGuitar{}, "", one + "Guitar playback is not available in the mock engine."},
        {"target note", RecordVoice{true, early}, "",
         one + "a target note from -1.0 s to 1.0 s at MIDI 60.0 is not a note"},
        {"target beat", RecordVoice{true, fast}, "",
         one + "a beat every 0.05 s is not a beat (more than 0.1 s)"},
        {"target parts", RecordVoice{true, split}, "", one + "a beat divides into 1 to 4 parts"},
        {"play_voice", PlayVoice{9, 0, 1, false}, "", one + "no take 9 of the voice"},
        {"backing speed", PlayBacking{backing(), std::nullopt, 0, 1, 3}, "",
         one + "a backing track plays at 0.25 to 2"},
        {"backing unknown", PlayBacking{missing, std::nullopt, 0, 1, 1}, "",
         "unknown_asset: no asset " + missing + ": send it first"},
        {"backing not sound", PlayBacking{amp, std::nullopt, 0, 1, 1}, "", one + "Amp is not sound"},
        {"backing empty span", PlayBacking{backing(), std::nullopt, 3, 2, 1}, "",
         one + "nothing of it there"},
        {"load not base64", LoadVoice{"V", "!!!"}, "", "bad_asset: not base64"},
        {"load no wav", LoadVoice{"V", "aGVsbG8="}, "", "bad_asset: no sound in it"},
        {"load one sample", LoadVoice{"V", oneSample}, "", "bad_asset: no sound in it"},
        {"load long", LoadVoice{"V", tooLong}, "", one + "130 s is longer than a take may be"},
        {"rig full", SetRig{tooMany}, "", "full: the setup has 129 blocks and the rig holds 128 at most"},
        {"rig level", std::nullopt,
         R"({"id":92,"type":"set_rig","setup":{"input_db":1e400,"output_db":0,"blocks":[]}})",
         one + "a level is a number of decibels"},
        {"rig asset", SetRig{third}, "",
         "unknown_asset: block 2 of the setup: no asset " + missing + ": send it first"},
        {"rig laws", SetRig{noLaws}, "",
         "unknown_asset: block 0 of the setup: no asset " + missing + ": send it first"},
        {"rig laws on looper", SetRig{lawsOnLooper}, "",
         one + "block 0 of the setup: learned laws are for a circuit"},
        {"rig laws of amp", SetRig{lawsOfAmp}, "",
         one + "block 0 of the setup: learned laws are for a circuit"},
        {"rig looper factor", SetRig{fastLooper}, "", one + "block 1 of the setup: no oversampling by 2"},
        {"rig factor", SetRig{badFactor}, "", one + "block 0 of the setup: no oversampling by 3"},
        {"snapshot position", SetSnapshot{far, std::nullopt}, "",
         one + "the snapshot has a block at 9 and the rig has 6"},
        {"snapshot asset", SetSnapshot{other, 1}, "",
         one + "the block at 0 is not the one this snapshot was taken of"},
        {"snapshot level", std::nullopt,
         R"({"id":93,"type":"set_snapshot","snapshot":{"output_db":-1e400,"blocks":[]}})",
         one + "a level is a number of decibels"},
        {"midi enabled", SetMidiEnabled{"Pad", true}, "", one + "this engine reads no MIDI"},
        {"midi map", SetMidiMap{MidiSet::rig, {}}, "", one + "this engine reads no MIDI"},
        {"midi snapshots", SetMidiSnapshots{}, "", one + "this engine reads no MIDI"},
        {"midi learn", MidiLearn{MidiTarget{MidiMetronome{}}}, "", one + "this engine reads no MIDI"},
        {"midi cancel", MidiLearnCancel{}, "", one + "this engine reads no MIDI"},
    };
    MockSession s;
    const std::string before = writeCompact(toJson(s.engine.state()));
    for (const Case& c : cases) {
        const std::string refusal = c.command ? s.refusal(*c.command) : s.refusalOfLine(c.line);
        EXPECT_EQ(refusal, c.refusal) << c.what;
    }
    EXPECT_EQ(writeCompact(toJson(s.engine.state())), before);
}

TEST(MockEngine, aFullRigTakesNoMoreBlocks) {
    MockSession s;
    RigSetup full;
    full.blocks.assign(128, block(fuzz));
    s.ok(SetRig{full});
    EXPECT_EQ(s.refusal(AddBlock{0, looper}), "full: the rig holds 128 blocks at most");
}

TEST(MockEngine, setControlClampsAndSendsOnlyTheChange) {
    MockSession s;
    const std::vector<Message> answer = s.ask(SetControl{1, 0, 1.7});
    ASSERT_EQ(answer.size(), 2u);
    const ControlMoved& moved = std::get<ControlMoved>(answer[0]);
    EXPECT_EQ(moved.revision, 1);
    EXPECT_EQ(moved.block, 1);
    EXPECT_EQ(moved.control, 0);
    EXPECT_EQ(moved.value, 1.0);
    EXPECT_TRUE(std::holds_alternative<Done>(answer[1]));
    EXPECT_EQ(s.block(0).controls[0].value, 1.0);
    EXPECT_EQ(s.block(0).controls[0].name, "drive");
    EXPECT_EQ(s.engine.state().revision, 1);
}

TEST(MockEngine, pickupSwitchesSnapToTheirPositions) {
    struct Case {
        Integer control;
        double value;
        double set;
    };
    const Case cases[] = {{0, 0.3, 0.5}, {0, 0.2, 0.0}, {0, 0.75, 1.0}, {0, 0.25, 0.5},
                          {1, 0.4, 0.0}, {1, 0.5, 1.0}, {1, -3, 0.0}};
    MockSession s;
    for (const Case& c : cases) {
        const std::vector<ControlMoved> moved = only<ControlMoved>(s.ask(SetControl{3, c.control, c.value}));
        ASSERT_EQ(moved.size(), 1u);
        EXPECT_EQ(moved[0].value, c.set) << c.control << " " << c.value;
    }
}

TEST(MockEngine, blocksAreAddedRemovedAndMovedWithinTheChain) {
    MockSession s;
    const std::vector<Message> added = s.ok(AddBlock{99, looper});
    ASSERT_EQ(added.size(), 2u);
    const RigState& state = std::get<StateMessage>(added[0]).state;
    EXPECT_EQ(state.revision, 1);
    ASSERT_EQ(state.rig.blocks.size(), 7u);
    EXPECT_EQ(state.rig.blocks[6].id, 7);

    s.ok(AddBlock{1, fuzz});
    EXPECT_EQ(s.block(1).id, 8);
    s.ok(RemoveBlock{8});
    s.ok(MoveBlock{1, 10});
    const std::vector<Block> blocks = s.engine.state().rig.blocks;
    ASSERT_EQ(blocks.size(), 7u);
    EXPECT_EQ(blocks.front().id, 2);
    EXPECT_EQ(blocks.back().id, 1);
}

TEST(MockEngine, assetsArePutFetchedAndInspected) {
    MockSession s;
    const std::string text = "Tone\nV1 1 0\nPtreble a b pos=0.7\n";
    const std::vector<Message> put =
        s.ask(PutAsset{assetIdOf(text), "Tone", Form::head, Finish{}, {}, Format::netlist, text});
    ASSERT_EQ(put.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<Done>(put[0]));
    EXPECT_EQ(s.engine.state().revision, 0);

    const std::vector<Message> fetched = s.ok(GetAsset{assetIdOf(text)});
    const AssetMessage& asset = std::get<AssetMessage>(fetched.at(0));
    EXPECT_EQ(asset.name, "Tone");
    EXPECT_EQ(asset.form, Form::head);
    EXPECT_EQ(asset.text, text);

    const std::vector<Message> inspected = s.ok(Inspect{assetIdOf(text)});
    const Block& block = std::get<Inspected>(inspected.at(0)).block;
    EXPECT_EQ(block.id, 0);
    ASSERT_EQ(block.controls.size(), 1u);
    EXPECT_EQ(block.controls[0].value, 0.7);
    EXPECT_EQ(s.engine.state().rig.blocks.size(), 6u);
}

TEST(MockEngine, audioSettingsChooseDevicesAndFrames) {
    MockSession s;
    s.ok(SetSource{PortSource{"in2"}});
    s.ok(SetAudio{"", "", 44100, 0});
    RigState state = s.engine.state();
    EXPECT_EQ(state.io.inputDevice, "usb");
    EXPECT_EQ(state.io.outputDevice, "usb");
    EXPECT_EQ(state.io.bufferSize, 32);
    EXPECT_EQ(std::get<PortSource>(state.io.source).port, "in2");  // the input device stayed

    s.ok(SetAudio{"builtin", "", 96000, 0});
    state = s.engine.state();
    EXPECT_EQ(state.io.bufferSize, 128);
    EXPECT_EQ(state.io.sampleRate, 96000);
    EXPECT_EQ(std::get<PortSource>(state.io.source).port, "");
    ASSERT_EQ(state.io.inputs.size(), 1u);
    EXPECT_EQ(state.io.inputs[0].id, "mic");
    EXPECT_EQ(s.refusal(SetSource{PortSource{"in1"}}), "unsupported: no input in1");

    s.ok(SetAudio{"usb", "builtin", 48000, 512});
    EXPECT_EQ(s.engine.state().io.bufferSize, 512);
}

TEST(MockEngine, aClipSourceKnowsItsLength) {
    MockSession s;
    const std::vector<Message> answer = s.ok(SetSource{ClipSource{clip()}});
    const Io& io = std::get<StateMessage>(answer.at(0)).state.io;
    EXPECT_DOUBLE_EQ(io.clipSeconds, 1.0);
    EXPECT_FALSE(io.playing);
    s.ok(SetPlayer{true, true});
    EXPECT_TRUE(s.engine.state().io.playing);
    EXPECT_TRUE(s.engine.clockRunning());
    s.ok(SetSource{PortSource{}});
    EXPECT_EQ(s.engine.state().io.clipSeconds, 0.0);
}

TEST(MockEngine, commandsWithoutStateSendOnlyDone) {
    MockSession s;
    const Command quiet[] = {Watch{false, false, false, false, false},
                             Loop{2, 0, LoopAction::record},
                             StopVoice{},
                             PlayBacking{backing(), std::nullopt, 0, 6, 1},
                             StopBacking{},
                             Record{false},
                             RecordVoice{false, std::nullopt}};
    for (const Command& command : quiet) {
        const std::vector<Message> answer = s.ask(command);
        ASSERT_EQ(answer.size(), 1u) << command.type();
        EXPECT_TRUE(std::holds_alternative<Done>(answer[0])) << command.type();
    }
    EXPECT_EQ(s.engine.state().revision, 0);

    EXPECT_EQ(s.ask(Record{true}).size(), 2u);
    EXPECT_EQ(s.ask(Record{true}).size(), 1u);  // already recording
}

TEST(MockEngine, levelsCalibrationAndSwitchesAreKept) {
    MockSession s;
    s.ok(SetLevels{-3, 2.5});
    s.ok(SetCalibration{11.5});
    s.ok(SetInputMute{true});
    s.ok(SetCabinetsOff{true});
    s.ok(SetBypass{4, true});
    RigState state = s.engine.state();
    EXPECT_EQ(state.revision, 5);
    EXPECT_EQ(state.rig.inputDb, -3);
    EXPECT_EQ(state.rig.outputDb, 2.5);
    EXPECT_EQ(state.io.inputDbu, 11.5);
    EXPECT_TRUE(state.io.inputMuted && state.io.cabinetsOff);
    EXPECT_TRUE(state.rig.blocks[3].bypassed);
    s.ok(SetCalibration{std::nullopt});
    EXPECT_FALSE(s.engine.state().io.inputDbu);
}

TEST(MockEngine, learnedLawsCountTheirNetworks) {
    MockSession s;
    s.ok(SetLaws{1, laws});
    EXPECT_EQ(s.block(0).laws, laws);
    EXPECT_TRUE(s.block(0).learned);
    EXPECT_EQ(s.block(0).build.learned, 2);
    s.ok(SetLaws{1, std::nullopt});
    EXPECT_FALSE(s.block(0).learned);
    EXPECT_EQ(s.block(0).laws, laws);
    EXPECT_EQ(s.block(0).build.learned, 2);

    // Oversampling rebuilds the block and keeps its controls, bypass and laws.
    s.ok(SetControl{1, 2, 0.1});
    s.ok(SetBypass{1, true});
    s.ok(SetOversampling{1, 2});
    const Block& block = s.block(0);
    EXPECT_EQ(block.oversampling, 2);
    EXPECT_EQ(block.build.latency, 37);
    EXPECT_EQ(block.controls[2].value, 0.1);
    EXPECT_TRUE(block.bypassed);
    EXPECT_EQ(block.laws, laws);
    EXPECT_EQ(block.build.learned, 2);
}

TEST(MockEngine, anAssetThatFailsKeepsWhatTheBlockRunsWith) {
    MockSession s;
    s.ok(SetControl{1, 0, 0.8});
    const std::string renamed = "Fuzz 2\nV1 in 0\nPdrive a b pos=0.1\nPgain c d pos=0.2\n";
    const std::string broken = "Broken\nR1 a b 1k\n";
    for (const std::string& text : {renamed, broken})
        s.ok(PutAsset{assetIdOf(text), "Next", Form::pedal, Finish{}, {}, Format::netlist, text});

    s.ok(SetAsset{1, assetIdOf(renamed)});
    const Block rebuilt = s.block(0);
    ASSERT_EQ(rebuilt.controls.size(), 2u);
    EXPECT_EQ(rebuilt.controls[0].value, 0.8);  // kept by name
    EXPECT_EQ(rebuilt.controls[1].value, 0.2);  // a new control takes its own value
    EXPECT_EQ(rebuilt.id, 1);

    s.ok(SetAsset{1, assetIdOf(broken)});
    const Block kept = s.block(0);
    EXPECT_EQ(kept.asset, assetIdOf(broken));
    EXPECT_EQ(kept.name, "Next");
    EXPECT_EQ(kept.controls.size(), 2u);
    EXPECT_EQ(kept.build.error, "no input: add a voltage source and name it with `.input <name>`");
}

TEST(MockEngine, blockIdsAndLooperTracksSurviveTheirOwnSetup) {
    MockSession s;
    s.ok(Loop{2, 0, LoopAction::record});
    const RigSetup own = s.engine.state().rig.setup();
    s.ok(SetRig{own});
    std::vector<Block> blocks = s.engine.state().rig.blocks;
    ASSERT_EQ(blocks.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(blocks[i].id, static_cast<Integer>(i + 1));

    // The looper's tracks are still there: "stop" closes the pass that recording began.
    s.ok(Watch{true, false, false, false, false});
    s.wait(Millis(400));
    s.ok(Loop{2, 0, LoopAction::stop});
    const std::vector<Meters> meters = only<Meters>(s.wait(Millis(40)));
    ASSERT_EQ(meters.size(), 1u);
    EXPECT_EQ(meters[0].loops[0].state, LoopState::stopped);

    // A block whose asset changed at its position is a new block; one that left drops its tracks.
    RigSetup next = own;
    next.blocks[0] = block(looper);
    next.blocks[1].controls = {Control{"Level 1", 0.25}};
    next.blocks.resize(3);
    next.blocks[2].bypassed = true;
    s.ok(SetRig{next});
    blocks = s.engine.state().rig.blocks;
    ASSERT_EQ(blocks.size(), 3u);
    EXPECT_EQ(blocks[0].id, 7);
    EXPECT_EQ(blocks[1].id, 2);
    EXPECT_EQ(blocks[1].controls[0].value, 0.25);
    EXPECT_EQ(blocks[2].id, 3);
    EXPECT_TRUE(blocks[2].bypassed);
    const std::vector<Meters> after = only<Meters>(s.wait(Millis(40)));
    ASSERT_EQ(after.size(), 1u);
    ASSERT_EQ(after[0].loops.size(), 8u);
    EXPECT_EQ(after[0].loops[0].block, 7);
    EXPECT_EQ(after[0].loops[0].state, LoopState::empty);
    EXPECT_EQ(after[0].loops[4].block, 2);
    EXPECT_EQ(after[0].loops[4].state, LoopState::stopped);
}

TEST(MockEngine, setupsSetFactorsLawsAndLevels) {
    MockSession s;
    RigSetup setup{
        -6, 3, {SetupBlock{fuzz, false, 4, {Control{"vol", 2}, Control{"nothing", 0.5}}, laws, true}}};
    s.ok(SetRig{setup});
    const RigState state = s.engine.state();
    ASSERT_EQ(state.rig.blocks.size(), 1u);
    const Block& block = state.rig.blocks[0];
    EXPECT_EQ(block.id, 1);
    EXPECT_EQ(block.oversampling, 4);
    EXPECT_EQ(block.build.latency, 44);
    EXPECT_EQ(block.controls[1].value, 1.0);
    EXPECT_EQ(block.laws, laws);
    EXPECT_TRUE(block.learned);
    EXPECT_EQ(block.build.learned, 2);
    EXPECT_EQ(state.rig.inputDb, -6);
    EXPECT_EQ(state.rig.outputDb, 3);
}

TEST(MockEngine, snapshotsSetControlsByNameAndRememberTheirIndex) {
    MockSession s;
    Snapshot snapshot{
        -1.5, std::nullopt, {SnapshotBlock{0, fuzz, true, {Control{"tone", 1.4}, Control{"Volume", 0.1}}}}};
    const std::vector<Message> answer = s.ok(SetSnapshot{snapshot, 3});
    const RigState& state = std::get<StateMessage>(answer.at(0)).state;
    EXPECT_EQ(state.midi.activeSnapshot, 3);
    EXPECT_EQ(state.rig.inputDb, -1.5);
    EXPECT_EQ(state.rig.outputDb, 0);
    EXPECT_TRUE(state.rig.blocks[0].bypassed);
    EXPECT_EQ(state.rig.blocks[0].controls[2].value, 1.0);
    EXPECT_EQ(state.rig.blocks[0].controls[1].value, 0.5);

    s.ok(SetRig{s.engine.state().rig.setup()});
    EXPECT_FALSE(s.engine.state().midi.activeSnapshot);
}

TEST(MockEngine, backingTracksKeepOrJumpTheirPosition) {
    MockSession s;
    s.ok(Watch{true, false, false, false, false});
    s.ok(PlayBacking{backing(), std::nullopt, 1, 5, 1});
    s.wait(Millis(400));  // ten ticks
    const auto position = [&] { return only<Meters>(s.wait(Millis(40))).at(0).backingPosition.value(); };
    EXPECT_NEAR(position(), 1.44, 1e-9);
    s.ok(PlayBacking{backing(), std::nullopt, 1, 5, 0.5});  // the same track at a new speed keeps its place
    EXPECT_NEAR(position(), 1.46, 1e-9);
    s.ok(PlayBacking{backing(), 9.0, 1, 5, 1});  // "at" jumps, held within the track
    EXPECT_NEAR(position(), 2.04, 1e-9);         // 6.04 wraps past 5 to 1 plus the overshoot
    s.ok(StopBacking{});
    EXPECT_FALSE(only<Meters>(s.wait(Millis(40))).at(0).backingPosition);
}

}  // namespace
}  // namespace ondrel::app

namespace ondrel::app {
namespace {

// On the event loop's own timers the engine answers like on virtual time.
TEST(MockEngine, answersOnTheEventLoopsTimers) {
    testing::ensureQtApp();
    QtClock clock;
    MockEngine engine(clock, demoSeeds());
    QSignalSpy lines(&engine, &Transport::incoming);
    engine.send(Request{1, Hello{1, "ondrel_studio 1.0.0"}}.toLine());
    EXPECT_EQ(lines.count(), 0);  // never from inside send()
    while (lines.count() < 2 && lines.wait(2000)) {
    }
    ASSERT_EQ(lines.count(), 2);
    EXPECT_TRUE(std::holds_alternative<Welcome>(Message::fromLine(lines.at(0).at(0).value<std::string>())));
    EXPECT_TRUE(std::holds_alternative<Done>(Message::fromLine(lines.at(1).at(0).value<std::string>())));
}

// Timers still pending when the engine goes run nothing.
TEST(MockEngine, pendingLinesAndTicksDieWithTheEngine) {
    testing::ensureQtApp();
    VirtualClock clock;
    int heard = 0;
    {
        MockEngine engine(clock, demoSeeds());
        QObject::connect(&engine, &Transport::incoming, [&](const std::string&) { ++heard; });
        engine.setDelay(Millis(50));
        engine.send(Request{1, Watch{true, true, true, false, false}}.toLine());
        engine.send(Request{2, LoadVoice{"V", testing::silentWav(1.0)}}.toLine());
        clock.advance(Millis(100));
        EXPECT_GT(heard, 0);
    }
    const int before = heard;
    clock.advance(Millis(2000));
    EXPECT_EQ(heard, before);
}

}  // namespace
}  // namespace ondrel::app
