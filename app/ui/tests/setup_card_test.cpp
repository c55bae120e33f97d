// The lesson rig setups: the confirmation's lines from rigs and setups made in code, the card's
// facts against the library, and the cards, the confirmation dialog, the own setup and the restore
// on the real engine host in a silent session with built-in blocks.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/lessons/tests/run_support.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/setup_card/setup_card.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "app/ui/workout_page/rig_settings.hpp"
#include "app/voice/tests/await_task.hpp"
#include "test_build.hpp"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

// Each item is a pedal. Only what the tests turn on varies: the format decides whether an item
// plays when the engine's formats are known, and the category decides which missing gear it may
// stand in for.
LibraryItem gearItem(Format format, std::string name, std::string text, Category category) {
    LibraryItem::Details details;
    details.category = category;
    return LibraryItem(Form::pedal, format, std::move(name), std::move(text), std::move(details));
}

// An empty name makes the lines fall back on the asset's label, so "drive" reads "Drive". A block
// with its own name, such as "Old box", is shown by that name.
Block cardBlockOf(std::string asset, std::vector<Control> controls, std::string name = "", bool bypassed = false) {
    Block block;
    block.asset = std::move(asset);
    block.name = std::move(name);
    block.controls = std::move(controls);
    block.bypassed = bypassed;
    return block;
}

// The setup's counterpart of cardBlockOf. Controls left out here are not taken as zero: they are
// compared with the defaults handed to changeLines, or skipped when there is no default either.
SetupBlock setupBlock(std::string asset, std::vector<Control> controls, bool bypassed = false) {
    SetupBlock block;
    block.asset = std::move(asset);
    block.controls = std::move(controls);
    block.bypassed = bypassed;
    return block;
}

// Joins icon and text as "tune|Drive: gain change", so that one comparison checks both and a
// failed one prints both.
std::vector<QString> textsOf(const std::vector<ChangeLine>& lines) {
    std::vector<QString> out;
    for (const ChangeLine& line : lines) out.push_back(line.icon + QLatin1Char('|') + line.text);
    return out;
}

// Only "drive" has a label that differs from its asset. Any other asset comes back unchanged,
// which is why "fuzz: added" below is in lower case.
AssetLabel labels() {
    return [](const std::string& asset) { return asset == "drive" ? std::string("Drive") : asset; };
}

// ---- the confirmation's lines ----

TEST(SetupChanges, ControlsAreComparedWithTheSetupElseTheDefaultBeyondAMillionth) {
    testing::ensureQtApp();
    const S s(false);
    Rig rig;
    // The one rig all the cases share. The cases vary only what the setup names and which defaults
    // are known.
    rig.blocks = {cardBlockOf("drive", {{"gain", 0.5}, {"tone", 0.3}, {"level", 0.8}})};
    struct Case {
        std::vector<Control> wanted;
        std::map<std::string, std::vector<Control>> defaults;
        QString line;
    };
    // A gain of 0.5000005 is half a millionth from the rig's 0.5 and counts as equal, while 0.51
    // is off by 0.01 and counts as a change. The last two cases name gain at the rig's own value,
    // so the line turns on tone alone: 0.3 on the rig against a default of 0.6, then of 0.3.
    const Case cases[] = {
        {{{"gain", 0.5000005}}, {}, "check|Drive: as it is"},
        {{{"gain", 0.51}}, {}, "tune|Drive: gain change"},
        // tone is not named: the inspected default decides, and level has neither.
        {{{"gain", 0.5}}, {{"drive", {{"tone", 0.6}}}}, "tune|Drive: tone change"},
        {{{"gain", 0.5}}, {{"drive", {{"tone", 0.3}}}}, "check|Drive: as it is"},
    };
    for (const Case& c : cases) {
        RigSetup setup;
        setup.blocks = {setupBlock("drive", c.wanted)};
        EXPECT_EQ(textsOf(changeLines(s, rig, setup, c.defaults, labels(), {})), std::vector<QString>{c.line});
    }
    // No controls and no defaults are given, so the bypass flag is the only difference left and
    // the line speaks of on/off, not of a control.
    RigSetup bypassed;
    bypassed.blocks = {setupBlock("drive", {}, true)};
    EXPECT_EQ(textsOf(changeLines(s, rig, bypassed, {}, labels(), {})), std::vector<QString>{"tune|Drive: on/off change"});
}

