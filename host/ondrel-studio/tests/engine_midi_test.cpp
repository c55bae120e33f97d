// MIDI on the engine: what mapped messages do to the rig, learning, snapshot recalls with capture
// swaps, the port list, and when the controllers are sent everything again.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>

#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/engine.hpp"
#if ONDREL_WITH_NAM
#include "ondrel-nam/tests/capture_maker.hpp"
#endif

namespace ondrel::engine {
namespace {

using C = p::Command;
using T = p::MidiTarget;
using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Builds a mapping for channel 0 of the device "pad", the port that setup() lists and in() plays
// on. Everything but source and target keeps its default, so a test that needs other fields sets
// them on the result.
p::MidiMapping engine_mapping(p::MidiKind kind, std::uint8_t number, p::MidiTarget target) {
    p::MidiMapping m;
    m.source = p::MidiSource{"pad", 0, kind, number};
    m.target = std::move(target);
    return m;
}

// Wraps an engine for the tests. The order of the first two members matters: stream is initialised
// from e, so e must be declared, and so built, before it. It also means that stream is destroyed
// first.
struct MidiEngine {
    Engine e{48000};
    AudioState stream = e.take_audio_state();

    // Only the last reply decides the answer, so a command must leave at least one reply: back()
    // on an empty list is undefined. A refusal becomes "reason: detail", which lets a test compare
    // the whole sentence in one string.
    std::string answer(C::Kind command) {
        const Handled h = e.handle(p::Request{1, p::Command{std::move(command)}});
        const auto* r = std::get_if<p::Refused>(&h.replies.back());
        return r ? std::string(p::name_of(r->reason)) + ": " + r->detail : "done";
    }
    // The id is worked out from the text, so it has to be taken before the text is moved into the
    // command. Callers get the id back to name the asset in later commands.
    std::string put(p::Format format, std::string text) {
        C::PutAsset c;
        c.asset = p::asset_id(text);
        c.format = format;
        c.text = std::move(text);
        c.name = "asset";
        EXPECT_EQ(answer(c), "done");
        return c.asset;
    }
    // A rig of an octaver and a looper, one port, and the given mappings.
    void setup(std::vector<p::MidiMapping> mappings) {
        (void)e.set_midi_ports({{"pad", true, true}});
        // Position 1000 is past the end, which appends. The octaver therefore stands at position 0
        // and the looper at 1, and the mappings in the tests below count on these positions.
        EXPECT_EQ(answer(C::AddBlock{1000, put(p::Format::octaver, "oct")}), "done");
        EXPECT_EQ(answer(C::AddBlock{1000, put(p::Format::looper, "looper")}), "done");
        // The mappings go in last, once their blocks exist. The output call after it takes what
        // the setup itself had to send, so a later out() shows only what came since.
        EXPECT_EQ(answer(C::SetMidiMap{p::MidiSet::rig, std::move(mappings)}), "done");
        (void)e.midi_output(0, 0);
    }
    // Plays bytes as if they came from "pad". The seconds default to 1, later than the output
    // taken at 0 in setup().
    Engine::MidiResult in(const Bytes& bytes, std::uint64_t seconds = 1) { return e.midi_input("pad", bytes, seconds, 0); }
    // Turns each port's bytes into one line of hex, so the note-on 0x90 0x05 0x7F for "pad" reads
    // "pad: 90 05 7F". A call with nothing to send gives an empty list.
    Lines out(std::uint64_t seconds) {
        Lines lines;
        for (const auto& [port, bytes] : e.midi_output(seconds, 0)) {
            std::string text = port + ":";
            for (std::uint8_t b : bytes) text += fmt::format(" {:02X}", b);
            lines.push_back(text);
        }
        return lines;
    }
};

// Messages are compared as the JSON lines they become, so a difference in any written field fails
// the test and shows as readable text.
Lines lines_of(const std::vector<p::Message>& messages) {
    Lines out;
    for (const p::Message& m : messages) out.push_back(p::to_json_line(m));
    return out;
}

// Two engines get the same setup, then one is moved by MIDI and the other by the app's command.
// Equal histories keep block ids and revisions from making the two results differ.
TEST(EngineMidi, AMovedControlSendsWhatTheAppsChangeSends) {
    MidiEngine midi;
    MidiEngine app;
    const std::vector<p::MidiMapping> mappings{
        engine_mapping(p::MidiKind::cc, 7, T{T::Control{0, 0}}),
        engine_mapping(p::MidiKind::note, 1, T{T::Loop{0, 0, p::LoopAction::record}}),
        engine_mapping(p::MidiKind::note, 2, T{T::Bypass{1}})};
    midi.setup(mappings);
    app.setup(mappings);
    const float value = midi.e.rig().blocks[0].controls[0].value;
    // The knob is sent at the 7-bit step nearest to where the control already stands, so it does
    // not have to be picked up first (see the pickup check below). A value of 0.5, for example,
    // gives 63.5, which rounds to 64 and comes back as 64/127, about 0.504.
    const auto raw = std::uint8_t(std::lround(value * 127));
    const auto moved = midi.in({0xB0, 7, raw});
    const std::uint32_t block = app.e.rig().blocks[0].id;
    const Handled h = app.e.handle(p::Request{1, p::Command{C::SetControl{block, 0, float(raw) / 127}}});
    // The MIDI result's messages must equal the events of the app's command, not its replies:
    // nobody asked for this change, so there is no one to reply to.
    EXPECT_EQ(lines_of(moved.messages), lines_of(h.events));
    ASSERT_EQ(moved.messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<p::ControlMoved>(moved.messages[0]));
    ASSERT_EQ(moved.activity.size(), 1u);
    const auto* activity = std::get_if<p::MidiActivity>(&moved.activity[0]);
    ASSERT_NE(activity, nullptr);
    EXPECT_EQ(activity->source, (p::MidiSource{"pad", 0, p::MidiKind::cc, 7}));
    EXPECT_EQ(activity->value, float(raw) / 127);
    EXPECT_FALSE(activity->pickup);

    // A looper action on the octaver is refused: nothing but the activity.
    const std::uint64_t revision = midi.e.revision();
    const auto refused = midi.in({0x90, 1, 100});
    EXPECT_TRUE(refused.messages.empty());
    EXPECT_EQ(refused.activity.size(), 1u);
    // The unchanged revision shows that the refusal left no trace in the state, while the activity
    // is still reported so that a user sees the pad being hit.
    EXPECT_EQ(midi.e.revision(), revision);

    // A bypass through MIDI reaches the rig and the audio thread's queue at once.
    const auto bypassed = midi.in({0x90, 2, 100});
    ASSERT_EQ(bypassed.messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<p::StateMessage>(bypassed.messages[0]));
    EXPECT_TRUE(midi.e.rig().blocks[1].bypassed);
    // An empty outbox means that no message was left waiting behind the audio queue.
    EXPECT_EQ(midi.e.outbox_size(), 0u);
}

// The old mapping sits in the controller set and the new one is learned into the rig set, so the
// replacement has to look through both sets and not just the one being learned into.
TEST(EngineMidi, LearningReplacesTheSourcesMappingInEitherSet) {
    MidiEngine m;
    auto old = engine_mapping(p::MidiKind::note, 60, T{T::Bypass{0}});
    // These three fields get values of their own so that they would show up if the learned mapping
    // took them over. The JSON expected below has only source and target: a learned mapping starts
    // from the defaults.
    old.min = 0.2f;
    old.toggle = false;
    old.dim = 9;
    m.setup({});
    EXPECT_EQ(m.answer(C::SetMidiMap{p::MidiSet::controller, {old}}), "done");
    EXPECT_EQ(m.answer(C::MidiLearn{T{T::Metronome{}}, p::MidiSet::rig}), "done");
    const std::uint64_t revision = m.e.revision();
    const auto r = m.in({0x90, 60, 100});
    // The order is part of the contract: first the state with the new mapping, then the notice of
    // what was learned.
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<p::StateMessage>(r.messages[0]));
    EXPECT_EQ(p::to_json_line(r.messages[1]),
              R"({"type":"midi_learned","mapping":{"source":{"device":"pad","channel":0,"kind":"note","number":60},)"
              R"("target":{"type":"metronome"}},"replaced":{"type":"bypass","position":0}})");
    // Removing the old mapping and adding the new one is a single step of the revision, and one
    // mapping is left in all.
    EXPECT_EQ(m.e.revision(), revision + 1);
    ASSERT_EQ(m.e.midi().mappings.size(), 1u);
    EXPECT_EQ(m.e.midi().mappings[0].set, p::MidiSet::rig);
    EXPECT_EQ(r.activity.size(), 1u);

