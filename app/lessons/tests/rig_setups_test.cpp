// Lesson rig setups: finding gear, substitutes, resolving, snapshots and the difference list; then
// applying setups, snapshots, restoring and the user's own rig through the real preset book on the
// simulated engine, and one run on the real engine host with built-in blocks.
#include "app/engine/asset_id.hpp"
#include "app/engine/clock.hpp"
#include "app/engine/mock_engine.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/mock_session.hpp"
#include "app/lessons/lessons.hpp"
#include "app/lessons/rig_setups.hpp"
#include "app/lessons/tests/run_support.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/server/tests/http_fixture.hpp"
#include "test_build.hpp"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

using testing::net::finish;
using testing::net::start;

// For the built-in formats the tests pass the name of the format as the text; for a netlist it is
// the netlist itself.
LibraryItem gearItem(Format format, std::string name, std::string text, Category category) {
    LibraryItem::Details details;
    details.category = category;
    return LibraryItem(Form::pedal, format, std::move(name), std::move(text), std::move(details));
}

SetupSpec specOf(Json json) { return SetupSpec::fromJson(json); }

// Turns each entry into "gear=item" or "gear=none" in the order of the map, so one comparison
// covers which gear is listed, in what order, and what was found for it.
std::vector<std::string> names(const OrderedMap<std::optional<LibraryItem>>& map) {
    std::vector<std::string> out;
    for (const auto& [gear, item] : map) out.push_back(gear + "=" + (item ? item->name : "none"));
    return out;
}

const char* const mysteryNetlist = "Mystery\nPlevel a b pos=0.5\nR1 a b 1k\n";

Json keptAsset(const char* text) {
    // The title differs from the gear's name, "Mystery", so a test can see which of the two an
    // item was named after.
    return PresetAsset{"Mystery box", Form::pedal, {}, {}, Format::netlist, text}.toJson();
}

TEST(RigSetups, GearIsFoundByNameByAssetOrByAKeptAssetWhoseTextIsItsId) {
    const std::vector<LibraryItem> library{gearItem(Format::octaver, "Octaver", "octaver", Category::pitch),
                                           gearItem(Format::looper, "Looper", "looper", Category::looping)};
    const std::string mystery = assetIdOf(mysteryNetlist);
    // One gear for each way of looking: by name, by the asset of a library item under another
    // name, by a kept asset that fits its id, by a kept asset whose text has a different id, and
    // with nothing to go by.
    const SetupSpec spec = specOf(Json{
        {"name", "S"},
        {"gear",
         {{{"name", "Octaver"}},
          {{"name", "Old looper"}, {"asset", library[1].asset}},
          {{"name", "Mystery"}, {"asset", mystery}, {"category", "fuzz"}},
          {{"name", "Liar"}, {"asset", "0000000000000bad"}},
          {{"name", "Nothing"}}}},
        {"assets", {{mystery, keptAsset(mysteryNetlist)}, {"0000000000000bad", keptAsset(mysteryNetlist)}}}});
    EXPECT_EQ(findGearItem(spec, spec.gear[0], library)->name, "Octaver");
    EXPECT_EQ(findGearItem(spec, spec.gear[1], library)->name, "Looper");
    const std::optional<LibraryItem> made = findGearItem(spec, spec.gear[2], library);
    ASSERT_TRUE(made);
    // The name comes from the kept asset and the category from the gear, since the kept asset has
    // none.
    EXPECT_EQ(made->name, "Mystery box");
    EXPECT_EQ(made->asset, mystery);
    EXPECT_EQ(made->category, Category::fuzz);
    // A kept asset is used only when the id computed from its text is the id it is filed under.
    EXPECT_FALSE(findGearItem(spec, spec.gear[3], library));
    EXPECT_FALSE(findGearItem(spec, spec.gear[4], library));

    const SetupResolution resolution = resolve(spec, library, std::nullopt);
    EXPECT_EQ(resolution.missing, (std::vector<std::string>{"Liar", "Nothing"}));
    // Missing gear does not stop the rest from being resolved: three of the five become blocks, in
    // the order of the gear.
    ASSERT_EQ(resolution.setup.blocks.size(), 3u);
    EXPECT_EQ(resolution.setup.blocks[2].asset, mystery);
    EXPECT_EQ(resolution.assets.size(), 3u);
}

