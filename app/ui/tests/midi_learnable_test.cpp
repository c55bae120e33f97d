// MIDI learn without a window: the names of what mappings drive, the wrapper's menu entries and
// their handling, and the wrapper's view of its target, on a fake engine.
#include "app/rig/tests/controller_fixture.hpp"
#include "app/ui/midi/midi_learnable.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::BlockOf;
using testing::CapabilitiesOf;
using testing::controlTarget;
using testing::ControllerTest;
using testing::mappingJson;
using testing::stateJson;

// Feeds a fake engine's messages to a real rig controller and compares the names, menu entries and
// requests that come out of the MIDI-learn code. Tests greet first, because the free functions
// read blocks, mappings and the learning state through the rig. Naming and lookup work on a target
// parsed from JSON. Menu choices go back through the rig and are checked as JSON on the transport.
// The wrapper's model joins the same pieces: given a rig and a target, it follows the rig's
// changes and derives its mark, tooltip, direction and menu from them.
class MidiLearnTest : public ControllerTest {
  protected:
    // Two blocks (ids 1 and 2, two controls each) and the mappings given.
    void greetWith(Json mappings = Json::array(), bool midi = true) {
        // Ids count from 1 but targets address blocks by position from 0, so position 1 is the
        // block with id 2. The second control of the first block stands at 0.5, which the pickup
        // test relies on.
        Json state = stateJson(1, {{.id = 1, .controls = {0.2, 0.5}}, {.id = 2, .controls = {0.1, 0.9}}}, Json::object(),
                               Json{{"devices", Json::array()}, {"disabled", Json::array()}, {"mappings", mappings}});
        greet(CapabilitiesOf{.midi = midi}, std::move(state));
        // Drops whatever the greeting sent, so that sentJson(0) and sentTypes() start with the
        // test's own requests.
        transport.sent.clear();
    }
    static MidiTarget target(const Json& json) { return MidiTarget::fromJson(json); }
    S texts{false};
};

// A knob's wrapper shows nothing of the meters: the thirty meters messages a second reach none of
// its bindings, while every other message still does.
TEST_F(MidiLearnTest, theWrapperPassesOnEveryMessageButTheMeters) {
    greetWith();
    MidiLearnableModel model;
    model.setRig(rig.get());
    // The spy is attached after setRig, so the counts below cover the delivered messages and not
    // the change of rig.
    QSignalSpy changes(&model, &MidiLearnableModel::changed);
    transport.deliver(R"({"type":"meters","input_peak":0.5,"output_peak":0.25,"load":0.1})");
    EXPECT_EQ(changes.count(), 0);
    // The spy's count accumulates: it is still 0 after the meters, and this one message must raise
    // exactly one change.
    transport.deliver(testing::doneLine(77));
    EXPECT_EQ(changes.count(), 1);
}

TEST_F(MidiLearnTest, targetsAreNamedByKindAndByTheBlockAtTheirPosition) {
    greetWith();
    struct Case {
        Json target;
        const char* name;
    };
    // Positions, tracks, snapshots and controls count from 0 in the JSON and from 1 in the text:
    // position 1 with track 1 reads "Block 2 track 2". A delta of 0 falls on the "Previous" side.
    // Control 5 does not exist on a block with two controls, so its number, 6, stands in for the
    // name. A position outside the chain still gets a name, even −1, which reads "#0".
    const Case cases[] = {
        {{{"type", "tap_tempo"}}, "Tap tempo"},
        {{{"type", "metronome"}}, "Metronome on/off"},
        {{{"type", "loop"}, {"position", 1}, {"track", 1}, {"action", "play"}}, "Block 2 track 2 play"},
        {{{"type", "snapshot_step"}, {"delta", -1}}, "Previous snapshot"},
        {{{"type", "snapshot_step"}, {"delta", 0}}, "Previous snapshot"},
        {{{"type", "snapshot_step"}, {"delta", 1}}, "Next snapshot"},
        {{{"type", "snapshot"}, {"index", 2}}, "Snapshot 3"},
        {{{"type", "bypass"}, {"position", 0}}, "Block 1 on/off"},
        {controlTarget(0, 1), "Block 1 · c1"},
        {controlTarget(1, 5), "Block 2 · 6"},
        {controlTarget(2, 0), "#3 (not in this rig) · 1"},
        {{{"type", "bypass"}, {"position", -1}}, "#0 (not in this rig) on/off"},
    };
    for (const Case& c : cases) EXPECT_EQ(midiTargetName(texts, *rig, target(c.target)), c.name) << c.target.dump();

    // A block without a name is "Block" and its id.
    Json state = stateJson(2, {{.id = 7, .controls = {0.5}}});
    // Id 7 sits at position 0, so the expected "Block 7" can come from the id but not from the
    // position, which would give "Block 1".
    state["rig"]["blocks"][0]["name"] = "";
    transport.deliver(testing::stateLine(state));
    EXPECT_EQ(midiTargetName(texts, *rig, target(controlTarget(0, 0))), "Block 7 · c0");
}

