// The presets dialog without a window: its rows, search, header and flows over a preset book on the
// real engine host and a file store in a temporary folder, with the questions, the file dialogs and
// the message bar answered by a script.
#include "app/rig/bounded_read.hpp"
#include "app/ui/presets_dialog/presets_dialog.hpp"
#include "app/ui/tests/presets_fixture.hpp"

#include <QFile>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::runTask;

// Puts the dialog's model on the fixture's book. Tests queue the answers to questions and file
// dialogs in screens before running a flow, then read there what was asked and shown.
class PresetsDialogTest : public testing::BookOnHost {
  protected:
    void SetUp() override {
        BookOnHost::SetUp();
        // The base can skip the test, and a return there leaves only the base's SetUp; this one
        // has to stop by itself before it uses the book.
        if (IsSkipped()) return;
        model.setBook(book.get());
    }
    // The names of the rows as the dialog would list them, so a search that is set narrows them
    // too.
    std::vector<std::string> names(bool factory) const {
        std::vector<std::string> out;
        for (const PresetRow& row : model.rows(factory)) out.push_back(row.preset.name);
        return out;
    }

    PresetsDialogModel model;
};

TEST_F(PresetsDialogTest, anEmptyBoardCannotBeKeptAndLoadsWithoutAQuestion) {
    EXPECT_FALSE(model.keepEnabled());
    const Preset kept = keep("p1", "Clean");
    runTask(model.loadFlow(kept));
    EXPECT_TRUE(screens.asks->asked.empty());
    EXPECT_EQ(book->activeId(), "p1");
    EXPECT_TRUE(model.keepEnabled());
    // Now the board holds a block: loading asks first, and a no keeps the rig.
    const Preset other = keep("p2", "Lead", {"Tumnus"});
    // No confirm answer is queued for this load, and the flow ends as after a no: p1 stays active.
    runTask(model.loadFlow(other));
    ASSERT_EQ(screens.asks->kinds(), std::vector<QString>{"confirm"});
    EXPECT_EQ(screens.asks->asked[0].text, "Replace the rig on the board with \"Lead\"?");
    EXPECT_EQ(screens.asks->asked[0].action, "Load");
    EXPECT_EQ(book->activeId(), "p1");
}

TEST_F(PresetsDialogTest, savingOverANameInAnotherCaseAsksAndKeepsTheIdAndSnapshots) {
    board({"Octaver"});
    const Preset first = runTask(book->saveCurrent("Clean"));
    runTask(book->saveSnapshot("Verse"));
    // Differs from "Clean" in case and in the spaces around it, and must still be found as the
    // same preset.
    screens.asks->names = {QStringLiteral(" clean ")};
    screens.asks->confirms = {true};
    runTask(model.saveFlow());
    ASSERT_EQ(screens.asks->kinds(), (std::vector<QString>{"name", "confirm"}));
    EXPECT_EQ(screens.asks->asked[0].title, "Keep this rig as");
    // The name question opens with the active preset's name filled in.
    EXPECT_EQ(screens.asks->asked[0].text, "Clean");
    EXPECT_EQ(screens.asks->asked[1].text, "Replace the preset \"clean\"?");
    EXPECT_EQ(screens.asks->asked[1].action, "Replace");
    ASSERT_EQ(book->presets().size(), 1u);
    // Replacing keeps the entry: the id is the first one's and the snapshot taken before is still
    // there.
    EXPECT_EQ(book->presets()[0].id, first.id);
    EXPECT_EQ(book->presets()[0].snapshots.size(), 1u);

    // A cancelled replacement, a cancelled name and a blank name save nothing.
    screens.asks->names = {QStringLiteral("CLEAN"), std::nullopt, QStringLiteral("   ")};
    screens.asks->confirms = {false};
    // One name is used up per round. Only the first round gets as far as the confirm question, so
    // one queued no is enough.
    for (int i = 0; i < 3; ++i) runTask(model.saveFlow());
    EXPECT_EQ(book->presets().size(), 1u);
    // The lower-case spelling comes from the replacement confirmed earlier; the refused "CLEAN"
    // left it alone.
    EXPECT_EQ(book->presets()[0].name, "clean");
    // A closed dialog saves nothing after its question.
    screens.asks->names = {QStringLiteral("Another")};
    auto saving = model.saveFlow();
    // The close falls between starting the flow and letting it finish. The queued name is free, so
    // without a check after the question a second preset would appear.
    model.close();
    runTask(std::move(saving));
    EXPECT_EQ(book->presets().size(), 1u);
}