TEST(SetupChanges, SubstitutesComeFirstAndLevelsLastWithOneDecimal) {
    testing::ensureQtApp();
    const S s(false);
    Rig rig;
    rig.inputDb = 0;
    rig.outputDb = 2;
    // "drive" stands first in the rig and second in the setup, yet it is matched by its asset and
    // not reported as moved. "old" has no partner in the setup and "fuzz" none in the rig, which
    // gives one removal and one addition.
    rig.blocks = {cardBlockOf("drive", {}), cardBlockOf("old", {}, "Old box")};
    RigSetup setup;
    setup.inputDb = -3;
    setup.outputDb = 2;
    setup.blocks = {setupBlock("fuzz", {}), setupBlock("drive", {})};
    OrderedMap<LibraryItem> substitutes;
    // The key is the name of the gear that is missing, the value the library item that takes its
    // place.
    substitutes.put("Big fuzz", gearItem(Format::octaver, "Octaver", "octaver", Category::pitch));
    // The order is fixed: substitutes, then the setup's blocks in their own order, then rig blocks
    // left over, then levels. The output is 2 on both sides and so gets no line.
    EXPECT_EQ(textsOf(changeLines(s, rig, setup, {}, labels(), substitutes)),
              (std::vector<QString>{"swap|Instead of Big fuzz: Octaver", "add|fuzz: added", "check|Drive: as it is",
                                    "remove|Old box: removed", "input|Input: +0.0 dB → -3.0 dB"}));
    // NaN compares false in every ordering, so a bare "difference above a limit" test would read
    // it as no change. The input is now 0 on both sides, which leaves the output as the only level
    // that differs.
    rig.outputDb = std::nan("");
    setup.inputDb = 0;
    EXPECT_EQ(textsOf(changeLines(s, rig, setup, {}, labels(), {})).back(), "speaker|Output: nan dB → +2.0 dB")
        << "a level that is not a number always differs";
}

TEST(SetupChanges, ARigWithoutBlocksReadsEmpty) {
    testing::ensureQtApp();
    const S s(false);
    EXPECT_EQ(rigLine(s, Rig{}, labels()), "empty");
    Rig rig;
    rig.blocks = {cardBlockOf("drive", {}), cardBlockOf("x", {}, "Named")};
    EXPECT_EQ(rigLine(s, rig, labels()), "Drive → Named");
}

// ---- the card's facts ----

TEST(SetupCardFacts, MissingGearTakesASubstituteOfItsCategoryAndNoneBeforeTheFormatsAreKnown) {
    // One item of each category, in different formats, so that narrowing the formats takes away
    // the only modulation item and leaves the pitch one.
    const std::vector<LibraryItem> library{gearItem(Format::netlist, "Chorus A", "Chorus A\nR1 a b 1k\n", Category::modulation),
                                           gearItem(Format::octaver, "Octaver", "octaver", Category::pitch)};
    // "Ghost" is in no library item, so it is missing whatever the formats. Its category,
    // modulation, is shared with "Chorus A" alone.
    const SetupSpec setup = SetupSpec::fromJson(Json{{"name", "Wobble"},
                                                    {"gear", {{{"name", "Chorus A"}}, {{"name", "Octaver"}},
                                                              {{"name", "Ghost"}, {"category", "modulation"}}}}});
    // nullopt means the engine's formats are not known yet, which is not the same as an empty set:
    // nothing is ruled out for its format.
    const CardFacts unknown = cardFacts(setup, library, std::nullopt);
    EXPECT_EQ(unknown.missing, std::vector<std::string>{"Ghost"}) << "without formats every item plays";
    ASSERT_TRUE(unknown.substitutable());
    EXPECT_EQ(unknown.stand.find("Ghost")->name, "Chorus A") << "the only candidate, though named in the setup";
    // With only the octaver format, "Chorus A" falls out twice: as gear of its own and as the
    // candidate for "Ghost". The Octaver still plays but is of category pitch, so it stands in for
    // neither.
    const CardFacts noNetlists = cardFacts(setup, library, std::set<Format>{Format::octaver});
    EXPECT_EQ(noNetlists.missing, (std::vector<std::string>{"Chorus A", "Ghost"}));
    EXPECT_FALSE(noNetlists.substitutable());
    // There is a chip for each piece of gear in the setup's order, missing or not: three chips
    // here for two missing names.
    ASSERT_EQ(noNetlists.chips.size(), 3u);
    EXPECT_TRUE(noNetlists.chips[0].missing);
    EXPECT_FALSE(noNetlists.chips[1].missing);
    // Without a gear list nothing can be missing, so the setup is ready at once.
    const CardFacts none = cardFacts(SetupSpec::fromJson(Json{{"name", "Bare"}}), library, std::nullopt);
    EXPECT_TRUE(none.ready());
    EXPECT_TRUE(none.chips.empty());
}

