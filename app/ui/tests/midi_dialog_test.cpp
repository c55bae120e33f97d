// The MIDI dialog's rules without a window: activity lights, mapping rows and their options, and
// the requests that row edits, moves and chips send, on a fake engine and a virtual clock.
#include "app/rig/tests/controller_fixture.hpp"
#include "app/ui/midi/midi_dialog.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::CapabilitiesOf;
using testing::controlTarget;
using testing::ControllerTest;
using testing::mappingJson;
using testing::stateJson;

// Runs the dialog's model against a rig whose MIDI state is written out in each test. The
// delivered mappings become the rows of two sets, rig and controller, and a row is addressed by
// its set and its index within that set. An edit sends its whole set again with the one mapping
// changed, and rows follow delivered states, not requests. So consecutive edits in a test each
// start from the greeting's mappings unless a new state is delivered.
class MidiDialogTest : public ControllerTest {
  protected:
    // Two blocks, the first with two controls and the second with one, so positions 0 and 1 exist
    // and position 3 does not. Both sets travel in one mappings list; each mapping names its own
    // set.
    void greetWith(Json mappings, Json devices = Json::array(), Json disabled = Json::array()) {
        Json state = stateJson(1, {{.id = 1, .controls = {0.2, 0.5}}, {.id = 2, .controls = {0.1}}}, Json::object(),
                               Json{{"devices", devices}, {"disabled", disabled}, {"mappings", mappings}});
        greet(CapabilitiesOf{.midi = true}, std::move(state));
        transport.sent.clear();
        model.setRig(rig.get());
    }
    // The mapping is taken by value, so the caller's stays as it was.
    static Json withSource(Json mapping, std::string_view kind) {
        mapping["source"]["kind"] = kind;
        return mapping;
    }
    // Any set name other than "rig" reads the controller rows. The index must be in range, as
    // QList::at requires.
    QVariantMap row(const char* set, int index) const {
        const QVariantList rows = std::string_view(set) == "rig" ? model.rigRows() : model.controllerRows();
        return rows.at(index).toMap();
    }
    S texts{false};
    MidiDialogModel model;
};

TEST_F(MidiDialogTest, aDeviceIsLivelyForLessThan600Milliseconds) {
    // A device that was never heard is not lively.
    EXPECT_FALSE(midiDeviceLively(Millis(1000), std::nullopt));
    EXPECT_TRUE(midiDeviceLively(Millis(1599), Millis(1000)));
    // The limit itself is out: 1599 − 1000 = 599 is lively, 600 is not.
    EXPECT_FALSE(midiDeviceLively(Millis(1600), Millis(1000)));

    // Devices are matched by name: Keys is listed as disabled, and the activity below names Pad
    // alone.
    greetWith(Json::array(), Json::array({{{"name", "Pad"}, {"input", true}, {"output", false}},
                                          {{"name", "Keys"}, {"input", true}, {"output", false}}}),
              Json::array({"Keys"}));
    clock.advance(Millis(5000));
    transport.deliver(testing::line({{"type", "midi_activity"},
                                     {"source", {{"device", "Pad"}, {"channel", 0}, {"kind", "cc"}, {"number", 1}}},
                                     {"value", 0.5}}));
    clock.advance(Millis(599));
    QVariantList devices = model.devices();
    ASSERT_EQ(devices.size(), 2);
    EXPECT_EQ(devices[0].toMap()["name"], "Pad");
    EXPECT_TRUE(devices[0].toMap()["lively"].toBool());
    EXPECT_TRUE(devices[0].toMap()["enabled"].toBool());
    EXPECT_FALSE(devices[1].toMap()["lively"].toBool());
    EXPECT_FALSE(devices[1].toMap()["enabled"].toBool());
    // One more millisecond makes 600 since the activity, and the light goes out without any new
    // message; the model has to be asked again.
    clock.advance(Millis(1));
    EXPECT_FALSE(model.devices()[0].toMap()["lively"].toBool());

    model.setDeviceEnabled("Keys", true);
    EXPECT_EQ(transport.last()["type"], "set_midi_enabled");
    EXPECT_EQ(transport.last()["device"], "Keys");
    EXPECT_EQ(transport.last()["enabled"], true);
}

