// The preset book against the real engine host (--silent) and a file store on a temporary folder.
#include "app/rig/tests/wait_until.hpp"
#include "app/engine/asset_id.hpp"
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/rig/factory_presets.hpp"
#include "app/rig/library.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/store_failures.hpp"
#include "app/rig/tests/store_fixture.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

// Runs PresetBook against a real host process started with --silent, with its presets in a
// temporary folder. Presets built in memory go through the book to RigController, which exchanges
// messages with the host; the tests then compare the rig state that comes back, the logged
// messages, the book's notices and the stored presets. finish runs a task to its result, but the
// rig state can arrive later, so a test sets expectedBlocks and calls settled before reading it.
// Gear is looked up by name in the shipped library, and an unknown name throws.
const LibraryItem& named(const std::vector<LibraryItem>& library, std::string_view name) {
    for (const LibraryItem& item : library)
        if (item.name == name) return item;
    throw std::runtime_error("no such gear");
}

// Control values are left empty, so a preset made of these blocks says nothing about knob
// positions.
SetupBlock setupBlockOf(std::string asset, bool bypassed = false) {
    return SetupBlock{.asset = std::move(asset), .bypassed = bypassed, .oversampling = 1, .controls = {}, .laws = {},
                      .learned = false};
}

// Builds the whole chain for each test: gear list, host process, rig controller, book. The book
// keeps using the rig, the gear list and the store it was given, and the rig uses the transport
// and the clock, so each must outlive its user.
class PresetBookOnHost : public FileStoreTest {
  protected:
    void SetUp() override {
        // The base fixture comes first because the book built below needs its store.
        FileStoreTest::SetUp();
        const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        // Without the host binary the tests are skipped, not failed. The macro returns from SetUp,
        // so nothing below is created and the test body does not run.
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        gear = std::make_unique<GearList>(readLibrary());
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
        rig = std::make_unique<RigController>(*transport, clock);
        // The controller learns what the host can do through a message that arrives after the
        // start. Waiting for it here lets the tests read capabilities() without checking it.
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
        // The flag chooses the language of the notices: false for English, true for the French
        // books made in some tests.
        book = std::make_unique<PresetBook>(*rig, false, *gear, *store);
        finish(book->load());
    }

    // Goes against the order of SetUp so that nothing outlives what it uses: the book before the
    // rig, the rig before the transport. After a skipped SetUp the pointers are null and reset
    // does nothing.
    void TearDown() override {
        book.reset();
        rig.reset();
        transport.reset();
    }

    const LibraryItem& item(std::string_view name) const { return named(gear->items(), name); }

    // Ids run p1, p2 and so on within one test. The preset exists in memory alone: neither the
    // book nor the store knows it until a test writes, saves or imports it.
    Preset presetOf(std::string name, std::vector<SetupBlock> blocks) const {
        Preset preset;
        preset.id = "p" + std::to_string(++count_);
        preset.name = std::move(name);
        preset.setup.blocks = std::move(blocks);
        return preset;
    }

    // The outgoing lines of a type since the log held from lines.
    std::vector<std::string> sent(std::string_view type, std::size_t from = 0) const {
        std::vector<std::string> out;
        // The lines are searched as raw text, not parsed, so the key must match the spacing of the
        // sent JSON, with no blank after the colon.
        const std::string key = "\"type\":\"" + std::string(type) + "\"";
        for (std::size_t at = from; at < rig->log().size(); ++at)
            if (rig->log()[at].outgoing && rig->log()[at].line.find(key) != std::string::npos)
                out.push_back(rig->log()[at].line);
        return out;
    }

    // Waits until the rig has as many blocks as expectedBlocks, which must be set first. It
    // compares the number alone, so a test that cares which gear is there checks the assets
    // itself.
    bool settled() { return waitUntil([&] { return rig->state().rig.blocks.size() == expectedBlocks; }); }

    std::unique_ptr<GearList> gear;
    QtClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<RigController> rig;
    std::unique_ptr<PresetBook> book;
    std::size_t expectedBlocks = 0;
    // Mutable because presetOf is const and still has to count.
    mutable int count_ = 0;
};