// ---- on the engine host ----

QQuickItem* named(QQuickItem* from, const QString& name) {
    // Accepting null lets a failed lookup be passed straight on. The search is depth first, the
    // item itself before its children, and a hidden item does not match. A null result therefore
    // means "not showing", which the tests rely on when they wait for the dialog to close.
    if (from == nullptr) return nullptr;
    if (from->objectName() == name && from->isVisible()) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = named(child, name)) return found;
    return nullptr;
}

// Runs the cards against a real engine host process, with every command the rig sends kept in
// line->sent. A test calls make() before it hands lessons to a card or model, and uses rigOf() to
// fill the rig.
class SetupOnHost : public testing::ViewTest {
  protected:
    void SetUp() override {
        const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        // Skipping here leaves the test body out but TearDown still runs. Its resets then meet
        // null pointers, on which reset() does nothing.
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        ViewTest::SetUp();
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
        // The rig is given the recording and not the bare transport, otherwise sentCount() would
        // have nothing to count.
        line = std::make_unique<testing::Recording>(*transport);
        rig = std::make_unique<RigController>(*line, clock);
        // The host reports its capabilities on its own time, so the event loop has to run until
        // they arrive before anything is built on the rig.
        ASSERT_TRUE(testing::waitUntil([&] { return rig->capabilities().has_value(); }));
        book = std::make_unique<PresetBook>(*rig, false, library, store);
        progress = std::make_unique<Progress>(store);
        keptCatalogue = openKeptCatalogue(std::nullopt);
        keptMedia = openKeptMedia(std::nullopt);
    }
    void TearDown() override {
        // The view goes first because its cards hold plain pointers to lessons. The rest follows
        // in reverse order of building, as each object was given a reference to ones made before
        // it. The kept catalogue and media outlive lessons, since they go only with the fixture.
        ViewTest::TearDown();
        lessons.reset();
        progress.reset();
        book.reset();
        rig.reset();
        line.reset();
        transport.reset();
    }
    void make(Catalogue catalogue) {
        lessons = std::make_unique<Lessons>(std::move(catalogue), *rig, "en", *keptCatalogue, *keptMedia, library, *book,
                                            *progress, nullptr);
    }
    // The rig holds these library items, in order.
    void rigOf(std::vector<int> items) {
        // Each add is awaited before the next begins, which keeps the blocks in the order asked
        // for. An index given twice puts the same asset in the rig twice.
        for (int index : items) testing::awaitTask(rig->add(library.items()[static_cast<std::size_t>(index)]));
        ASSERT_TRUE(testing::waitUntil([&] { return rig->state().rig.blocks.size() == items.size(); }));
    }
    // Tests note sent.size() before they act and pass it as from, so the commands that filled the
    // rig are not counted.
    std::size_t sentCount(const std::string& type, std::size_t from = 0) const {
        std::size_t count = 0;
        for (std::size_t i = from; i < line->sent.size(); ++i)
            if (Json::parse(line->sent[i])["type"] == type) ++count;
        return count;
    }
    QQuickItem* inWindow(const char* name) { return named(window->contentItem(), QString::fromLatin1(name)); }
    // The confirmation's lines once it shows.
    std::vector<QString> confirmation() {
        // The dialog may open only after an answer from the engine, so it is waited for. EXPECT is
        // used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(testing::waitUntil([&] { return inWindow("setup-confirm") != nullptr; }));
        std::vector<QString> out;
        // Reads change-line-0, change-line-1 and so on until an index is not found, so the result
        // keeps the order shown. The local line hides the fixture's member of that name.
        for (int i = 0; QQuickItem* line = inWindow(("change-line-" + std::to_string(i)).c_str()); ++i)
            out.push_back(line->property("lineText").toString());
        return out;
    }
    void press(QQuickItem* button) {
        // ASSERT leaves only this helper, not the calling test: a missing button is reported and
        // the test goes on.
        ASSERT_NE(button, nullptr);
        // Emits the signal directly, with no mouse event. A disabled button would fire as well, so
        // a test that cares checks isEnabled() itself.
        QMetaObject::invokeMethod(button, "clicked");
    }

    QtClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<testing::Recording> line;
    std::unique_ptr<RigController> rig;
    // rigOf() takes positions in this list: 0 is the Octaver, 1 the Looper.
    GearList library{std::vector<LibraryItem>{gearItem(Format::octaver, "Octaver", "octaver", Category::pitch),
                                              gearItem(Format::looper, "Looper", "looper", Category::looping)}};
    MemoryPresetStore store;
    std::unique_ptr<PresetBook> book;
    std::unique_ptr<Progress> progress;
    std::unique_ptr<KeptCatalogue> keptCatalogue;
    std::unique_ptr<KeptMedia> keptMedia;
    std::unique_ptr<Lessons> lessons;
};

// Every lesson gets the same title, from which the name of its own preset is made: "Blues shuffle
// · mine".
LessonItem lessonWith(std::string id, std::vector<Json> setups) {
    LessonItem item;
    item.id = std::move(id);
    item.kind = LessonKind::workout;
    item.title = "Blues shuffle";
    for (const Json& setup : setups) item.setups.push_back(SetupSpec::fromJson(setup));
    return item;
}

// One block, one level and one snapshot, so applying it can show a block line, an input line and a
// snapshot button.
const Json octaveLead{{"name", "Octave lead"},
                      {"input_db", -3},
                      {"gear", {{{"name", "Octaver"}}}},
                      {"snapshots", {{{"name", "Dry"}, {"blocks", {{{"position", 0}, {"bypassed", true}}}}}}}};

TEST_F(SetupOnHost, ASetupWithoutGearRemovesEveryBlockAndCancelSendsNothing) {
    // A setup with a name and nothing else asks for no blocks, which makes applying it an emptying
    // of the rig.
    make(Catalogue{{lessonWith("w1", {Json{{"name", "Silence"}}})}, {}, {}});
    rigOf({0, 1});
    window->resize(700, 700);
    QQuickItem* card = show("SetupCard { width: 500; index: 0 }");
    ASSERT_NE(card, nullptr);
    card->setProperty("lessons", QVariant::fromValue<QObject*>(lessons.get()));
    card->setProperty("item", QStringLiteral("w1"));
    settle();
    EXPECT_EQ(inWindow("setup-gear-0"), nullptr) << "no gear, no chips";
    QQuickItem* apply = inWindow("setup-apply");
    ASSERT_NE(apply, nullptr);
    EXPECT_TRUE(apply->isEnabled());
    const std::size_t before = line->sent.size();
    press(apply);
    EXPECT_EQ(confirmation(), (std::vector<QString>{"Octaver: removed", "Looper: removed"}));
    QQuickItem* body = inWindow("setup-confirm");
    EXPECT_TRUE(body->property("body").toString().contains("New: empty"));
    EXPECT_TRUE(body->property("body").toString().startsWith("Current: Octaver → Looper\n"));
    EXPECT_LE(inWindow("setup-confirm-body")->width(), 440) << "the body is at most 440 wide";
    press(inWindow("setup-cancel"));
    ASSERT_TRUE(testing::waitUntil([&] { return inWindow("setup-confirm") == nullptr; }));
    // A count of zero proves little if taken too early, so pending events get their turn before
    // the sent commands are counted.
    settle();
    EXPECT_EQ(sentCount("set_rig", before), 0u);
    EXPECT_FALSE(lessons->notice());
    EXPECT_EQ(rig->state().rig.blocks.size(), 2u);
}