TEST_F(MidiDialogTest, rowsOfferTheOptionsOfTheirSourceAndTarget) {
    // A mapping is reversed when its min is above its max; there is no separate flag for it.
    Json reversed = mappingJson(controlTarget(0, 1), "rig", 7);
    reversed["min"] = 0.8;
    reversed["max"] = 0.2;
    greetWith(Json::array({reversed, withSource(mappingJson(controlTarget(0, 0), "rig", 60), "note"),
                           mappingJson({{"type", "bypass"}, {"position", 1}}, "rig", 9),
                           withSource(mappingJson({{"type", "bypass"}, {"position", 0}}, "rig", 61), "note"),
                           mappingJson(controlTarget(3, 0), "controller", 2)}));
    // Indexes count within a set in the order delivered: the first four mappings are rig 0 to 3,
    // the last is controller 0.
    const MappingRowView knob = mappingRowView(texts, *rig, rig->midiMappings(MidiSet::rig)[0]);
    EXPECT_EQ(knob.name, "Block 1 · c1");
    EXPECT_EQ(knob.source, "Pad · CC 7");
    EXPECT_TRUE(knob.showEncoding);
    EXPECT_TRUE(knob.showReversed);
    EXPECT_TRUE(knob.reversed);
    EXPECT_FALSE(knob.showMomentary);
    EXPECT_TRUE(knob.showRange);
    // The range reads from low to high even though min is 0.8; the direction is told by reversed
    // alone.
    EXPECT_EQ(knob.range, "20–80 %");
    EXPECT_DOUBLE_EQ(knob.lower, 0.2);
    EXPECT_DOUBLE_EQ(knob.upper, 0.8);
    // The tip describes the set the mapping would move to, so it differs between rig and
    // controller rows.
    EXPECT_EQ(knob.moveTip, "Keep on this device, for every preset");

    const MappingRowView note = mappingRowView(texts, *rig, rig->midiMappings(MidiSet::rig)[1]);
    // The encoding belongs to a CC source, so a note does not offer it; it offers momentary
    // instead.
    EXPECT_FALSE(note.showEncoding);
    EXPECT_TRUE(note.showReversed);
    EXPECT_TRUE(note.showMomentary);
    EXPECT_FALSE(note.momentary);  // toggles by default

    const MappingRowView footswitch = mappingRowView(texts, *rig, rig->midiMappings(MidiSet::rig)[2]);
    // A bypass driven by a CC has none of the four options. The same target driven by a note,
    // checked below, offers momentary.
    EXPECT_FALSE(footswitch.showEncoding || footswitch.showReversed || footswitch.showMomentary || footswitch.showRange);
    EXPECT_FALSE(footswitch.notInRig);
    EXPECT_TRUE(mappingRowView(texts, *rig, rig->midiMappings(MidiSet::rig)[3]).showMomentary);

    // Position 3 is past the two blocks. The row stays and is named by numbers counted from 1:
    // block #4, control 1.
    const MappingRowView gone = mappingRowView(texts, *rig, rig->midiMappings(MidiSet::controller)[0]);
    EXPECT_TRUE(gone.notInRig);
    EXPECT_EQ(gone.name, "#4 (not in this rig) · 1");
    EXPECT_EQ(gone.moveTip, "Keep with this preset");
    EXPECT_EQ(row("controller", 0)["name"], "#4 (not in this rig) · 1");
}