TEST_F(PresetBookOnHost, appliesAKeptCaptureThatTheEngineLacksWithOnePut) {
    // A circuit of the library with a line of its own: the engine has never seen this text.
    const LibraryItem& tumnus = item("Tumnus");
    // The added comment line changes the text and so its id, which makes this a circuit that
    // neither the library nor the engine holds. The preset has to bring the text itself.
    const std::string text = tumnus.text + "\n* kept with the preset\n";
    const std::string asset = assetIdOf(text);
    Preset preset = presetOf("Kept", {setupBlockOf(item("Octaver").asset), setupBlockOf(asset)});
    preset.assets.put(asset, PresetAsset{.name = "My Tumnus", .form = Form::pedal, .finish = {}, .layout = {},
                                         .format = Format::netlist, .text = text});
    // Marks the end of the log, so messages sent before this apply are not counted.
    const std::size_t from = rig->log().size();
    EXPECT_TRUE(finish(book->apply(preset)));
    EXPECT_FALSE(book->applying());
    const std::vector<std::string> puts = sent("put_asset", from);
    // Counts just the puts that mention this id, since other gear may be sent as well. More than
    // one would mean the text was uploaded twice.
    EXPECT_EQ(std::count_if(puts.begin(), puts.end(),
                            [&](const std::string& line) { return line.find(asset) != std::string::npos; }),
              1);
    // Applying makes the preset active although it was never saved.
    EXPECT_EQ(book->activeId(), preset.id);
    EXPECT_EQ(book->takeNotice(), std::nullopt);
    expectedBlocks = 2;
    ASSERT_TRUE(settled());
    EXPECT_EQ(rig->state().rig.blocks[1].asset, asset);
    // Library gear goes by its library name, and the kept circuit by the name stored with it in
    // the preset.
    EXPECT_EQ(book->blockNames(preset), (std::vector<std::string>{"Octaver", "My Tumnus"}));
}

TEST_F(PresetBookOnHost, missingGearIsNamedAndPartialDropsIt) {
    const std::string missing = "0123456789abcdef";
    // The missing block stands in the middle, so leaving it out moves Tumnus from place 2 to place
    // 1. The MIDI mapping below points at place 2 to show that it moves along.
    Preset preset = presetOf("Gone", {setupBlockOf(item("Octaver").asset), setupBlockOf(missing), setupBlockOf(item("Tumnus").asset)});
    preset.midi.push_back(MidiMapping{.source = {.device = "pad", .channel = 0, .kind = MidiKind::cc, .number = 7},
                                      .target = MidiBypass{.position = 2}});
    EXPECT_EQ(book->blockNames(preset), (std::vector<std::string>{"Octaver", "?", "Tumnus"}));
    // One missing piece refuses the whole preset: no active id is set and the rig stays empty,
    // though two of the three blocks could have been loaded.
    EXPECT_FALSE(finish(book->apply(preset)));
    EXPECT_EQ(book->takeNotice(),
              "Gone needs a piece of gear that is not here (0123456789abcdef), so nothing was changed.");
    EXPECT_EQ(book->activeId(), std::nullopt);
    EXPECT_TRUE(rig->state().rig.blocks.empty());
    // A second book on the same rig, gear and store, differing in language alone.
    PresetBook french(*rig, true, *gear, *store);
    EXPECT_FALSE(finish(french.apply(preset)));
    EXPECT_EQ(french.takeNotice(), "Gone a besoin d’un matériel absent (0123456789abcdef), donc rien n’a changé.");

    std::vector<std::string> left;
    // applyPartly loads what is there and reports the ids it left out. It returns true as long as
    // something was loaded.
    EXPECT_TRUE(finish(book->applyPartly(preset, &left)));
    EXPECT_EQ(left, std::vector<std::string>{missing});
    expectedBlocks = 2;
    ASSERT_TRUE(settled());
    EXPECT_EQ(rig->state().rig.blocks[1].asset, item("Tumnus").asset);
    // Mappings can be checked just where the host supports MIDI.
    if (rig->capabilities()->midi) {
        const std::vector<std::string> maps = sent("set_midi_map");
        ASSERT_FALSE(maps.empty());
        // The last map sent counts, as earlier ones may be in the log. The target was place 2 and
        // must now be 1; left as it was, it would point past the end of a rig of two blocks.
        EXPECT_NE(maps.back().find(R"("type":"bypass","position":1)"), std::string::npos) << maps.back();
    }

    // Only missing gear: nothing kept, false without a notice.
    EXPECT_FALSE(finish(book->applyPartly(presetOf("Only", {setupBlockOf(missing)}), &left)));
    EXPECT_EQ(book->takeNotice(), std::nullopt);
}