TEST(RigSetups, SubstitutesFollowTheCategoryAndAvoidGearNamedInTheSetup) {
    // Each category has a candidate the rules must pass over: Chorus A is named in the setup, and
    // the harmonizer cannot be played when the engine takes netlists only.
    const std::vector<LibraryItem> library{
        gearItem(Format::octaver, "Octaver", "octaver", Category::pitch),
        gearItem(Format::netlist, "Chorus A", "Chorus A\nR1 a b 1k\n", Category::modulation),
        gearItem(Format::netlist, "Chorus B", "Chorus B\nR1 a b 1k\n", Category::modulation),
        gearItem(Format::netlist, "Pitchy", "Pitchy\nR1 a b 1k\n", Category::pitch),
        gearItem(Format::harmonizer, "Harmonizer", "harmonizer", Category::pitch)};
    // Vibe can be replaced by its category alone, Chorus A and Octaver are found by name, and
    // Unknown has neither a category nor an item. Gear that is found and playable is not listed
    // among the substitutes.
    const SetupSpec spec = specOf(Json{{"name", "S"},
                                       {"gear",
                                        {{{"name", "Vibe"}, {"category", "modulation"}},
                                         {{"name", "Chorus A"}},
                                         {{"name", "Octaver"}, {"controls", {{"mix", 0.4}}}},
                                         {{"name", "Unknown"}}}}});
    // Without the engine's formats every found item is playable.
    EXPECT_EQ(names(substitutes(spec, library, std::nullopt)), (std::vector<std::string>{"Vibe=Chorus B", "Unknown=none"}));
    // The octaver cannot be played: its item's category is sought, among playable items only.
    const EngineFormats netlists = std::set<Format>{Format::netlist};
    // Octaver gives no category itself, so the pitch of its library item is used. Harmonizer is
    // pitch too but no netlist, which leaves Pitchy.
    EXPECT_EQ(names(substitutes(spec, library, netlists)),
              (std::vector<std::string>{"Vibe=Chorus B", "Octaver=Pitchy", "Unknown=none"}));
    // A candidate named in the setup only when it is the only one.
    const std::vector<LibraryItem> fewer{library[1]};
    // Octaver has no item in this library, so no category can be learned from one, and nothing is
    // proposed for it.
    EXPECT_EQ(names(substitutes(spec, fewer, std::nullopt)),
              (std::vector<std::string>{"Vibe=Chorus A", "Octaver=none", "Unknown=none"}));

    // Resolving: an unplayable item is missing unless a substitute is chosen, which keeps the
    // gear's controls.
    EXPECT_EQ(resolve(spec, library, netlists).missing, (std::vector<std::string>{"Vibe", "Octaver", "Unknown"}));
    OrderedMap<LibraryItem> chosen;
    chosen.put("Vibe", library[2]);
    chosen.put("Octaver", library[3]);
    // A choice need not be one of the proposals; Unknown had none and still gets Chorus B.
    chosen.put("Unknown", library[2]);
    const SetupResolution resolution = resolve(spec, library, netlists, chosen);
    EXPECT_TRUE(resolution.missing.empty());
    ASSERT_EQ(resolution.setup.blocks.size(), 4u);
    // The octaver's place in the chain is kept, now with the asset of Pitchy.
    EXPECT_EQ(resolution.setup.blocks[2].asset, library[3].asset);
    ASSERT_EQ(resolution.setup.blocks[2].controls.size(), 1u);
    EXPECT_EQ(resolution.setup.blocks[2].controls[0].name, "mix");
    // A later gear on the same asset replaces the entry.
    EXPECT_EQ(resolution.assets.size(), 3u);
}

TEST(RigSetups, ASnapshotTakesTheAssetsOfTheChainAndSkipsPositionsOutsideIt) {
    // The chain below has two blocks, so of the positions 1, 2 and -1 only 1 lies inside it.
    const SetupSnapshot snapshot = SetupSnapshot::fromJson(Json{
        {"name", "Lead"},
        {"output_db", -2},
        {"blocks", {{{"position", 1}, {"bypassed", true}, {"controls", {{"level", 0.9}}}}, {{"position", 2}}, {{"position", -1}}}}});
    RigSetup setup;
    setup.blocks = {SetupBlock{"aaaa", false, 1, {}, std::nullopt, false}, SetupBlock{"bbbb", false, 1, {}, std::nullopt, false}};
    const Snapshot made = snapshotOn(snapshot, setup);
    // A level the lesson does not give stays empty, so it can be told from a level of 0.
    EXPECT_EQ(made.inputDb, std::nullopt);
    EXPECT_EQ(made.outputDb, -2.0);
    ASSERT_EQ(made.blocks.size(), 1u);
    EXPECT_EQ(made.blocks[0].position, 1);
    // The lesson's snapshot names positions only; the asset is filled in from the block that
    // stands there.
    EXPECT_EQ(made.blocks[0].asset, "bbbb");
    EXPECT_TRUE(made.blocks[0].bypassed);
    EXPECT_EQ(made.blocks[0].controls.at(0).value, 0.9);
}

