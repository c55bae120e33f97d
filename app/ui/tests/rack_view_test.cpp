// The rack's rules without a window: which module is open, the hold flag, the head row of a
// block, its controls, the levels and the output meter.
#include "app/l10n/strings.hpp"
#include "app/ui/rack_view/rack_view.hpp"
#include "app/ui/tests/gear_fixture.hpp"

namespace ondrel::app::testing {
namespace {

// toggledOpen takes the open id and the tapped one. The same id gives none, a different id
// replaces the old one, so at most one module can be open. keptOpen returns an id while a block of
// the chain still carries it: with blocks 3 and 4, id 4 stays and id 9 becomes none.
TEST(Rack, OpeningAndClosing) {
    EXPECT_EQ(toggledOpen(std::nullopt, 3), 3);
    EXPECT_EQ(toggledOpen(3, 3), std::nullopt);
    EXPECT_EQ(toggledOpen(3, 4), 4);
    const std::vector<Block> blocks{pedal({.id = 3}), pedal({.id = 4})};
    EXPECT_EQ(keptOpen(4, blocks), 4);
    EXPECT_EQ(keptOpen(9, blocks), std::nullopt);
}

// The right side is left unset at first and must not pull the reading down: left 0.2 alone reads
// 0.2. Then right 0.7 wins, and right 0.1 loses to the left again, which a meter that preferred
// the right side once it was set would fail.
TEST(Rack, OutputMeterTakesTheLouderSide) {
    Meters meters;
    meters.outputPeak = 0.2;
    EXPECT_DOUBLE_EQ(outputMeter(meters), 0.2);
    meters.outputPeakRight = 0.7;
    EXPECT_DOUBLE_EQ(outputMeter(meters), 0.7);
    meters.outputPeakRight = 0.1;
    EXPECT_DOUBLE_EQ(outputMeter(meters), 0.2);
}

TEST(Rack, HeadRows) {
    // The flag picks the language: false gives the English texts, true the French ones checked
    // further down.
    const S en(false);
    // A block with an empty name is titled by its id, so 7 gives BLOCK 7.
    const RackHead unnamed = rackHead(pedal({.id = 7, .name = ""}), en);
    EXPECT_EQ(unnamed.name, "BLOCK 7");
    EXPECT_TRUE(unnamed.lit);
    EXPECT_EQ(unnamed.powerTip, "Bypass");
    const RackHead bypassed = rackHead(pedal({.bypassed = true}), en);
    // on and lit are two states. A bypass turns both off, while a failed build, below, leaves on
    // true and puts out lit alone.
    EXPECT_FALSE(bypassed.on);
    EXPECT_FALSE(bypassed.lit);
    EXPECT_EQ(bypassed.powerTip, "Switch on");
    EXPECT_EQ(rackHead(pedal({.bypassed = true}), S(true)).powerTip, "Allumer");
    Block broken = pedal({});
    // The build's error is set by hand on a block that is not bypassed, so lit can be false for no
    // other reason.
    broken.build.error = "bad netlist";
    const RackHead failed = rackHead(broken, en);
    EXPECT_TRUE(failed.on);
    EXPECT_FALSE(failed.lit);
    EXPECT_EQ(failed.failure, "Drive: bad netlist");
}

TEST(Rack, ControlsByPlaceKind) {
    // Four controls but three places and three values: GAIN and mode differ in case from their
    // controls, and Tone has neither a place nor a value.
    const Block block = pedal({.format = "netlist",
                               .controls = {"Gain", "Mode", "Boost", "Tone"},
                               .layout = {placeJson("GAIN", 0.1, 0.1, 1, "knob", "Drive"), placeJson("mode", 0.2, 0.2, 1, "selector"),
                                          placeJson("Boost", 0.3, 0.3, 1, "switch")}});
    const std::vector<ControlSpot> spots = rackControls(block, {0.1, 0.2, 0.3});
    ASSERT_EQ(spots.size(), 4u);
    // Names compare without case; a knob keeps the control's name, its silkscreen the place's label.
    EXPECT_EQ(spots[0].kind, PlaceKind::knob);
    EXPECT_EQ(spots[0].label, "Gain");
    EXPECT_EQ(spots[0].nameLabel, "Drive");
    // A selector without a table of names offers Off and On.
    EXPECT_EQ(spots[1].kind, PlaceKind::selector);
    EXPECT_EQ(spots[1].options, (QStringList{"Off", "On"}));
    EXPECT_EQ(spots[2].kind, PlaceKind::switch_);
    // No place: a knob with the control's value.
    EXPECT_EQ(spots[3].kind, PlaceKind::knob);
    EXPECT_DOUBLE_EQ(spots[2].value, 0.3);
    // Tone is past the end of the three values passed in and reads the middle, 0.5.
    EXPECT_DOUBLE_EQ(spots[3].value, 0.5);
}

class RackModelTest : public GearModelTest {};

TEST_F(RackModelTest, OneOpenModuleKeptByIdAndTheHoldFlag) {
    greet({pedalJson({.id = 3}), pedalJson({.id = 4})}, {{"input_db", -6.0}, {"output_db", -12.0}});
    RackModel rack;
    rack.setController(rig.get());
    auto* blocks = qobject_cast<QAbstractItemModel*>(rack.blocks());
    EXPECT_EQ(blocks->rowCount(), 2);
    // The model says -1 for no open module, where toggledOpen above uses an empty optional.
    EXPECT_EQ(rack.openBlock(), -1);
    rack.toggle(4);
    EXPECT_EQ(rack.openBlock(), 4);
    rack.toggle(3);
    EXPECT_EQ(rack.openBlock(), 3);
    rack.toggle(3);
    EXPECT_EQ(rack.openBlock(), -1);
    // Module 4 is left open on purpose: the state delivered further down drops its block.
    rack.toggle(4);

    int heldChanges = 0;
    // Counts real changes. Of the three hold calls the second repeats the value and must stay
    // silent, which leaves two signals.
    QObject::connect(&rack, &RackModel::heldChanged, [&] { ++heldChanges; });
    rack.hold(true);
    rack.hold(true);
    EXPECT_TRUE(rack.held());
    rack.hold(false);
    EXPECT_EQ(heldChanges, 2);

    // Levels: the rig's, then the pending one.
    EXPECT_DOUBLE_EQ(rack.inputDb(), -6);
    EXPECT_DOUBLE_EQ(rack.outputDb(), -12);
    // The engine has not answered yet and its state still says -12, but the model already shows
    // the pending -3.
    rack.setOutputLevel(-3);
    ASSERT_EQ(sentOf("set_levels").size(), 1u);
    EXPECT_DOUBLE_EQ(rack.outputDb(), -3);

    // The open module's block goes away: none is open.
    Json state = stateJson(2);
    state["rig"]["blocks"].push_back(pedalJson({.id = 3}));
    transport.deliver(stateLine(state));
    EXPECT_EQ(rack.openBlock(), -1);
    EXPECT_EQ(blocks->rowCount(), 1);

    meters(Json::array(), 0.2, 0.6);
    EXPECT_DOUBLE_EQ(rack.outputPeak(), 0.6);
    // The text follows setCanAdd, which nobody has called yet, so the rack starts out as full.
    EXPECT_EQ(rack.addText(), "RIG FULL");
    rack.setCanAdd(true);
    EXPECT_EQ(rack.addText(), "ADD BLOCK");
}

// The engine turns the output down: the rack's output module tells so and offers the level back,
// as the room's OUTPUT tile does.
TEST_F(RackModelTest, TheOutputModuleOffersTheLevelBackAfterTheEngineTrimmedIt) {
    greet({pedalJson({.id = 3})}, {{"input_db", -6.0}, {"output_db", 12.0}});
    RackModel rack;
    rack.setController(rig.get());
    EXPECT_TRUE(rack.outputChoices().isEmpty());
    EXPECT_EQ(rack.outputNote(), "");

    Json state = stateJson(2);
    state["rig"]["blocks"].push_back(pedalJson({.id = 3}));
    // The level falls from 12 to -1 in a state that no request from here asked for. That is what
    // makes the model write its note and offer the two choices.
    state["rig"]["output_db"] = -1.0;
    transport.deliver(stateLine(state));
    EXPECT_TRUE(rack.outputNote().contains("-1 dB")) << rack.outputNote().toStdString();
    const QVariantList choices = rack.outputChoices();
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0].toMap().value("text").toString(), "Back to +12 dB");
    EXPECT_EQ(choices[1].toMap().value("text").toString(), "Keep -1 dB");