TEST_F(PresetBookOnHost, theLooperNoticeIsLeftAndClearedByTheNextApply) {
    Preset looping = presetOf("Loops", {setupBlockOf(item("Looper").asset)});
    // Set by hand, because presetOf does not work it out from the blocks.
    looping.hasLooper = true;
    EXPECT_TRUE(finish(book->apply(looping)));
    // Read with notice, not takeNotice, so that the text is still there when the next apply comes.
    // Otherwise the last check would not show that apply cleared it.
    EXPECT_EQ(book->notice(), "Loops is loaded. The looper's recordings are not saved: it starts empty.");
    EXPECT_TRUE(finish(book->apply(presetOf("Plain", {setupBlockOf(item("Octaver").asset)}))));
    EXPECT_EQ(book->takeNotice(), std::nullopt);
}

TEST_F(PresetBookOnHost, recallsSnapshotsOfTheActivePresetOnly) {
    const std::string octaver = item("Octaver").asset;
    Preset preset = presetOf("Snaps", {setupBlockOf(octaver)});
    // This snapshot fits the rig: place 0 holds the same asset as the preset. It differs by the
    // bypass, which shows below that the recall reached the engine.
    preset.snapshots.push_back(NamedSnapshot{.name = "Lead", .snapshot = {.inputDb = 0, .outputDb = -2,
                                             .blocks = {{.position = 0, .asset = octaver, .bypassed = true, .controls = {}}}},
                                             .colour = {}});
    // A snapshot of another rig: another pedal in the first place.
    preset.snapshots.push_back(NamedSnapshot{.name = "Other", .snapshot = {.inputDb = 0, .outputDb = 0,
                                             .blocks = {{.position = 0, .asset = item("Tumnus").asset, .bypassed = false, .controls = {}}}},
                                             .colour = {}});
    EXPECT_FALSE(finish(book->recall(0)));  // no active preset
    // The preset is stored and loaded into the book before it is applied, so the active id names a
    // preset the book holds, snapshots included.
    finish(store->write(std::make_shared<const Preset>(preset)));
    finish(book->load());
    ASSERT_TRUE(finish(book->apply(preset)));
    // There are two snapshots, so index 2 is past the end: the recall returns false and no
    // snapshot becomes active.
    EXPECT_FALSE(finish(book->recall(2)));
    EXPECT_EQ(book->activeSnapshot(), std::nullopt);

    expectedBlocks = 1;
    ASSERT_TRUE(settled());
    EXPECT_TRUE(finish(book->recall(0)));
    EXPECT_EQ(book->activeSnapshot(), 0);
    // The new state comes back from the host after recall has finished, so the bypass is waited
    // for. The check for an empty list guards the index.
    ASSERT_TRUE(waitUntil([&] { return !rig->state().rig.blocks.empty() && rig->state().rig.blocks[0].bypassed; }));
    // The running rig holds the octaver's controls, which the snapshot does not name.
    EXPECT_TRUE(book->modified());
    // Updating takes the running rig, controls included, into the snapshot, so the two agree and
    // modified turns false. The name stays.
    finish(book->updateSnapshot(0));
    EXPECT_FALSE(book->modified());
    EXPECT_EQ(book->active()->snapshots[0].name, "Lead");

    // Snapshot 1 has Tumnus where the rig has the octaver, so it is refused with a notice and the
    // snapshot recalled before stays active.
    EXPECT_FALSE(finish(book->recall(1)));
    EXPECT_EQ(book->takeNotice(), "Other is not of this rig: load Snaps to use it.");
    EXPECT_EQ(book->activeSnapshot(), 0);
}