// Sets just the parts the difference list looks at and leaves the other fields at their defaults.
Block setupsBlockOf(std::string name, std::string asset, std::vector<Control> controls, bool bypassed = false) {
    Block block;
    block.name = std::move(name);
    block.asset = std::move(asset);
    block.controls = std::move(controls);
    block.bypassed = bypassed;
    return block;
}

TEST(RigSetups, TheDifferenceListMatchesBlocksByAssetInOrder) {
    const std::vector<Block> current{setupsBlockOf("Amp A", "a", {{"gain", 0.5}, {"bass", 0.5}, {"treble", 0.9}, {"mid", 0.5}}),
                                     setupsBlockOf("", "b", {{"time", 0.3}})};
    RigSetup target;
    // Bass differs by 0.0000005, which is too little to count as a change, and presence is a
    // control the running block does not have.
    target.blocks = {SetupBlock{"a", false, 1, {{"gain", 0.8}, {"bass", 0.5000005}, {"presence", 1}}, std::nullopt, false}};
    const std::map<std::string, std::vector<Control>> defaults{{"a", {{"treble", 0.5}, {"mid", 0.5}}}};
    const std::map<std::string, std::string> assetNames{{"a", "Amp"}, {"b", "Delay B"}, {"c", "Cab"}};
    // Gain goes from 0.5 to 0.8. Treble and mid are not in the target, so they are compared with
    // their defaults: treble at 0.9 differs from 0.5, mid does not. A block's own name is used if
    // it has one, otherwise the name of its asset, as for Delay B.
    EXPECT_EQ(rigDiff(current, target, defaults, assetNames),
              (std::vector<RigDifference>{{"Amp A", RigChange::changed, {"gain", "treble"}},
                                          {"Delay B", RigChange::removed, {}}}));

    // Two running blocks of one asset: the first is matched, the second removed; a bypass differs.
    const std::vector<Block> twice{setupsBlockOf("One", "a", {}), setupsBlockOf("Two", "a", {})};
    RigSetup one;
    one.blocks = {SetupBlock{"a", true, 1, {}, std::nullopt, false}, SetupBlock{"c", false, 1, {}, std::nullopt, false}};
    const std::vector<RigDifference> listed = rigDiff(twice, one, {}, assetNames);
    // The blocks of the target come first in their order, then the running blocks that found no
    // match.
    EXPECT_EQ(listed, (std::vector<RigDifference>{{"One", RigChange::changed, {"bypass"}},
                                                  {"Cab", RigChange::added, {}},
                                                  {"Two", RigChange::removed, {}}}));
    EXPECT_EQ(listed[0].text(), "changed One bypass");
    // Equal by the joined control texts, and hashed alike.
    const RigDifference joined{"X", RigChange::changed, {"a|b"}};
    // One control "a|b" and the two controls "a" and "b" both join to the text a|b. Since the two
    // differences compare equal, their hashes must be equal too, or hashed containers would treat
    // them as different.
    const RigDifference split{"X", RigChange::changed, {"a", "b"}};
    EXPECT_EQ(joined, split);
    EXPECT_EQ(std::hash<RigDifference>{}(joined), std::hash<RigDifference>{}(split));
    // The kind of change takes part in the comparison as well.
    EXPECT_FALSE(joined == (RigDifference{"X", RigChange::kept, {"a|b"}}));
}

// ---- on the simulated engine, with the real preset book ----

const char* const fuzzText = testing::fuzzNetlist;