TEST_F(PresetsDialogTest, aFactoryRowOffersOnlyDuplicateAndExportAndUserRowsTheRest) {
    ASSERT_FALSE(book->factory().empty());
    keep("p1", "Mine");
    // False picks the English texts, which the expected strings below are written in.
    const S texts(false);
    const PresetRow factory = model.rows(true).front();
    EXPECT_TRUE(factory.isFactory);
    std::vector<QString> entries;
    for (const MenuChoice& entry : factory.menu(texts)) entries.push_back(entry.text);
    EXPECT_EQ(entries, (std::vector<QString>{"Duplicate", "Export to a file"}));
    entries.clear();
    for (const MenuChoice& entry : model.rows(false).front().menu(texts)) entries.push_back(entry.text);
    // Signed out: no "Put online".
    EXPECT_EQ(entries, (std::vector<QString>{"Rename", "Duplicate", "Export to a file", "Delete"}));
    // A factory preset still loads.
    runTask(model.loadFlow(factory.preset));
    EXPECT_EQ(book->activeId(), factory.preset.id);
    EXPECT_TRUE(model.rows(true).front().active);
}

TEST_F(PresetsDialogTest, rowFactsCountBlocksSnapshotsAndTheLooper) {
    const S texts(false);
    // A row filled in by hand is enough, since both texts come from the row's own fields.
    PresetRow row;
    row.preset.setup.blocks.push_back(blockOf("a"));
    EXPECT_EQ(row.facts(texts), "1 block");
    row.preset.setup.blocks.push_back(blockOf("b"));
    row.preset.snapshots.push_back(NamedSnapshot{});
    row.preset.hasLooper = true;
    EXPECT_EQ(row.facts(texts), "2 blocks  ·  1 snapshot  ·  the looper's recordings are not kept");
    // blocks() joins these names in order, while facts() counts the blocks of the setup; the two
    // lists are filled separately.
    row.blockNames = {"Octaver", "?"};
    EXPECT_EQ(row.blocks(), "Octaver → ?");
}

TEST_F(PresetsDialogTest, theSearchMatchesTrimmedAndInAnyCaseAndTheFactoryHeadingStays) {
    keep("p1", "My Clean");
    keep("p2", "Lead");
    EXPECT_TRUE(model.showSearch());
    model.setQuery(QStringLiteral("  CLEAN "));
    EXPECT_EQ(names(false), std::vector<std::string>{"My Clean"});
    model.setQuery(QStringLiteral("zzz-nothing"));
    EXPECT_TRUE(names(false).empty());
    // The search filters the factory rows as well, but the heading and anyPreset do not depend on
    // what it finds.
    EXPECT_TRUE(names(true).empty());
    EXPECT_TRUE(model.showFactoryHeading());
    EXPECT_TRUE(model.anyPreset());
    EXPECT_EQ(PresetsTexts::withTheApp(false), "WITH THE APP");
    EXPECT_EQ(PresetsTexts::withTheApp(true), "AVEC L’APP");
}

TEST_F(PresetsDialogTest, exportOffersTheNameAsAFileAndWritesTheExportText) {
    const Preset kept = keep("p1", "My Big Rig");
    const QString path = folder.path() + QStringLiteral("/out.ondrelrig");
    // One answer per export: a path first, then a cancelled dialog.
    screens.chooser->answers = {path, std::nullopt};
    runTask(model.exportFlow(kept));
    ASSERT_EQ(screens.chooser->asked.size(), 1u);
    EXPECT_EQ(screens.chooser->asked[0].suggestedName, "my-big-rig.ondrelrig");
    EXPECT_EQ(screens.chooser->asked[0].type.label, "Ondrel Studio");
    EXPECT_EQ(screens.chooser->asked[0].type.extension, "ondrelrig");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file must hold exactly the book's export text, with nothing added around it.
    EXPECT_EQ(file.readAll().toStdString(), runTask(book->exportText(kept)));
    EXPECT_EQ(screens.bar->shown, std::vector<QString>{"My Big Rig saved"});
    // Cancelling shows nothing.
    runTask(model.exportFlow(kept));
    EXPECT_EQ(screens.bar->shown.size(), 1u);

    // Names from files and the server give no separators or control characters to the file name.
    EXPECT_EQ(exportFileName(QStringLiteral("../Etc/Pass\\Wd\tX\x01")), "..-etc-pass-wd-x-.ondrelrig");
    // Letters outside ASCII are kept and lowered; the space becomes a hyphen.
    EXPECT_EQ(exportFileName(QStringLiteral("Dürer Ünd")), "dürer-ünd.ondrelrig");
}