TEST_F(SetupOnHost, AnAssetHeldTwiceIsInspectedOnceAndReplaceAppliesWithItsSnapshotsOnThatCardOnly) {
    // Two lessons ask for the same setup: only the card that applied it offers the snapshots.
    make(Catalogue{{lessonWith("w1", {octaveLead}), lessonWith("w2", {octaveLead})}, {}, {}});
    // Two blocks of one asset: the case in which inspecting per block and inspecting per asset
    // would differ.
    rigOf({0, 0});
    window->resize(1000, 700);
    QQuickItem* cards = show("Row { SetupCard { objectName: \"a\"; width: 480; index: 0 } "
                             "SetupCard { objectName: \"b\"; width: 480; index: 0 } }");
    ASSERT_NE(cards, nullptr);
    auto* a = named(cards, "a");
    auto* b = named(cards, "b");
    for (QQuickItem* card : {a, b}) card->setProperty("lessons", QVariant::fromValue<QObject*>(lessons.get()));
    a->setProperty("item", QStringLiteral("w1"));
    b->setProperty("item", QStringLiteral("w2"));
    settle();
    const std::size_t before = line->sent.size();
    press(named(a, "setup-apply"));
    // The setup's single Octaver is matched with the first block, and the second has no partner
    // left, so it is removed.
    EXPECT_EQ(confirmation(), (std::vector<QString>{"Octaver: as it is", "Octaver: removed", "Input: +0.0 dB → -3.0 dB"}));
    EXPECT_EQ(sentCount("inspect", before), 1u);
    EXPECT_EQ(named(a, "setup-snapshot-0"), nullptr);
    press(inWindow("setup-replace"));
    ASSERT_TRUE(testing::waitUntil([&] { return lessons->applied().has_value(); }));
    // The applied setup is known to lessons before the card need have drawn its buttons, so the
    // view is waited for separately.
    ASSERT_TRUE(testing::waitUntil([&] { return named(a, "setup-snapshot-0") != nullptr; }));
    EXPECT_EQ(lessons->notice(), "Octave lead is applied.");
    EXPECT_EQ(named(b, "setup-snapshot-0"), nullptr) << "the same setup of another lesson is another setup";
    EXPECT_TRUE(lessons->before().has_value());
    ASSERT_TRUE(testing::waitUntil([&] { return rig->state().rig.blocks.size() == 1; }));
}

TEST_F(SetupOnHost, TheOwnSetupIsKeptUnderTheLessonsNameAndAGonePresetOffersKeepAndDetach) {
    LessonItem lesson = lessonWith("w1", {octaveLead});
    make(Catalogue{{lesson}, {}, {}});
    MySetupModel mine;
    mine.setLessonsObject(lessons.get());
    mine.setItemValue(QStringLiteral("w1"));
    EXPECT_FALSE(mine.canKeep()) << "an empty rig cannot be kept";
    EXPECT_EQ(mine.keepText(), "Keep my rig for this lesson");
    rigOf({0, 1});
    EXPECT_TRUE(mine.canKeep());
    mine.keepPressed();
    ASSERT_TRUE(testing::waitUntil([&] { return mine.kept(); }));
    EXPECT_EQ(mine.presetName(), "Blues shuffle · mine");
    EXPECT_EQ(mine.blocksLine(), "Octaver → Looper");
    EXPECT_EQ(mine.keepText(), "Keep my rig as it is now");
    EXPECT_TRUE(mine.linked());
    // A copy, so that the argument does not point into the book while the book removes that very
    // preset.
    const Preset kept = *mine.preset();
    testing::awaitTask(book->remove(kept));
    // Being linked and being kept are two things: the lesson still holds its link after the preset
    // is gone, and that pair is what the "gone" text below stands for.
    EXPECT_TRUE(mine.linked());
    EXPECT_FALSE(mine.kept());

    window->resize(700, 900);
    QQuickItem* settings = show("RigSettings { width: 600; open: true }");
    ASSERT_NE(settings, nullptr);
    settings->setProperty("lessons", QVariant::fromValue<QObject*>(lessons.get()));
    settings->setProperty("item", QStringLiteral("w1"));
    settle();
    QQuickItem* gone = inWindow("my-setup-gone");
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->property("text").toString(), "The preset kept for this lesson is no longer there.");
    // With no preset there is nothing to apply, but the rig can be kept anew or the link
    // forgotten. The lesson's own setup card stays.
    EXPECT_EQ(inWindow("my-setup-apply"), nullptr);
    EXPECT_NE(inWindow("my-setup-keep"), nullptr);
    EXPECT_NE(inWindow("my-setup-forget"), nullptr);
    EXPECT_NE(inWindow("setup-card-0"), nullptr);
    press(inWindow("my-setup-forget"));
    settle();
    // The model and the page work on the same lessons object, so a press in the page shows in the
    // model.
    EXPECT_FALSE(mine.linked());
    EXPECT_EQ(inWindow("my-setup-forget"), nullptr);
}

}  // namespace
}  // namespace ondrel::app