// Runs Lessons, the preset book and the rig controller against a simulated engine on a virtual
// clock. Nothing moves by itself here, so tasks have to go through drive().
class SetupsOnMockEngine : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureQtApp();
        rig = std::make_unique<RigController>(line, clock);
        // Gives the engine time to answer, because the capabilities must be known before the book
        // and the lessons are built on the rig.
        clock.advance(Millis{10});
        ASSERT_TRUE(rig->capabilities());
        book = std::make_unique<PresetBook>(*rig, false, library, store);
        drive(book->load());
        lessons = std::make_unique<Lessons>(Catalogue{}, *rig, "en", keptCatalogue, keptMedia, library, *book,
                                            progress, nullptr);
    }

    // Runs a task to its end by turns of one millisecond of virtual time and one round of Qt
    // events, since the engine waits for the clock and the coroutines for the event loop. After
    // 20000 turns, 20 virtual seconds, an unfinished task fails the test. An error from the task
    // is thrown again here, so it shows up in the test that caused it.
    template <class T>
    T drive(QCoro::Task<T> task) {
        auto out = start(std::move(task));
        for (int i = 0; i < 20000 && !out->done; ++i) {
            clock.advance(Millis{1});
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(out->done);
        if (out->error) std::rethrow_exception(out->error);
        if constexpr (!std::is_void_v<T>) return std::move(*out->value);
    }

    const std::vector<std::string>& outgoing() const { return line.sent; }

    // Lists the assets in the order of the chain, which is enough to tell one rig from another in
    // these tests.
    std::vector<std::string> runningAssets() const {
        std::vector<std::string> out;
        for (const Block& block : rig->state().rig.blocks) out.push_back(block.asset);
        return out;
    }

    // The order of these members matters: each is declared after those it refers to, so lessons
    // goes first when the fixture is destroyed and the clock goes last.
    VirtualClock clock;
    MockEngine engine{clock, testing::demoSeeds()};
    testing::Recording line{engine};
    std::unique_ptr<RigController> rig;
    MemoryPresetStore store;
    GearList library{std::vector<LibraryItem>{gearItem(Format::netlist, "Fuzz", fuzzText, Category::fuzz),
                                              gearItem(Format::octaver, "Octaver", "octaver", Category::pitch),
                                              gearItem(Format::looper, "Looper", "looper", Category::looping)}};
    std::unique_ptr<PresetBook> book;
    Progress progress{store};
    MemoryKeptCatalogue keptCatalogue;
    MemoryKeptMedia keptMedia;
    std::unique_ptr<Lessons> lessons;
};

TEST_F(SetupsOnMockEngine, SetupsApplyOverTheRigBeforeAndRestoreGivesItBack) {
    const std::vector<std::string> original = runningAssets();
    // The number of blocks in the demo rig; later checks rely on it to see that this rig is back.
    ASSERT_EQ(original.size(), 6u);
    const SetupSpec clean = specOf(Json{{"name", "Clean"},
                                        {"output_db", -4},
                                        {"gear", {{{"name", "Fuzz"}, {"controls", {{"drive", 0.7}}}}, {{"name", "Octaver"}}}},
                                        {"snapshots", {{{"name", "Lead"}, {"blocks", {{{"position", 1}, {"bypassed", true}}}}}}}});
    EXPECT_TRUE(drive(lessons->setUp(clean)));
    EXPECT_EQ(lessons->notice(), "Clean is applied.");
    ASSERT_TRUE(lessons->before());
    EXPECT_EQ(lessons->before()->name, "Before Clean");
    ASSERT_TRUE(lessons->applied());
    // The setup replaces the whole chain, so the six blocks give way to its two.
    EXPECT_EQ(runningAssets(), (std::vector<std::string>{library.items()[0].asset, library.items()[1].asset}));
    EXPECT_DOUBLE_EQ(rig->state().rig.blocks[0].controls[0].value, 0.7);

    // Snapshots of the setup: past the end nothing is sent; within it the engine sets it.
    const std::size_t sent = outgoing().size();
    // The setup has one snapshot, so index 1 is past the end. The unchanged number of sent lines
    // shows that the engine was not asked.
    EXPECT_FALSE(drive(lessons->recallSetupSnapshot(1)));
    EXPECT_EQ(outgoing().size(), sent);
    EXPECT_TRUE(drive(lessons->recallSetupSnapshot(0)));
    EXPECT_EQ(lessons->notice(), "Lead is set.");
    EXPECT_TRUE(rig->state().rig.blocks[1].bypassed);

    // A second setup keeps the first rig before; restore puts it back.
    const SetupSpec loop = specOf(Json{{"name", "Loop"}, {"gear", {{{"name", "Looper"}}}}});
    EXPECT_TRUE(drive(lessons->setUp(loop)));
    // Keeping the rig from before the first setup matters: if the second setup replaced it,
    // restore would bring back Clean and the user's own rig would be lost.
    EXPECT_EQ(lessons->before()->name, "Before Clean");
    EXPECT_EQ(runningAssets(), (std::vector<std::string>{library.items()[2].asset}));
    drive(lessons->restore());
    EXPECT_EQ(runningAssets(), original);
    EXPECT_FALSE(lessons->before());
    EXPECT_FALSE(lessons->applied());
    // Index 0 worked earlier; now no setup is applied, so there is no snapshot to recall.
    EXPECT_FALSE(drive(lessons->recallSetupSnapshot(0)));
}