    // The choice sends the earlier level, 12, and the offer goes away at once, before the engine
    // confirms.
    rack.chooseOnOutput(QStringLiteral("back"));
    ASSERT_FALSE(sentOf("set_levels").empty());
    EXPECT_DOUBLE_EQ(sentOf("set_levels").back()["output_db"].get<double>(), 12.0);
    EXPECT_TRUE(rack.outputChoices().isEmpty());
}

TEST_F(RackModelTest, ThePowerButtonSwitchesTheBlock) {
    greet({pedalJson({.id = 3, .bypassed = true}), pedalJson({.id = 4, .controls = {}})});
    RackModuleModel module;
    module.setController(rig.get());
    module.setBlockId(3);
    EXPECT_FALSE(module.on());
    // The request carries the opposite of the block's present state: block 3 is bypassed, so false
    // is sent.
    module.toggleBypass();
    ASSERT_EQ(sentOf("set_bypass").size(), 1u);
    EXPECT_EQ(sentOf("set_bypass")[0]["bypassed"], false);
    // The same model is pointed at another block, one without controls, and must drop what it knew
    // of block 3.
    module.setBlockId(4);
    EXPECT_FALSE(module.hasControls());
    EXPECT_EQ(module.noControls(), "No controls");
}

}  // namespace
}  // namespace ondrel::app::testing