TEST_F(PresetBookOnHost, savesUnderANameInAnyCaseRenamesDuplicatesAndDeletes) {
    // Start is applied but not saved, so Crunch below is the first preset in the book.
    ASSERT_TRUE(finish(book->apply(presetOf("Start", {setupBlockOf(item("Octaver").asset)}))));
    expectedBlocks = 1;
    ASSERT_TRUE(settled());
    const Preset first = finish(book->saveCurrent("Crunch"));
    EXPECT_EQ(book->activeId(), first.id);
    EXPECT_TRUE(first.assets.empty());  // library gear is not kept by a saved preset
    finish(book->saveSnapshot("Verse"));
    EXPECT_EQ(book->activeSnapshot(), 0);

    // Names are compared without regard to case, so this overwrites Crunch: same id, new spelling,
    // snapshots kept. No snapshot is active afterwards, as a save of the whole rig is not one of
    // them.
    const Preset again = finish(book->saveCurrent("CRUNCH"));
    EXPECT_EQ(again.id, first.id);
    ASSERT_EQ(book->presets().size(), 1u);
    EXPECT_EQ(book->presets()[0].name, "CRUNCH");
    EXPECT_EQ(book->presets()[0].snapshots.size(), 1u);
    EXPECT_EQ(book->activeSnapshot(), std::nullopt);

    // The copy gets an id of its own and does not become active.
    const Preset copy = finish(book->duplicate(book->presets()[0]));
    EXPECT_EQ(copy.name, "CRUNCH copy");
    EXPECT_NE(copy.id, first.id);
    EXPECT_EQ(book->activeId(), first.id);
    finish(book->rename(copy, "alpha"));
    ASSERT_EQ(book->presets().size(), 2u);
    // By plain character codes "CRUNCH" would come first, since C is 67 and a is 97; in lower case
    // "alpha" comes before "crunch".
    EXPECT_EQ(book->presets()[0].name, "alpha");  // sorted by lower-case name
    EXPECT_EQ(book->presets()[0].id, copy.id);

    // After the rename, place 1 holds CRUNCH, the active preset, so deleting it also clears the
    // active id.
    finish(book->remove(book->presets()[1]));
    ASSERT_EQ(book->presets().size(), 1u);
    EXPECT_EQ(book->activeId(), std::nullopt);
    restart();
    // Read from the store, not from the book's list, to show that the deletion reached the files
    // and the renamed copy stayed.
    EXPECT_EQ(finish(store->readAll()).size(), 1u);
}

TEST_F(PresetBookOnHost, deletingASnapshotBeforeTheActiveOneMovesTheActiveOne) {
    ASSERT_TRUE(finish(book->apply(presetOf("Start", {setupBlockOf(item("Octaver").asset)}))));
    expectedBlocks = 1;
    ASSERT_TRUE(settled());
    finish(book->saveCurrent("Three"));
    finish(book->saveSnapshot("One"));
    finish(book->saveSnapshot("Two"));
    finish(book->saveSnapshot("Three"));
    // Each saved snapshot becomes the active one, so after three saves the active index is 2.
    EXPECT_EQ(book->activeSnapshot(), 2);
    finish(book->colourSnapshot(0, 0x00ACC1));
    finish(book->renameSnapshot(0, "First"));
    // Removes Two from place 1. Three moves from 2 to 1, and the active index must follow it, or
    // it would point past the end.
    finish(book->deleteSnapshot(1));
    EXPECT_EQ(book->activeSnapshot(), 1);
    ASSERT_EQ(book->active()->snapshots.size(), 2u);
    EXPECT_EQ(book->active()->snapshots[0].name, "First");
    EXPECT_EQ(book->active()->snapshots[0].colour, 0x00ACC1u);
    EXPECT_EQ(book->active()->snapshots[1].name, "Three");
    // Here the active snapshot itself goes: no neighbour takes over, the index is cleared.
    finish(book->deleteSnapshot(1));
    EXPECT_EQ(book->activeSnapshot(), std::nullopt);
}

TEST_F(PresetBookOnHost, factoryPresetsAreReadOnlyAndDuplicateAsUserPresets) {
    ASSERT_FALSE(book->factory().empty());
    // A copy, so the messages can be compared with its name whatever the book does meanwhile.
    const Preset factory = book->factory()[0];
    // The refusal comes as a notice, not an exception, so finish returns normally.
    finish(book->remove(factory));
    EXPECT_EQ(book->takeNotice(),
              factory.name + " ships with the app and cannot be changed: duplicate it to make it yours.");
    finish(book->rename(factory, "Mine"));
    // The notice before was taken, so this one must come from the rename. presets() stays empty
    // because it lists user presets, not factory ones.
    EXPECT_TRUE(book->notice().has_value());
    EXPECT_TRUE(book->presets().empty());
    const Preset copy = finish(book->duplicate(factory));
    EXPECT_EQ(copy.name, factory.name + " copy");
    EXPECT_FALSE(isFactory(copy));
    ASSERT_EQ(book->presets().size(), 1u);

    // Snapshot operations on an active factory preset are refused as well.
    ASSERT_TRUE(finish(book->apply(factory)));
    finish(book->saveSnapshot("Mine"));
    EXPECT_EQ(book->takeNotice(),
              factory.name + " ships with the app and cannot be changed: duplicate it to make it yours.");

    PresetBook french(*rig, true, *gear, *store);
    const Preset frenchFactory = french.factory()[0];
    finish(french.remove(frenchFactory));
    EXPECT_EQ(french.takeNotice(), frenchFactory.name +
                                       " est fourni avec l’app et ne peut pas être modifié : duplique-le pour en faire le tien.");
    EXPECT_EQ(finish(french.duplicate(frenchFactory)).name, frenchFactory.name + " (copie)");
}