TEST_F(SetupsOnMockEngine, MissingGearTouchesNothingAndAKeptAssetTravelsInThePreset) {
    const std::vector<std::string> original = runningAssets();
    const std::string mystery = assetIdOf(mysteryNetlist);
    // The kept text does not give the id it is filed under, so Mystery counts as missing just like
    // Ghost.
    const SetupSpec liar = specOf(Json{{"name", "Liar"},
                                       {"gear", {{{"name", "Mystery"}, {"asset", mystery}}, {{"name", "Ghost"}}}},
                                       {"assets", {{mystery, keptAsset("Other\nR1 a b 1k\n")}}}});
    EXPECT_FALSE(drive(lessons->setUp(liar)));
    EXPECT_EQ(lessons->notice(), "Missing: Mystery, Ghost.");
    // One missing gear refuses the setup as a whole, before the rig is changed and before a rig to
    // go back to is kept.
    EXPECT_EQ(runningAssets(), original);
    EXPECT_FALSE(lessons->before());

    const SetupSpec carried = specOf(Json{{"name", "Carried"},
                                          {"gear", {{{"name", "Mystery"}, {"asset", mystery}}, {{"name", "Looper"}}}},
                                          {"assets", {{mystery, keptAsset(mysteryNetlist)}}}});
    EXPECT_TRUE(drive(lessons->setUp(carried)));
    EXPECT_EQ(runningAssets(), (std::vector<std::string>{mystery, library.items()[2].asset}));
    // The library has no such item, so the netlist must reach the engine from the setup itself.
    // That shows as a put_asset line naming its id.
    bool put = false;
    for (const std::string& line : outgoing())
        put = put || (line.find("\"put_asset\"") != std::string::npos && line.find(mystery) != std::string::npos);
    EXPECT_TRUE(put);

    // The engine refuses a snapshot taken of another chain: its detail is the notice.
    const SetupSpec withLead = specOf(Json{{"name", "Lead rig"},
                                           {"gear", {{{"name", "Octaver"}}}},
                                           {"snapshots", {{{"name", "Lead"}, {"blocks", {{{"position", 0}}}}}}}});
    EXPECT_TRUE(drive(lessons->setUp(withLead)));
    // Goes straight to the book and past the lessons, which therefore still take Lead rig as
    // applied while another chain is running.
    drive(book->apply(*lessons->before()));
    EXPECT_FALSE(drive(lessons->recallSetupSnapshot(0)));
    ASSERT_TRUE(lessons->notice());
    // rfind from position 0 tests only how the text begins; the engine's own words after "Lead: "
    // are left open.
    EXPECT_EQ(lessons->notice()->rfind("Lead: ", 0), 0u) << *lessons->notice();
}