TEST_F(MidiDialogTest, rangeMovesKeepAReversedMappingReversed) {
    Json reversed = mappingJson(controlTarget(0, 1), "rig", 7);
    reversed["min"] = 0.8;
    reversed["max"] = 0.2;
    greetWith(Json::array({reversed, mappingJson(controlTarget(0, 0), "rig", 8)}));
    // The arguments are the lower and the upper end. On a reversed mapping they are stored
    // crossed, 0.7 as min and 0.1 as max, or moving the range would turn its direction round.
    model.setRange("rig", 0, 0.1, 0.7);
    Json sent = transport.last();
    EXPECT_EQ(sent["type"], "set_midi_map");
    EXPECT_DOUBLE_EQ(sent["mappings"][0]["min"].get<double>(), 0.7);
    EXPECT_DOUBLE_EQ(sent["mappings"][0]["max"].get<double>(), 0.1);
    // The untouched mapping is sent as well, because the request carries the whole set.
    EXPECT_EQ(sent["mappings"].size(), 2u);
    model.setRange("rig", 1, 0.25, 0.5);
    sent = transport.last();
    EXPECT_DOUBLE_EQ(sent["mappings"][1]["min"].get<double>(), 0.25);
    EXPECT_DOUBLE_EQ(sent["mappings"][1]["max"].get<double>(), 0.5);

    // Reversing swaps the ends; the momentary tick sets toggle to its opposite; encodings by index.
    model.setReversed("rig", 1, true);
    // Swapped from the delivered ends 0 and 1, not from the 0.25 and 0.5 just requested, as no
    // state has come in between.
    EXPECT_DOUBLE_EQ(transport.last()["mappings"][1]["min"].get<double>(), 1.0);
    EXPECT_DOUBLE_EQ(transport.last()["mappings"][1]["max"].get<double>(), 0.0);
    model.setMomentary("rig", 1, true);
    EXPECT_EQ(transport.last()["mappings"][1]["toggle"], false);
    model.setEncoding("rig", 0, 2);
    EXPECT_EQ(transport.last()["mappings"][0]["encoding"], "offset64");
    model.forget("rig", 0);
    EXPECT_EQ(transport.last()["mappings"].size(), 1u);
    // Number 8 was the second mapping, so it was the first that went.
    EXPECT_EQ(transport.last()["mappings"][0]["source"]["number"], 8);
    // A row that is gone sends nothing.
    transport.sent.clear();
    // The controller set is empty here, and the rig set has no row 5.
    model.forget("controller", 0);
    model.setRange("rig", 5, 0, 1);
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(MidiDialogTest, aMoveSendsTheLeftSetFirstThenTheOtherWithTheMappingAtItsEnd) {
    greetWith(Json::array({mappingJson(controlTarget(0, 0), "rig", 1), mappingJson(controlTarget(0, 1), "rig", 2),
                           mappingJson({{"type", "metronome"}}, "controller", 3)}));
    // Between the two requests the mapping is in neither set, never in both.
    model.move("rig", 0);
    ASSERT_EQ(transport.sentTypes(), (std::vector<std::string>{"set_midi_map", "set_midi_map"}));
    const Json left = transport.sentJson(0);
    const Json joined = transport.sentJson(1);
    EXPECT_EQ(left["set"], "rig");
    ASSERT_EQ(left["mappings"].size(), 1u);
    EXPECT_EQ(left["mappings"][0]["source"]["number"], 2);
    EXPECT_EQ(joined["set"], "controller");
    ASSERT_EQ(joined["mappings"].size(), 2u);
    // The controller's own mapping keeps its place at index 0. The moved one is appended, and its
    // set field is rewritten to match where it now lives.
    EXPECT_EQ(joined["mappings"][1]["source"]["number"], 1);
    EXPECT_EQ(joined["mappings"][1]["set"], "controller");
}

TEST_F(MidiDialogTest, chipsLearnIntoTheControllerSetAndShowWhatIsMapped) {
    greetWith(Json::array({mappingJson({{"type", "metronome"}}, "rig", 3)}));
    const QVariantList chips = model.chips();
    ASSERT_EQ(chips.size(), 4);
    EXPECT_EQ(chips[0].toMap()["label"], "Previous snapshot");
    EXPECT_EQ(chips[1].toMap()["label"], "Next snapshot");
    EXPECT_EQ(chips[2].toMap()["label"], "Metronome on/off");
    EXPECT_EQ(chips[3].toMap()["label"], "Tap tempo");
    // This mapping is in the rig set, yet the chip counts as mapped, though learning from a chip
    // goes to the controller set.
    EXPECT_TRUE(chips[2].toMap()["mapped"].toBool());
    EXPECT_FALSE(chips[3].toMap()["mapped"].toBool());
    // The index is the chip's place in the list above: 1 is the next snapshot, a step of +1.
    model.learnChip(1);
    EXPECT_EQ(transport.last()["type"], "midi_learn");
    EXPECT_EQ(transport.last()["set"], "controller");
    EXPECT_EQ(transport.last()["target"]["type"], "snapshot_step");
    EXPECT_EQ(transport.last()["target"]["delta"], 1);
    // No line is delivered between the request and this check, so the text shows as soon as
    // learning is asked for; cancelling clears it the same way.
    EXPECT_EQ(model.learningText(), "Next snapshot: Turn a knob or hit a pad on your controller…");
    model.cancelLearning();
    EXPECT_EQ(transport.last()["type"], "midi_learn_cancel");
    EXPECT_EQ(model.learningText(), "");
}

}  // namespace
}  // namespace ondrel::app