TEST_F(PresetBookOnHost, setAsideFilesAreReportedOnceNamingWhatEachWasKeptAs) {
    // One file is not JSON and the other is valid JSON but not a preset. Both count as damaged and
    // are renamed instead of deleted.
    put(QStringLiteral("presets/bad1.json"), "{not json");
    put(QStringLiteral("presets/bad2.json"), "[]");
    finish(book->load());
    EXPECT_EQ(book->takeNotice(), "2 presets could not be read. They were set aside. They are kept as "
                                  "presets/bad1.json.damaged (its content is damaged) and presets/bad2.json.damaged "
                                  "(its content is damaged).");
    // The files set aside are still in the folder, but the book has told of them, so a second load
    // stays quiet.
    finish(book->load());
    EXPECT_EQ(book->takeNotice(), std::nullopt);
    put(QStringLiteral("presets/bad3.json"), "7");
    PresetBook french(*rig, true, *gear, *store);
    finish(french.load());  // its own count: all three are new to it
    EXPECT_EQ(french.takeNotice(), "3 presets n’ont pas pu être lus. Ils ont été mis de côté. Ils sont gardés sous "
                                   "presets/bad1.json.damaged (son contenu est endommagé), presets/bad2.json.damaged "
                                   "(son contenu est endommagé) et presets/bad3.json.damaged (son contenu est "
                                   "endommagé).");
    put(QStringLiteral("presets/bad4.json"), "8");
    // The name that bad4 would be set aside under is already taken. The new file must get the
    // suffix -2 and leave the earlier one as it is.
    put(QStringLiteral("presets/bad4.json.damaged"), "from an earlier run");
    finish(book->load());
    // bad3 was told to this book as the other book's reading found it.
    EXPECT_EQ(book->takeNotice(), "2 presets could not be read. They were set aside. They are kept as "
                                  "presets/bad3.json.damaged (its content is damaged) and "
                                  "presets/bad4.json.damaged-2 (its content is damaged).");
    put(QStringLiteral("presets/bad5.json"), "9");
    finish(book->load());
    // A single file has a wording of its own, with the reason after a colon instead of in
    // brackets.
    EXPECT_EQ(book->takeNotice(), "A preset could not be read. It was set aside. It is kept as "
                                  "presets/bad5.json.damaged: its content is damaged.");
}