TEST_F(SetupsOnMockEngine, TheUsersOwnRigIsNumberedKeptAndAppliedAgain) {
    // Written straight to the store, so the book must load again before it knows the two names.
    for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{{"p1", "riff"}, {"p2", "Riff 2"}}) {
        Preset preset;
        preset.id = id;
        preset.name = name;
        drive(store.write(std::make_shared<const Preset>(preset)));
    }
    drive(book->load());
    const Preset first = drive(lessons->keepMine("song", "Riff"));
    // The name "riff" blocks "Riff" because case is ignored, and "Riff 2" is taken as well, so the
    // first free number is 3.
    EXPECT_EQ(first.name, "Riff 3");
    EXPECT_EQ(lessons->mineFor("song")->id, first.id);
    const Preset again = drive(lessons->keepMine("song", "Riff"));
    // Keeping the rig again for the same lesson updates its preset in place, with the same id and
    // name. Without that, each time would add a preset with the next number.
    EXPECT_EQ(again.name, "Riff 3");
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(book->presets().size(), 3u);
    JsonPtr record = drive(store.readData("lessons"));
    // Only the link from the lesson to the preset's id is saved here; the rig itself is in the
    // preset.
    EXPECT_EQ((*record)["setups"], (Json{{"song", first.id}}));

    const SetupSpec loop = specOf(Json{{"name", "Loop"}, {"gear", {{{"name", "Looper"}}}}});
    EXPECT_TRUE(drive(lessons->setUp(loop)));
    EXPECT_TRUE(drive(lessons->setUpMine("song")));
    EXPECT_EQ(lessons->notice(), "Riff 3 is applied.");
    // The user's own rig is not a setup of a lesson, so none counts as applied, but the rig from
    // before Loop is still held for restore.
    EXPECT_FALSE(lessons->applied());
    EXPECT_EQ(lessons->before()->name, "Before Loop");
    // The rig was kept while the six demo blocks were running, so six come back.
    EXPECT_EQ(runningAssets().size(), 6u);

    drive(lessons->forgetMine("song"));
    EXPECT_FALSE(lessons->mineFor("song"));
    EXPECT_FALSE(drive(lessons->setUpMine("song")));
    // Forgetting removes the link and leaves the preset in the book. With no links left, the
    // setups key goes from the record too.
    EXPECT_EQ(book->presets().size(), 3u);
    record = drive(store.readData("lessons"));
    EXPECT_FALSE(record->contains("setups"));
}

// ---- on the real engine host ----

TEST(SetupsOnHost, ASetupItsSnapshotAndTheRestoreOnTheEngineHost) {
    testing::ensureQtApp();
    const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
    if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
    // Time is real in this test, so it waits with the event loop running instead of moving a clock
    // by hand.
    QtClock clock;
    std::unique_ptr<ProcessTransport> transport =
        QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
    RigController rig(*transport, clock);
    using testing::waitUntil;
    // The host runs as its own process and answers when it is ready; the setup needs its
    // capabilities first.
    ASSERT_TRUE(waitUntil([&] { return rig.capabilities().has_value(); }));
    GearList library{std::vector<LibraryItem>{gearItem(Format::octaver, "Octaver", "octaver", Category::pitch),
                                              gearItem(Format::looper, "Looper", "looper", Category::looping)}};
    MemoryPresetStore store;
    PresetBook book(rig, false, library, store);
    Progress progress(store);
    MemoryKeptCatalogue keptCatalogue;
    MemoryKeptMedia keptMedia;
    Lessons lessons(Catalogue{}, rig, "en", keptCatalogue, keptMedia, library, book, progress, nullptr);
    // Returns the value of the task, so it serves only tasks that have one. The restore below
    // gives none and is started and finished by hand.
    const auto await = [&](auto task) {
        auto out = start(std::move(task));
        EXPECT_TRUE(finish(out));
        if (out->error) std::rethrow_exception(out->error);
        return *out->value;
    };
    // The number is taken from the host rather than fixed in the test, so the check after the
    // restore holds for whatever rig it starts with.
    const std::size_t blocksBefore = rig.state().rig.blocks.size();
    const SetupSpec lead = specOf(
        Json{{"name", "Octave lead"},
             {"gear", {{{"name", "Octaver"}}, {{"name", "Looper"}}}},
             {"snapshots", {{{"name", "Dry"}, {"output_db", -3}, {"blocks", {{{"position", 0}, {"bypassed", true}}}}}}}});
    EXPECT_TRUE(await(lessons.setUp(lead)));
    EXPECT_EQ(lessons.notice(), "Octave lead is applied.");
    // The state of the rig follows what the host reports, so the test waits for it instead of
    // reading it at once.
    ASSERT_TRUE(waitUntil([&] { return rig.state().rig.blocks.size() == 2; }));
    EXPECT_TRUE(await(lessons.recallSetupSnapshot(0)));
    EXPECT_EQ(lessons.notice(), "Dry is set.");
    // The chain may be empty at some moment while waiting, so that is checked before the first
    // block is read.
    EXPECT_TRUE(waitUntil([&] { return !rig.state().rig.blocks.empty() && rig.state().rig.blocks[0].bypassed; }));
    auto restoring = start(lessons.restore());
    ASSERT_TRUE(finish(restoring));
    EXPECT_FALSE(restoring->error);
    EXPECT_FALSE(lessons.before());
    EXPECT_TRUE(waitUntil([&] { return rig.state().rig.blocks.size() == blocksBefore; }));
}

}  // namespace
}  // namespace ondrel::app
