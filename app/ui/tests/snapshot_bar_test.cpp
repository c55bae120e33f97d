// The snapshot bar without a window: its chips, swatches and menu over a preset book on the real
// engine host, with the questions answered by a script.
#include "app/rig/tests/controller_fixture.hpp"
#include "app/ui/snapshot_bar/snapshot_bar.hpp"
#include "app/ui/tests/presets_fixture.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::runTask;
using testing::waitUntil;

// Drives the model directly, with no window. The answers to coming questions are queued in
// screens.asks before a task runs, and each question put is recorded in asked for checking
// afterwards.
class SnapshotBarTest : public testing::BookOnHost {
  protected:
    // A stored preset "Rig" on the board with the snapshots named, the last one active.
    void withSnapshots(const std::vector<std::string>& names) {
        // The preset must be stored before a snapshot can be saved into it. Each save makes its
        // snapshot the active one, so the last name ends up active.
        board({"Octaver"});
        runTask(book->saveCurrent("Rig"));
        for (const std::string& name : names) runTask(book->saveSnapshot(name));
        bar.setBook(book.get());
    }
    // Runs the menu to its end: the choice, any question that follows and the change itself. The
    // answers must be queued before the call.
    void runMenu(std::int64_t index) { runTask(SnapshotBarModel::snapshotMenu(nullptr, *book, index)); }
    // One mark per chip, so a comparison checks both which chip is selected and that no other is.
    std::vector<bool> selected() const {
        std::vector<bool> out;
        for (const SnapshotChip& chip : bar.chips()) out.push_back(chip.selected);
        return out;
    }

    SnapshotBarModel bar;
};

TEST_F(SnapshotBarTest, withoutAPresetTheBarIsThePresetsButtonAndItsHint) {
    bar.setBook(book.get());
    EXPECT_FALSE(bar.hasPreset());
    EXPECT_EQ(bar.presetsLabel(), "Presets");
    EXPECT_EQ(bar.presetsTooltip(), "Keep the rig as a preset to have snapshots of it.");
    EXPECT_TRUE(bar.chips().empty());
    EXPECT_FALSE(bar.modified());
    EXPECT_EQ(bar.barHeight(), 40);
    // Nothing to keep a snapshot in: no question.
    runTask(SnapshotBarModel::addSnapshot(nullptr, *book));
    EXPECT_TRUE(screens.asks->asked.empty());
}

TEST_F(SnapshotBarTest, nineNumberedChipsThenNamesAlone) {
    std::vector<std::string> names;
    // Ten names, one more than the nine that get a number, so both sides of the limit are covered.
    for (int i = 1; i <= 10; ++i) names.push_back(i == 1 ? "Clean" : "Take " + std::to_string(i));
    withSnapshots(names);
    EXPECT_EQ(bar.presetsLabel(), "Rig");
    const std::vector<SnapshotChip> chips = bar.chips();
    ASSERT_EQ(chips.size(), 10u);
    EXPECT_EQ(chips[0].label, "1  Clean");
    EXPECT_EQ(chips[1].label, "2  Take 2");
    EXPECT_EQ(chips[8].label, "9  Take 9");
    EXPECT_EQ(chips[9].label, "Take 10");
    EXPECT_TRUE(chips[9].selected);
    const std::vector<bool> marks = selected();
    EXPECT_EQ(std::count(marks.begin(), marks.end(), true), 1);
    // Markup in a name stays text: the label is the name as typed.
    EXPECT_EQ(chipLabel(0, "<b>x</b>"), "1  <b>x</b>");
}

TEST_F(SnapshotBarTest, keepingASnapshotAsksForTheNextNumberedName) {
    withSnapshots({"A", "B"});
    screens.asks->names = {QStringLiteral("  Lead  ")};
    runTask(SnapshotBarModel::addSnapshot(nullptr, *book));
    ASSERT_EQ(screens.asks->asked.size(), 1u);
    // Two snapshots exist, so the suggested name counts on to 3.
    EXPECT_EQ(screens.asks->asked[0].text, "Snapshot 3");
    EXPECT_EQ(screens.asks->asked[0].title, "Keep these settings as");
    EXPECT_EQ(screens.asks->asked[0].action, "Save");
    ASSERT_EQ(book->active()->snapshots.size(), 3u);
    // The blanks around the typed "  Lead  " are cut off. The same trimming turns an answer of
    // only blanks into an empty name, which is refused below.
    EXPECT_EQ(book->active()->snapshots[2].name, "Lead");
    // The new snapshot is appended and becomes the active one: index 2 of three.
    EXPECT_EQ(book->activeSnapshot(), 2);
    // Only blanks: nothing is kept.
    screens.asks->names = {QStringLiteral("   ")};
    runTask(SnapshotBarModel::addSnapshot(nullptr, *book));
    EXPECT_EQ(book->active()->snapshots.size(), 3u);
}