TEST_F(PresetBookOnHost, presetFilesCarryLibraryGearAndReferTone3000Models) {
    // An external model with a reference to its source: export writes the reference where library
    // gear gets its full text.
    LibraryItem model(Form::head, Format::nam, "Downloaded Amp", R"({"version":"0.5.4","architecture":"WaveNet"})",
                      LibraryItem::Details{.external = true,
                                           .toneReference = ToneReference{.toneId = 12, .modelId = 34,
                                                                          .creator = "someone", .license = "CC-BY"}});
    gear->append(model);
    Preset preset = presetOf("Travels", {setupBlockOf(item("Tumnus").asset), setupBlockOf(model.asset)});
    const std::string text = finish(book->exportText(preset));
    const Json file = Json::parse(text);
    // The file is written with line breaks and an indent of two, and carries format version 2.
    EXPECT_NE(text.find("\n  \"version\": 2"), std::string::npos);
    EXPECT_TRUE(file["assets"].contains(item("Tumnus").asset));
    EXPECT_FALSE(file["assets"].contains(model.asset));
    EXPECT_EQ(file["tone3000"][model.asset]["model_id"], 34);
    // Both pieces are in the gear list, so the export needs nothing from the engine and sends no
    // get_asset.
    EXPECT_TRUE(rig->log().empty() || sent("get_asset").empty());

    // Library gear only: imported with no assets and a new id each time, under a name of its own
    // when the name is taken, as a duplicate's is.
    const Preset first = finish(book->import(text));
    const Preset second = finish(book->import(text));
    const Preset third = finish(book->import(text));
    // The file carries the text of Tumnus, but the library has it too, so the imported preset does
    // not keep it a second time.
    EXPECT_TRUE(first.assets.empty());
    EXPECT_NE(first.id, preset.id);
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.name, "Travels");
    EXPECT_EQ(second.name, "Travels copy");
    EXPECT_EQ(third.name, "Travels copy copy");
    EXPECT_EQ(second.toneReferences.size(), 1u);
    EXPECT_EQ(book->presets().size(), 3u);
    EXPECT_EQ(book->activeId(), std::nullopt);

    // A kept asset whose text no longer gives its key: nothing stored.
    Json damaged = file;
    const std::string tumnus = item("Tumnus").asset;
    // One more character changes the id that the text gives, so it no longer matches the key it is
    // filed under.
    damaged["assets"][tumnus]["text"] = damaged["assets"][tumnus]["text"].get<std::string>() + "x";
    // A try block instead of EXPECT_THROW, because the key and name carried by the error are
    // checked as well.
    try {
        finish(book->import(damaged.dump()));
        ADD_FAILURE() << "imported a damaged asset";
    } catch (const DamagedAsset& error) {
        EXPECT_EQ(error.key, tumnus);
        EXPECT_EQ(error.name, "Tumnus");
        EXPECT_EQ(StoreNotices(true).damaged(error),
                  "Ce fichier de preset ne peut pas être ouvert : son matériel « Tumnus » a été modifié après "
                  "l’enregistrement du fichier. Rien n’a changé.");
    }
    // The damaged asset goes through the same catch as the unreadable files, which works because
    // DamagedAsset is a FormatError. "[1, 2]" parses, but a list is no preset.
    for (const auto& [bad, message] : std::vector<std::pair<std::string, std::string>>{
             {damaged.dump(), "asset " + tumnus + " of this preset is damaged"},
             {"{not json", "this file is not a preset"},
             {"[1, 2]", "this file is not a preset"}}) {
        try {
            finish(book->import(bad));
            ADD_FAILURE() << "imported " << bad;
        } catch (const FormatError& error) {
            EXPECT_EQ(std::string(error.what()), message);
        }
    }
    // The three good imports are still there and nothing came from the failed ones, neither in the
    // book nor in the store.
    EXPECT_EQ(book->presets().size(), 3u);
    EXPECT_EQ(finish(store->readAll()).size(), 3u);
}

TEST_F(PresetBookOnHost, aWriteThatBeganBeforeForgetAllDoesNotLandAfterIt) {
    // A capture the engine holds but the library lacks: saving fetches it, and forgetAll comes
    // while the fetch is out.
    const std::string text = item("Tumnus").text + "\n* a capture of my own\n";
    const std::string asset = assetIdOf(text);
    Preset preset = presetOf("Own", {setupBlockOf(asset)});
    preset.assets.put(asset, PresetAsset{.name = "Own", .form = Form::pedal, .finish = {}, .layout = {},
                                         .format = Format::netlist, .text = text});
    // Applying hands the text to the engine. The preset is not stored, so from here on the engine
    // is where the book can get the capture.
    ASSERT_TRUE(finish(book->apply(preset)));
    expectedBlocks = 1;
    ASSERT_TRUE(settled());
    // A QCoro task starts when it is called and runs to its first wait, so the save is already
    // under way, and not finished, when forgetAll begins.
    QCoro::Task<Preset> saving = book->saveCurrent("Late");
    finish(book->forgetAll());
    EXPECT_FALSE(book->forgetting());
    // The interrupted save still completes and returns its preset. It is just not stored, and it
    // must not become active either, as the checks below show.
    const Preset late = finish(saving);
    EXPECT_EQ(late.name, "Late");
    EXPECT_TRUE(book->presets().empty());
    EXPECT_EQ(book->activeId(), std::nullopt);
    EXPECT_TRUE(finish(store->readAll()).empty());

    // Afterwards the book writes again, with the capture fetched from the engine.
    const Preset kept = finish(book->saveCurrent("Later"));
    EXPECT_TRUE(kept.assets.contains(asset));
    EXPECT_EQ(finish(store->readAll()).size(), 1u);
}

}  // namespace
}  // namespace ondrel::app::testing