    // A new source: no "replaced"; the learn is over after one message.
    EXPECT_EQ(m.answer(C::MidiLearn{T{T::TapTempo{}}, p::MidiSet::controller}), "done");
    // Two note-ons arrive in one call. The first, note 61, is learned and ends the learning, so
    // note 62 adds neither a mapping nor a message.
    const auto fresh = m.in({0x90, 61, 100, 0x90, 62, 100});
    ASSERT_EQ(fresh.messages.size(), 2u);
    // The set is written only when it is not the rig's: the earlier line for the rig set has no
    // "set" field, this one does.
    EXPECT_EQ(p::to_json_line(fresh.messages[1]),
              R"({"type":"midi_learned","mapping":{"source":{"device":"pad","channel":0,"kind":"note","number":61},)"
              R"("target":{"type":"tap_tempo"},"set":"controller"}})");
    // Note 60 on the metronome and note 61 on the tap tempo.
    EXPECT_EQ(m.e.midi().mappings.size(), 2u);

    // A cancelled learn learns nothing.
    EXPECT_EQ(m.answer(C::MidiLearn{T{T::TapTempo{}}, p::MidiSet::rig}), "done");
    EXPECT_EQ(m.answer(C::MidiLearnCancel{}), "done");
    EXPECT_TRUE(m.in({0x90, 63, 100}).messages.empty());
}

// An event and a revision step come only when the list differs from the one the engine holds. An
// empty list on a new engine is no difference.
TEST(EngineMidi, PortListsForgetWhatWasSentAndReportOnlyChanges) {
    Engine e{48000};
    const std::uint64_t start = e.revision();
    EXPECT_TRUE(e.set_midi_ports({}).empty());
    EXPECT_EQ(e.revision(), start);
    EXPECT_TRUE(e.capabilities().midi);
    const std::vector<p::MidiDevice> pad{{"pad", true, true}};
    EXPECT_EQ(e.set_midi_ports(pad).size(), 1u);
    EXPECT_EQ(e.revision(), start + 1);
    EXPECT_TRUE(e.set_midi_ports(pad).empty());
    // The name is the same and only the last flag changed, which still counts as a new list.
    EXPECT_TRUE(e.set_midi_ports({{"pad", true, false}}).size() == 1);
}

// Mappings and switched-off names kept under a port's name from before a controller's two ports
// were listed as one device serve that device, however they come: set before its ports are listed,
// or after.
TEST(EngineMidi, WhatWasKeptUnderAPortsNameServesItsDevice) {
    // One device with the names of its two ports. Mappings may name the device or either port;
    // what is stored must end up under "FootCtl".
    const p::MidiDevice foot{"FootCtl", true, true, {"FootCtl:out", "FootCtl:in"}};
    // Used both for the mappings sent and for those expected, so the two can differ only in the
    // device name.
    auto kept = [](std::string device, std::uint8_t number, p::MidiSet set) {
        p::MidiMapping m = engine_mapping(p::MidiKind::cc, number, T{T::Control{0, 0}});
        m.source.device = std::move(device);
        m.set = set;
        return m;
    };
    // Both orders must end in the same state. Listed first, the names are translated as the
    // commands come in; listed afterwards, set_midi_ports has to rename what is already stored.
    for (const bool listed_first : {true, false}) {
        SCOPED_TRACE(listed_first ? "ports listed first" : "mappings set first");
        MidiEngine m;
        EXPECT_EQ(m.answer(C::AddBlock{1000, m.put(p::Format::octaver, "oct")}), "done");
        (void)m.e.set_midi_ports({{"Keys:out", true, false}});
        if (listed_first) (void)m.e.set_midi_ports({foot, {"Keys:out", true, false}});
        // The same control learned from both ports: one mapping of the device is left.
        EXPECT_EQ(m.answer(C::SetMidiMap{p::MidiSet::rig, {kept("FootCtl:out", 7, p::MidiSet::rig),
                                                           kept("FootCtl:in", 7, p::MidiSet::rig),
                                                           kept("Keys:out", 8, p::MidiSet::rig)}}),
                  "done");
        EXPECT_EQ(m.answer(C::SetMidiMap{p::MidiSet::controller, {kept("FootCtl:out", 7, p::MidiSet::controller)}}),
                  "done");
        EXPECT_EQ(m.answer(C::SetMidiEnabled{"FootCtl:in", false}), "done");
        const std::uint64_t before = m.e.revision();
        const auto listed = m.e.set_midi_ports({foot, {"Keys:out", true, false}});
        if (!listed_first) {
            EXPECT_EQ(listed.size(), 1u);
        }
        // In the first pass the same list comes a second time, so nothing changes. In the second
        // pass the renaming and the new ports together make one step.
        EXPECT_EQ(m.e.revision(), before + (listed_first ? 0 : 1));
        // "Keys:out" keeps its name because it is listed as a device of its own. Duplicates are
        // dropped within a set only: controller 7 of "FootCtl" stays in both the rig's set and the
        // controller's.
        EXPECT_EQ(m.e.midi().mappings,
                  (std::vector<p::MidiMapping>{kept("FootCtl", 7, p::MidiSet::rig), kept("Keys:out", 8, p::MidiSet::rig),
                                               kept("FootCtl", 7, p::MidiSet::controller)}));
        // Switching off one port's name switches off the whole device.
        EXPECT_EQ(m.e.midi().disabled, std::vector<std::string>{"FootCtl"});
        // Switched on again by either name.
        EXPECT_EQ(m.answer(C::SetMidiEnabled{"FootCtl:out", true}), "done");
        EXPECT_TRUE(m.e.midi().disabled.empty());

        // The knob moves the control, and its feedback goes to the device.
        (void)m.e.midi_output(1, 0);
        EXPECT_EQ(m.answer(C::SetControl{m.e.rig().blocks[0].id, 0, 1.0f}), "done");
        // The call at second 1 took whatever was pending, so just this change is left: 1.0 becomes
        // 127, or 0x7F. It goes out once, under the device's name, though two mappings share the
        // knob.
        EXPECT_EQ(m.e.midi_output(2, 0), (std::vector<std::pair<std::string, Bytes>>{{"FootCtl", {0xB0, 7, 0x7F}}}));
        (void)m.e.midi_input("FootCtl", Bytes{0xB0, 7, 0x7F}, 3, 0);
        (void)m.e.midi_input("FootCtl", Bytes{0xB0, 7, 0x00}, 3, 1000);
        // The first message, 0x7F, met the control where it stood at 1.0; the second could then
        // carry it down to 0.
        EXPECT_EQ(m.e.rig().blocks[0].controls[0].value, 0.0f);
    }
}

// Feedback normally sends only differences. After each of these changes the engine must send every
// light again, even one whose state is still the same.
TEST(EngineMidi, ChangesThatAlterManyLightsResendEverything) {
    MidiEngine m;
    m.setup({engine_mapping(p::MidiKind::note, 5, T{T::Bypass{0}}),
             engine_mapping(p::MidiKind::note, 6, T{T::Snapshot{0}})});
    EXPECT_EQ(m.out(2), Lines{});
    // Note 5 is lit because block 0 is not bypassed; note 6 is a note-off because snapshot 0 is
    // not active.
    const Lines all{"pad: 90 05 7F 80 06 00"};
    // The order matters: set_rig empties the rig and nothing fills it again, so only set_snapshot
    // is followed by both lights. The four from set_rig on expect the snapshot light alone.
    const std::vector<std::pair<std::string, C::Kind>> changes{
        {"set_snapshot", C::SetSnapshot{}},
        {"set_rig", C::SetRig{}},
        {"set_midi_enabled", C::SetMidiEnabled{"other", true}},
        {"set_midi_snapshots", C::SetMidiSnapshots{}},
        {"set_midi_map", C::SetMidiMap{p::MidiSet::controller, {}}},
    };
    std::uint64_t second = 3;
    for (const auto& [name, command] : changes) {
        // set_rig empties the rig: the bypass light then has no block.
        (void)m.e.midi_output(second++, 0);
        // Proves that the output was quiet before the command, so what follows is due to the
        // command. Each call takes a later second, so time never stands still or runs back.
        EXPECT_EQ(m.out(second++), Lines{}) << name;
        EXPECT_EQ(m.answer(command), "done") << name;
        const Lines expected = m.e.rig().blocks.empty() ? Lines{"pad: 80 06 00"} : all;
        EXPECT_EQ(m.out(second++), expected) << name;
    }
    (void)m.e.set_midi_ports({{"pad", true, true}});
    // The list is the one set in setup(). It reports no change, yet the lights are sent again, as
    // a controller that was plugged in anew needs them.
    EXPECT_EQ(m.out(second++), Lines{"pad: 80 06 00"});
    m.e.set_midi_profiles({});
    EXPECT_EQ(m.out(second++), Lines{"pad: 80 06 00"});
}

TEST(EngineMidi, MidiCommandsEmptyTheSourceRecordsAndDisablePorts) {
    MidiEngine m;
    m.setup({engine_mapping(p::MidiKind::cc, 7, T{T::Control{0, 0}})});
    const p::MidiSource knob{"pad", 0, p::MidiKind::cc, 7};
    (void)m.in({0xB0, 7, 0});
    // One message from the knob is enough to leave a record of it.
    ASSERT_NE(m.e.midi_mapper().state(knob), nullptr);
    // The mapping in use is in the rig's set, yet replacing the controller set with an empty one
    // clears its record too.
    EXPECT_EQ(m.answer(C::SetMidiMap{p::MidiSet::controller, {}}), "done");
    EXPECT_EQ(m.e.midi_mapper().state(knob), nullptr);

    EXPECT_EQ(m.answer(C::SetMidiEnabled{"pad", false}), "done");
    // A port that is switched off is silent both ways: no change, no activity, and no feedback
    // below.
    const auto r = m.in({0xB0, 7, 0});
    EXPECT_TRUE(r.messages.empty());
    EXPECT_TRUE(r.activity.empty());
    EXPECT_EQ(m.out(5), Lines{});
}

TEST(EngineMidi, LoopStatesOfEveryLooperTrack) {
    MidiEngine m;
    m.setup({});
    // The looper is at position 1, and the states are looked up by position and track. The octaver
    // at 0 has no loops, so asking for it gives no value rather than "empty".
    const LoopStates states = m.e.loop_states();
    ASSERT_EQ(states.size(), 4u);
    for (std::uint32_t t = 0; t < 4; ++t) EXPECT_EQ(loop_state(states, 1, t), p::LoopState::empty);
    EXPECT_EQ(loop_state(states, 0, 0), std::nullopt);
}

#if ONDREL_WITH_NAM
// Different seeds give different weights and so different text, which gives each capture its own
// asset id. The rate is set to the engine's own 48000.
std::string capture(std::uint32_t seed) {
    nlohmann::json file = nam::testing::a2_file(3, nam::testing::A2Weights::random(3, seed).flatten());
    file["sample_rate"] = 48000;
    return file.dump();
}

TEST(EngineMidi, ARecallSwapsACaptureThatTheAppsSnapshotCannot) {
    MidiEngine m;
    (void)m.e.set_midi_ports({{"pad", true, true}});
    const std::string first = m.put(p::Format::nam, capture(7));
    const std::string second = m.put(p::Format::nam, capture(8));
    EXPECT_EQ(m.answer(C::AddBlock{0, first}), "done");
    p::Snapshot swap;
    // The snapshot names another capture than the one at position 0, and bypasses the block, so
    // the recall has two visible effects to check.
    swap.blocks = {p::SnapshotBlock{0, second, true, {}}};
    p::Snapshot missing;
    missing.blocks = {p::SnapshotBlock{0, p::asset_id("not sent"), true, {}}};
    EXPECT_EQ(m.answer(C::SetMidiSnapshots{{p::MidiSnapshot{swap, {}, {}}, p::MidiSnapshot{missing, {}, {}}}}), "done");
    EXPECT_EQ(m.answer(C::SetMidiMap{p::MidiSet::rig,
                                     {engine_mapping(p::MidiKind::program, 0, T{T::Snapshot{0}})}}),
              "done");
    // The same snapshot sent by the app is refused, since a block must hold the asset that the
    // snapshot names. Only the recall through MIDI may swap it.
    EXPECT_EQ(m.answer(C::SetSnapshot{swap, 0}), "unsupported: the block at 0 is not the one this snapshot was taken of");

    const std::uint64_t revision = m.e.revision();
    // Program 1 has no mapping; asset and revision must stay as they are.
    const auto nothing = m.in({0xC0, 1});
    EXPECT_TRUE(nothing.messages.empty());
    EXPECT_EQ(m.e.rig().blocks[0].asset, first);
    EXPECT_EQ(m.e.revision(), revision);

    const auto recalled = m.in({0xC0, 0});
    ASSERT_EQ(recalled.messages.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<p::StateMessage>(recalled.messages[0]));
    EXPECT_EQ(m.e.rig().blocks[0].asset, second);
    EXPECT_TRUE(m.e.rig().blocks[0].bypassed);
    // No build error: the second capture was built by the time the call returned.
    EXPECT_FALSE(m.e.rig().blocks[0].build.error);
    EXPECT_EQ(m.e.midi().active_snapshot, 0u);
    // Swap, bypass and active snapshot together count as one change.
    EXPECT_EQ(m.e.revision(), revision + 1);
}
#endif

}  // namespace
}  // namespace ondrel::engine