TEST_F(SnapshotBarTest, swatchesOfferNoColourThenTheEightWithTheCurrentBordered) {
    const std::vector<ColourSwatch> swatches = colourSwatches(4431943);
    std::vector<std::int64_t> values;
    for (const ColourSwatch& swatch : swatches) values.push_back(swatch.value);
    // The value -1 stands for no colour and comes first. The others are RGB numbers without alpha.
    EXPECT_EQ(values, (std::vector<std::int64_t>{-1, 15022389, 16485376, 16635957, 4431943, 44225, 2001125, 9315498,
                                                 15483002}));
    // The thick border marks the current choice and may appear on one swatch only. With -1 as the
    // current value it moves to the "no colour" swatch.
    for (const ColourSwatch& swatch : swatches) EXPECT_EQ(swatch.border, swatch.value == 4431943 ? 2.5 : 1.0);
    EXPECT_EQ(colourSwatches(-1).front().border, 2.5);
    // The stored number carries no alpha, so it is made opaque: 0x00ACC1 becomes 0xFF00ACC1.
    EXPECT_EQ(snapshotColour(0x00ACC1), QColor::fromRgba(0xFF00ACC1));
}

TEST_F(SnapshotBarTest, choosingNoColourRemovesTheDotAndAColourAddsOne) {
    withSnapshots({"A", "B"});
    // Two menu runs are scripted at once: each takes one "colour" choice and then one colour,
    // first 15022389 (0xE53935), then -1.
    screens.asks->choices = {QStringLiteral("colour"), QStringLiteral("colour")};
    screens.asks->colours = {15022389, -1};
    runMenu(0);
    ASSERT_EQ(screens.asks->asked.size(), 2u);
    EXPECT_EQ(screens.asks->menuPlace, QPointF(100, 90));
    // Each run asks twice, the menu and then the colours, so the colour questions are asked[1] and
    // asked[3]. The dialog opens on the snapshot's present colour, which is none the first time.
    EXPECT_EQ(screens.asks->asked[1].current, -1);
    EXPECT_EQ(bar.chips()[0].colour, 15022389u);
    EXPECT_EQ(bar.chipList()[0].toMap().value("colour").value<QColor>(), QColor::fromRgba(0xFFE53935));
    runMenu(0);
    EXPECT_EQ(screens.asks->asked[3].current, 15022389);
    // Choosing -1 clears the colour and is not stored as a number, so the chip's map has no valid
    // colour either and no dot is drawn.
    EXPECT_EQ(bar.chips()[0].colour, std::nullopt);
    EXPECT_FALSE(bar.chipList()[0].toMap().value("colour").isValid());
    // Dismissing the dialog changes nothing.
    screens.asks->choices = {QStringLiteral("colour")};
    // No colour is queued this time, which the script plays as a dismissed dialog. That is
    // distinct from choosing -1.
    runMenu(1);
    EXPECT_EQ(bar.chips()[1].colour, std::nullopt);
}

TEST_F(SnapshotBarTest, deletingAsksFirstAndBeforeTheActiveKeepsItAndDeletingTheActiveSelectsNone) {
    withSnapshots({"A", "B", "C"});
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, true}));
    // Not confirmed: the snapshot stays.
    screens.asks->choices = {QStringLiteral("delete")};
    screens.asks->confirms = {false};
    runMenu(0);
    ASSERT_EQ(screens.asks->asked.back().kind, "confirm");
    EXPECT_EQ(screens.asks->asked.back().text, "Delete the snapshot \"A\"?");
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, true}));
    screens.asks->choices = {QStringLiteral("delete")};
    screens.asks->confirms = {true};
    runMenu(0);
    // C was active at index 2. Removing A at index 0 moves it to 1, so the index has to go down by
    // one for the same snapshot to stay active.
    EXPECT_EQ(book->activeSnapshot(), 1);
    EXPECT_EQ(selected(), (std::vector<bool>{false, true}));
    // The number follows the position, not the snapshot: C was "3  C" before.
    EXPECT_EQ(bar.chips()[1].label, "2  C");
    screens.asks->choices = {QStringLiteral("delete")};
    screens.asks->confirms = {true};
    runMenu(1);
    // No neighbour takes over when the active snapshot is deleted.
    EXPECT_EQ(book->activeSnapshot(), std::nullopt);
    EXPECT_EQ(selected(), (std::vector<bool>{false}));
}