TEST_F(MidiLearnTest, aTargetIsInTheRigWhenItsBlockAndControlAre) {
    greetWith();
    EXPECT_TRUE(midiTargetInRig(*rig, target(controlTarget(1, 1))));
    // Control 2 and position 2 are each the first index past the end, as the rig has two blocks
    // with two controls each.
    EXPECT_FALSE(midiTargetInRig(*rig, target(controlTarget(1, 2))));
    EXPECT_FALSE(midiTargetInRig(*rig, target(controlTarget(2, 0))));
    EXPECT_FALSE(midiTargetInRig(*rig, target({{"type", "bypass"}, {"position", 2}})));
    EXPECT_TRUE(midiTargetInRig(*rig, target({{"type", "loop"}, {"position", 0}, {"track", 0}, {"action", "record"}})));
    // A snapshot target names no block, so index 40 counts as in the rig although the greeting
    // described no such snapshot.
    EXPECT_TRUE(midiTargetInRig(*rig, target({{"type", "snapshot"}, {"index", 40}})));
}

TEST_F(MidiLearnTest, sourcesReadTheirKindNumberAndChannel) {
    MidiSource source{.device = "Pad", .channel = 0, .kind = MidiKind::cc14, .number = 7};
    // A 14-bit controller is a pair of numbers 32 apart, hence 7/39. Channel 0 adds nothing to the
    // text, while channel 9 is written as "ch 10".
    EXPECT_EQ(texts.midiSource(source), "Pad · CC 7/39");
    source.channel = 9;
    EXPECT_EQ(texts.midiSource(source), "Pad · CC 7/39 · ch 10");
    source = {.device = "Keys", .channel = 0, .kind = MidiKind::note, .number = 60};
    EXPECT_EQ(texts.midiSource(source), "Keys · note 60");
    // The number is still 60 from the note above, yet the text of a program change leaves it out.
    source.kind = MidiKind::program;
    EXPECT_EQ(texts.midiSource(source), "Keys · program change");
}

TEST_F(MidiLearnTest, theMenuOffersLearningStoppingAndForgetting) {
    greetWith(Json::array({mappingJson(controlTarget(0, 1), "controller", 7)}));
    const MidiTarget knob = target(controlTarget(0, 0));
    const MidiTarget mapped = target(controlTarget(0, 1));
    using Items = std::vector<MidiMenuItem>;
    EXPECT_EQ(midiMenuItems(texts, *rig, knob), (Items{{"Learn MIDI", "midi-learn"}}));
    // The forget entry appears for a target that has a mapping and names the mapping's source,
    // here one held in the controller set.
    EXPECT_EQ(midiMenuItems(texts, *rig, mapped),
              (Items{{"Learn MIDI", "midi-learn"}, {"Forget MIDI  (Pad · CC 7)", "midi-forget"}}));
    EXPECT_EQ(midiMenuItems(texts, *rig, knob).front().height, 48);

    EXPECT_TRUE(midiMenuChosen(*rig, knob, QStringLiteral("midi-learn"), MidiSet::rig));
    EXPECT_EQ(transport.last()["type"], "midi_learn");
    // The default lets a request without a "set" field pass as meant for the rig set.
    EXPECT_EQ(transport.last().value("set", "rig"), "rig");
    // No reply was delivered in between: sending the request is enough to turn the entry of the
    // learned target into "Stop learning".
    EXPECT_EQ(midiMenuItems(texts, *rig, knob), (Items{{"Stop learning", "midi-cancel"}}));
    // Another target is not the one being learned.
    EXPECT_EQ(midiMenuItems(texts, *rig, mapped).front().value, "midi-learn");
    EXPECT_TRUE(midiMenuChosen(*rig, knob, QStringLiteral("midi-cancel"), MidiSet::rig));
    EXPECT_EQ(transport.last()["type"], "midi_learn_cancel");
    // Cancelling also takes effect at once, without an answer from the engine.
    EXPECT_FALSE(rig->learning());

    // Values of other menus, and none, change nothing.
    transport.sent.clear();
    EXPECT_FALSE(midiMenuChosen(*rig, knob, QStringLiteral("snapshot-rename"), MidiSet::rig));
    EXPECT_FALSE(midiMenuChosen(*rig, knob, std::nullopt, MidiSet::rig));
    EXPECT_TRUE(transport.sent.empty());
    EXPECT_FALSE(rig->learning());

    // Without MIDI in the engine the menu has no entries.
    start();
    // The second greeting differs in its capabilities, and the same knob that had an entry above
    // now has none.
    greetWith(Json::array(), false);
    EXPECT_TRUE(midiMenuItems(texts, *rig, knob).empty());
}