TEST_F(PresetsDialogTest, importStoresTheFileAsANewPresetOrShowsWhyNot) {
    const Preset kept = keep("p1", "Shared");
    const QString good = folder.path() + QStringLiteral("/good.ondrelrig");
    {
        // The inner scope closes the file, so its bytes are on disk before the import reads them.
        QFile file(good);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(runTask(book->exportText(kept))));
    }
    const QString list = folder.path() + QStringLiteral("/list.json");
    const QString junk = folder.path() + QStringLiteral("/junk.json");
    // The list is valid JSON but no object, the junk does not parse at all; both end in the same
    // message.
    for (const auto& [path, text] : {std::pair{list, QByteArray("[1, 2]")}, std::pair{junk, QByteArray("{not json")}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // A file past the largest a preset file may be is refused before it is read (left sparse: it
    // takes no room on the disk).
    const QString huge = folder.path() + QStringLiteral("/huge.ondrelrig");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // One byte over the limit, the smallest size that must be refused.
        ASSERT_TRUE(file.resize(static_cast<qint64>(presetFileLargest) + 1));
    }
    // One answer for each of the five runs. The last is a cancelled dialog and shows nothing,
    // hence four messages.
    screens.chooser->answers = {good, list, junk, huge, std::nullopt};
    for (int i = 0; i < 5; ++i) runTask(model.importFlow());
    // The name is taken by the preset the file came from: the import is told apart as a copy.
    EXPECT_EQ(screens.bar->shown,
              (std::vector<QString>{"Shared copy imported", "this file is not a preset", "this file is not a preset",
                                    "This file is larger than the 32 MB the app reads of such a file, so it was not "
                                    "read. Nothing was changed."}));
    // The original and its copy; the three refused files added nothing. Importing does not load
    // either, so no preset is active.
    EXPECT_EQ(book->presets().size(), 2u);
    EXPECT_EQ(book->activeId(), std::nullopt);
}

TEST_F(PresetsDialogTest, renameDuplicateAndDeleteGoThroughTheBook) {
    const Preset kept = keep("p1", "Clean");
    screens.asks->names = {QStringLiteral("Sparkle")};
    runTask(model.renameFlow(kept));
    EXPECT_EQ(screens.asks->asked.back().title, "Rename");
    EXPECT_EQ(screens.asks->asked.back().action, "Rename");
    EXPECT_EQ(names(false), std::vector<std::string>{"Sparkle"});
    // Taken from the book again, because kept is a copy from before the rename and still says
    // "Clean".
    runTask(model.duplicateFlow(book->presets()[0]));
    EXPECT_EQ(names(false), (std::vector<std::string>{"Sparkle", "Sparkle copy"}));
    // The first delete is refused and must leave both presets; the second is confirmed.
    screens.asks->confirms = {false, true};
    runTask(model.deleteFlow(book->presets()[1]));
    EXPECT_EQ(screens.asks->asked.back().text, "Delete \"Sparkle copy\" and its snapshots?");
    EXPECT_EQ(book->presets().size(), 2u);
    runTask(model.deleteFlow(book->presets()[1]));
    EXPECT_EQ(names(false), std::vector<std::string>{"Sparkle"});
}

// A library of one item holds no factory preset: the search shows from two user presets on.
class PresetsSearchTest : public PresetsDialogTest {
  protected:
    // Cuts the library down to the one item; with no item of that name the list is empty.
    std::vector<LibraryItem> gearItems() const override {
        for (LibraryItem& item : readLibrary())
            if (item.name == "Octaver") return {item};
        return {};
    }
};

TEST_F(PresetsSearchTest, theSearchShowsOnlyFromTwoPresetsOn) {
    // Checked first because factory presets would show the heading and could count toward the two
    // that bring up the search.
    ASSERT_TRUE(book->factory().empty());
    EXPECT_FALSE(model.anyPreset());
    EXPECT_FALSE(model.showFactoryHeading());
    keep("p1", "One");
    EXPECT_FALSE(model.showSearch());
    keep("p2", "Two");
    EXPECT_TRUE(model.showSearch());
}

}  // namespace
}  // namespace ondrel::app