TEST_F(SnapshotBarTest, renamingAsksWithThePresentNameAndTheMenuHoldsItsFourEntries) {
    withSnapshots({"Clean"});
    screens.asks->choices = {QStringLiteral("rename")};
    screens.asks->names = {QStringLiteral("Crunch")};
    runMenu(0);
    ASSERT_EQ(screens.asks->asked.size(), 2u);
    std::vector<QString> values;
    for (const MenuChoice& entry : screens.asks->asked[0].entries) values.push_back(entry.value);
    EXPECT_EQ(std::vector<QString>(values.begin(), values.begin() + 4),
              (std::vector<QString>{"update", "rename", "colour", "delete"}));
    EXPECT_EQ(screens.asks->asked[0].entries[0].text, "Keep the settings as now");
    // The question starts from the present name, so it can be edited and need not be typed again.
    EXPECT_EQ(screens.asks->asked[1].text, "Clean");
    EXPECT_EQ(screens.asks->asked[1].title, "Rename");
    EXPECT_EQ(screens.asks->asked[1].action, "Rename");
    EXPECT_EQ(bar.chips()[0].label, "1  Crunch");
}

TEST_F(SnapshotBarTest, modifiedKeepShowsOnlyWhileTheRigDiffersFromTheActiveSnapshot) {
    withSnapshots({"A"});
    EXPECT_FALSE(bar.modified());
    const Block block = rig->state().rig.blocks.at(0);
    ASSERT_FALSE(block.controls.empty());
    const double now = rig->controlValue(block, 0);
    // Picks a value at least 0.4 away whatever the host starts with: 0.5 goes to 0.9, and 0.6 goes
    // to 0.1. A fixed value could equal the present one and leave nothing modified.
    rig->setControl(block, 0, now > 0.5 ? 0.1 : 0.9);
    ASSERT_TRUE(waitUntil([&] { return bar.modified(); }));
    EXPECT_EQ(bar.modifiedText(), "modified · keep");
    EXPECT_EQ(bar.addTooltip(), "Keep the settings as a snapshot");
    // The bar speaks its book's language.
    PresetBook french(*rig, true, *gear, *store);
    SnapshotBarModel frenchBar;
    frenchBar.setBook(&french);
    EXPECT_EQ(frenchBar.modifiedText(), "modifié · garder");
    EXPECT_EQ(frenchBar.addTooltip(), "Garder les réglages en instantané");
    bar.keep();
    EXPECT_TRUE(waitUntil([&] { return !bar.modified(); }));
    // A tap on a chip recalls it.
    bar.recall(0);
    EXPECT_TRUE(waitUntil([&] { return book->activeSnapshot() == 0; }));
}

// The MIDI entries on a fake engine that has MIDI.
class SnapshotMidiTest : public testing::ControllerTest {};

TEST_F(SnapshotMidiTest, theMenuOffersStopLearningWhileThisSnapshotLearns) {
    greet(testing::CapabilitiesOf{.midi = true}, testing::stateJson(1, {{.id = 1, .controls = {0.2}}}));
    const S texts(false);
    // Builds the entries afresh on each call, so they show the rig's learning state at that
    // moment.
    auto values = [&](std::int64_t index) {
        std::vector<QString> out;
        for (const MenuChoice& entry : snapshotMenuEntries(texts, *rig, index)) out.push_back(entry.text);
        return out;
    };
    EXPECT_EQ(values(1), (std::vector<QString>{"Keep the settings as now", "Rename", "Colour", "Delete", "Learn MIDI"}));
    EXPECT_TRUE(midiMenuChosen(*rig, MidiSnapshotRecall{.index = 1}, QStringLiteral("midi-learn"), MidiSet::controller));
    EXPECT_EQ(values(1).back(), "Stop learning");
    // Learning belongs to one snapshot: index 1 offers to stop, while index 0 still offers to
    // start.
    EXPECT_EQ(values(0).back(), "Learn MIDI");
}

}  // namespace
}  // namespace ondrel::app