TEST_F(MidiLearnTest, forgettingSendsOneRequestPerSetThatHeldTheTarget) {
    const Json both = controlTarget(0, 0);
    const Json one = controlTarget(1, 0);
    // The first target is mapped in both sets and the second in the rig set alone, so forgetting
    // has to give two requests for one and one request for the other.
    greetWith(Json::array({mappingJson(both, "rig", 1), mappingJson(one, "rig", 2), mappingJson(both, "controller", 3)}));
    EXPECT_TRUE(midiMenuChosen(*rig, target(both), QStringLiteral("midi-forget"), MidiSet::rig));
    ASSERT_EQ(transport.sentTypes(), (std::vector<std::string>{"set_midi_map", "set_midi_map"}));
    EXPECT_EQ(transport.sentJson(0)["set"], "rig");
    // A request carries what remains of its set and not the mapping removed: the rig set keeps one
    // of its two, the controller set is left empty.
    EXPECT_EQ(transport.sentJson(0)["mappings"].size(), 1u);
    EXPECT_EQ(transport.sentJson(1)["set"], "controller");
    EXPECT_TRUE(transport.sentJson(1)["mappings"].empty());
    transport.sent.clear();
    EXPECT_TRUE(midiMenuChosen(*rig, target(one), QStringLiteral("midi-forget"), MidiSet::rig));
    ASSERT_EQ(transport.sentTypes(), (std::vector<std::string>{"set_midi_map"}));
    EXPECT_EQ(transport.sentJson(0)["set"], "rig");
}

TEST_F(MidiLearnTest, theWrapperShowsItsMarkAndTheWayToThePickup) {
    greetWith(Json::array({mappingJson(controlTarget(0, 1), "rig", 7)}));
    MidiLearnableModel model;
    model.setRig(rig.get());
    // The numbers arrive as doubles and must still match the mapping made for position 0 and
    // control 1.
    model.setTarget(QVariantMap{{"type", "control"}, {"position", 0.0}, {"control", 1.0}});  // QML numbers
    EXPECT_TRUE(model.active());
    EXPECT_TRUE(model.mapped());
    EXPECT_FALSE(model.learning());
    EXPECT_EQ(model.tooltip(), "Pad · CC 7");
    // Before any activity from the controller there is no way to point, hence 0.
    EXPECT_EQ(model.direction(), 0);

    // The control stands at 0.5: a pickup below it points up, one at it or above points down.
    auto activity = [&](double pickup) {
        transport.deliver(testing::line({{"type", "midi_activity"},
                                         {"source", {{"device", "Pad"}, {"channel", 0}, {"kind", "cc"}, {"number", 7}}},
                                         {"value", 0.1},
                                         {"pickup", pickup}}));
    };
    activity(0.3);
    EXPECT_EQ(model.direction(), 1);
    activity(0.5);
    EXPECT_EQ(model.direction(), -1);

    // Learning shows the hollow mark and the waiting text; the menu's learn goes into the wrapper's set.
    model.setSet(QStringLiteral("controller"));
    // The request must carry the set chosen just before, unlike a model left on its default.
    EXPECT_TRUE(model.choose(QStringLiteral("midi-learn")));
    EXPECT_EQ(transport.last()["set"], "controller");
    EXPECT_TRUE(model.learning());
    EXPECT_EQ(model.tooltip(), "Turn a knob or hit a pad on your controller…");
    EXPECT_EQ(model.menuItems().front().toMap().value("text").toString(), "Stop learning");
    // An empty value is how a dismissed menu looks to the model: nothing is handled.
    EXPECT_FALSE(model.choose(QString()));

    // A block outside the chain, or an engine without MIDI: the control alone.
    model.setTarget(QVariantMap{{"type", "bypass"}, {"position", 2}});
    EXPECT_FALSE(model.active());
    EXPECT_FALSE(model.marked());
    EXPECT_TRUE(model.menuItems().isEmpty());
    // The metronome names no block, so it is active whatever the chain holds. That leaves the
    // missing MIDI capability as the reason for the false at the end.
    model.setTarget(QVariantMap{{"type", "metronome"}});
    EXPECT_TRUE(model.active());
    start();
    greetWith(Json::array(), false);
    // The model is handed the rig again after start(), so that it looks at the controller that got
    // the second greeting.
    model.setRig(rig.get());
    EXPECT_FALSE(model.active());
}

}  // namespace
}  // namespace ondrel::app
