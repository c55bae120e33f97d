// The rig page's model on a scripted engine: what the capabilities offer (the add tile, the
// snapshot bar), the keys, the chain tiles' focus, and notices shown after the frame and never
// once the page is gone.
#include "app/rig/library_item.hpp"
#include "app/ui/rig_page/rig_page.hpp"
#include "app/ui/studio_room.hpp"
#include "app/ui/tests/io_bar_fixture.hpp"

#include <QCoreApplication>
#include <QSignalSpy>

namespace ondrel::app::testing {
namespace {

// Builds a chain from pairs of id and form, in the order given, which is the order of the tiles.
// blockJson fills in the rest of the block, then its form is overwritten.
Json chainOf(const std::vector<std::pair<std::int64_t, std::string>>& blocks) {
    Json chain = Json::array();
    for (const auto& [id, form] : blocks) {
        Json block = blockJson(BlockOf{.id = id});
        block["form"] = form;
        chain.push_back(block);
    }
    return chain;
}

// Adds the page's model to the scripted rig. The model points at the rig, so it is made after the
// base SetUp and dropped before the base TearDown; turning either order round would leave it with
// a rig that is not there.
class RigPageTest : public RigScreenTest {
  protected:
    void SetUp() override {
        RigScreenTest::SetUp();
        model = std::make_unique<RigPageModel>();
        model->setController(rig.get());
        // A wide screen, so that the tests start in the room unless they set another size.
        model->setScreen(QSizeF(1280, 800));
    }
    void TearDown() override {
        model.reset();
        RigScreenTest::TearDown();
    }
    // Delivers a state whose rig is replaced as a whole: both levels at 0 and these blocks,
    // nothing kept from the chain before.
    void chain(const Json& blocks) {
        state(Json::object(), {{"rig", {{"input_db", 0.0}, {"output_db", 0.0}, {"blocks", blocks}}}});
    }
    // Several passes rather than one, because a queued call or a resumed coroutine may queue
    // further work that the same pass does not reach.
    void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    std::unique_ptr<RigPageModel> model;
};

TEST_F(RigPageTest, BeforeTheWelcomeTheRigIsFullAndTheIslandHasNoSnapshotBar) {
    // Without a welcome there are no capabilities, so the model has no room to offer and counts
    // the rig as full.
    EXPECT_FALSE(model->canAdd());
    EXPECT_EQ(model->addLabel(), "RIG FULL");
    EXPECT_FALSE(model->snapshots());
    EXPECT_EQ(model->lines(), (std::vector<std::vector<IslandItem>>{{IslandItem::tools, IslandItem::io}}));
}

TEST_F(RigPageTest, TheAddTileFollowsMaxBlocksAndTheIslandItsWidth) {
    welcome({{"snapshots", true}});
    std::vector<std::pair<std::int64_t, std::string>> blocks;
    // 127 blocks are one short of the limit in this welcome. The 128th, added below, reaches it,
    // so both sides of the edge are tested.
    for (int i = 1; i <= 127; ++i) blocks.emplace_back(i, "pedal");
    chain(chainOf(blocks));
    EXPECT_TRUE(model->canAdd());
    EXPECT_EQ(model->addLabel(), "ADD BLOCK");
    blocks.emplace_back(128, "pedal");
    chain(chainOf(blocks));
    EXPECT_FALSE(model->canAdd());
    EXPECT_EQ(model->addLabel(), "RIG FULL");

    // The island is 10 inside the insets on each side: 900 of it is one line.
    model->setInsets(Insets{20, 0, 20, 0});
    model->setScreen(QSizeF(960, 700));
    EXPECT_EQ(model->lines().size(), 1u);
    model->setScreen(QSizeF(959, 700));
    EXPECT_EQ(model->lines().size(), 2u);
}

TEST_F(RigPageTest, DigitsNeedAPresetEscapeAndAnyPressCancelALearnAndBFlipsTheScene) {
    welcome({{"midi", true}});
    // The count of messages before the key shows afterwards that an unhandled digit sent nothing
    // to the engine.
    const std::size_t sent = engine.sent.size();
    EXPECT_FALSE(model->keyPressed(Qt::Key_3, 0));  // no book, no active preset
    EXPECT_EQ(engine.sent.size(), sent);

    rig->learnMidi(MidiBypass{0}, MidiSet::rig);
    ASSERT_TRUE(rig->learning());
    EXPECT_TRUE(model->keyPressed(Qt::Key_Escape, 0));
    EXPECT_FALSE(rig->learning());
    rig->learnMidi(MidiBypass{0}, MidiSet::rig);
    // A press anywhere on the page ends a learn just as Escape does, so a forgotten learn does not
    // linger.
    model->pressed();
    EXPECT_FALSE(rig->learning());

    // The scene switch is one instance shared by the whole process, so its value is read rather
    // than assumed, and the last B of this test puts it back for the tests that follow.
    const bool before = StudioScene::instance().on();
    QSignalSpy rebuilt(model.get(), &RigPageModel::changed);
    EXPECT_TRUE(model->keyPressed(Qt::Key_B, 0));
    EXPECT_EQ(StudioScene::instance().on(), !before);
    EXPECT_EQ(model->studio(), !before);
    EXPECT_GE(rebuilt.count(), 1);
    // With Shift held the key is not taken and the scene stays as the first B left it.
    EXPECT_FALSE(model->keyPressed(Qt::Key_B, Qt::ShiftModifier));
    EXPECT_EQ(StudioScene::instance().on(), !before);
    model->keyPressed(Qt::Key_B, 0);
    EXPECT_EQ(StudioScene::instance().on(), before);
}

TEST_F(RigPageTest, ATileTapFocusesAnAmplifierAndAPedalGoesBackToTheBoard) {
    welcome({});
    chain(chainOf({{1, "pedal"}, {2, "head"}, {3, "cabinet_2x12"}}));
    // No focus is -1: the board is shown although the chain holds a head and a cabinet.
    EXPECT_EQ(model->focusedId(), -1);
    model->tapTile(2);
    EXPECT_EQ(model->focusedId(), 2);
    const QVariantList tiles = model->tileList();
    ASSERT_EQ(tiles.size(), 3);
    EXPECT_FALSE(tiles[0].toMap()["highlighted"].toBool());
    EXPECT_TRUE(tiles[1].toMap()["highlighted"].toBool());
    EXPECT_FALSE(tiles[2].toMap()["highlighted"].toBool());
    model->tapTile(1);
    EXPECT_EQ(model->focusedId(), -1);
    // With the board back, the highlight goes to the pedal that was tapped.
    EXPECT_TRUE(model->tileList()[0].toMap()["highlighted"].toBool());
    // A focused block that leaves the chain counts as none.
    model->tapTile(3);
    EXPECT_EQ(model->focusedId(), 3);
    // Block 3 is dropped while it has the focus. The focus falls back to none and does not pass to
    // the head, which the last line shows to be still there.
    chain(chainOf({{1, "pedal"}, {2, "head"}}));
    EXPECT_EQ(model->focusedId(), -1);
    EXPECT_EQ(rigAmpOf(rig->state().rig.blocks)->id, 2);
}

TEST_F(RigPageTest, ATwoSentenceLearnNoticeShowsAfterTheFrame) {
    welcome({{"midi", true}});
    chain(chainOf({{1, "pedal"}, {2, "pedal"}}));
    QStringList notices;
    QObject::connect(model.get(), &RigPageModel::notice, [&](const QString& text) { notices << text; });
    rig->learnMidi(MidiBypass{1}, MidiSet::rig);
    // The mapping names the new target, position 1, and replaced names the one that lost the
    // control, position 0. The second part is what gives the notice its second sentence.
    engine.deliver(line({{"type", "midi_learned"},
                         {"mapping", mappingJson({{"type", "bypass"}, {"position", 1}})},
                         {"replaced", {{"type", "bypass"}, {"position", 0}}}}));
    EXPECT_TRUE(notices.isEmpty());  // not in the middle of the rebuild
    // The notice is queued, so the event loop has to run before it can be seen.
    settle();
    ASSERT_EQ(notices.size(), 1);
    const QStringList sentences = notices[0].split(QStringLiteral(". "));
    ASSERT_EQ(sentences.size(), 2) << notices[0].toStdString();
    EXPECT_TRUE(notices[0].contains(QStringLiteral(" now drives ")));
    EXPECT_TRUE(sentences[1].startsWith(QStringLiteral("It no longer drives ")));
    // The page has already taken the learned result out of the controller. A second taker finds
    // nothing, so the same notice cannot come twice.
    EXPECT_FALSE(rig->takeLearned());  // taken
}

TEST_F(RigPageTest, ANoticeTakenAsThePageGoesIsDropped) {
    welcome({});
    int shown = 0;
    QObject::connect(model.get(), &RigPageModel::notice, [&](const QString&) { ++shown; });
    // A level change that the engine refuses is a simple way to get a notice queued.
    rig->setLevels(3.0, std::nullopt);
    // The id is read from the message just sent, so that the refusal is matched to that request.
    const std::int64_t id = Json::parse(engine.sent.back())["id"].get<std::int64_t>();
    engine.deliver(refusedLine(id, "unsupported", "levels out of range"));
    // The page goes between the refusal and the event loop's next pass, while the notice is still
    // queued. Running the loop afterwards must neither call into the deleted model nor show
    // anything.
    model.reset();
    settle();
    EXPECT_EQ(shown, 0);
}

TEST_F(RigPageTest, ARefusedAddShowsTheDetailAndClearsTheFocus) {
    welcome({});
    chain(chainOf({{2, "head"}}));
    GearList gear(std::vector<LibraryItem>{LibraryItem(Form::pedal, Format::octaver, "Octaver", "octaver")});
    model->setLibrary(&gear);
    // The head gets the focus first. Without it focusedId would be -1 from the start and the check
    // after the refusal would prove nothing.
    model->tapTile(2);
    ASSERT_EQ(model->focusedId(), 2);
    QStringList notices;
    QObject::connect(model.get(), &RigPageModel::notice, [&](const QString& text) { notices << text; });
    // The chooser stands in for the library page and answers at once with the first item.
    model->setChooser([&]() -> QCoro::Task<std::optional<LibraryItem>> { co_return gear.items()[0]; });
    auto done = startTask(model->add());
    // Lets the add flow run up to its request, which is then the last message sent. It waits there
    // until the refusal is delivered.
    settle();
    const Json asked = Json::parse(engine.sent.back());
    ASSERT_EQ(asked["type"], "add_block");
    engine.deliver(refusedLine(asked["id"].get<std::int64_t>(), "full", "the chain is busy"));
    settle();
    EXPECT_TRUE(*done);
    EXPECT_EQ(model->focusedId(), -1);
    // The user reads the refusal's detail; its code, full, stays out of the notice.
    EXPECT_EQ(notices, QStringList{"Refused: the chain is busy"});
}

TEST_F(RigPageTest, TheSoundLostAndBackAreToldOnceEachAfterTheFrame) {
    welcome({});
    QStringList notices;
    QObject::connect(model.get(), &RigPageModel::notice, [&](const QString& text) { notices << text; });
    // A healthy report comes first, so the loss that follows is a change from sound to no sound.
    meters(Json::object());
    meters({{"sound_lost", true}});
    // The same loss reported again. Notices come from the change and not from the flag, otherwise
    // this would show a second one; the two healthy reports below test the way back alike.
    meters({{"sound_lost", true}});
    EXPECT_TRUE(notices.isEmpty());  // not in the middle of the rebuild
    settle();
    EXPECT_EQ(notices, QStringList{"No sound: the audio system stopped answering. The sound comes back by itself "
                                   "once it answers again."});
    meters(Json::object());
    meters(Json::object());
    settle();
    ASSERT_EQ(notices.size(), 2);
    EXPECT_EQ(notices[1], "The sound is back: the audio system answers again.");
}

// The studio scene on for one test, and back as it was after it.
struct SceneOn {
    // The member initialiser of was runs before this body, so the value put back later is taken
    // before the scene is turned on.
    SceneOn() { StudioScene::instance().setOn(true); }
    ~SceneOn() { StudioScene::instance().setOn(was); }
    bool was = studioSceneDefault();
};

TEST_F(RigPageTest, TheComposedSceneDrawsFarGearAtItsNaturalSizeAndFollowsEveryChangeOfFocus) {
    const SceneOn scene;
    welcome({});
    chain(chainOf({{1, "pedal"}, {2, "pedal"}, {3, "lunchbox"}, {4, "combo_2x12"}, {5, "cabinet_2x12"}}));
    // No view is laid out here, so the test hands the model the bar heights that the page would
    // otherwise measure.
    model->measured(48, 96);
    // The board with an amplifier: the far amplifier is the rig's first, pictured from its whole
    // drawn size at the scene's scale, and tappable.
    QVariantMap map = model->sceneMap();
    ASSERT_EQ(map["kind"].toString(), "board");
    QVariantMap far = map["farAmp"].toMap();
    ASSERT_FALSE(far.isEmpty());
    EXPECT_EQ(far["id"].toLongLong(), 3);
    // The expected size comes from the drawing itself and not from fixed numbers, so a redrawn
    // lunchbox does not break the test.
    const QSizeF lunchbox = drawnSize(Format::netlist, Form::lunchbox);
    EXPECT_EQ(far["naturalWidth"].toDouble(), lunchbox.width());
    EXPECT_EQ(far["naturalHeight"].toDouble(), lunchbox.height());
    // The far amplifier is scaled as a whole: its width on screen is the natural width times the
    // scale, with nothing cropped.
    EXPECT_NEAR(far["width"].toDouble(), lunchbox.width() * far["scale"].toDouble(), 1e-9);
    EXPECT_TRUE(far["tappable"].toBool());
    EXPECT_TRUE(map["farBoard"].isNull());

    // A tap on it focuses the lunchbox: the far board pictures both pedals in one row of their
    // natural sizes, 12 in from its ends and 9 beside each pedal, standing on its bottom.
    model->tapFarAmp();
    map = model->sceneMap();
    EXPECT_EQ(map["kind"].toString(), "focus");
    EXPECT_EQ(map["focus"].toMap()["id"].toLongLong(), 3);
    const QVariantMap board = map["farBoard"].toMap();
    ASSERT_FALSE(board.isEmpty());
    const QSizeF pedal = drawnSize(Format::netlist, Form::pedal);
    // Each pedal takes its width plus 9 on both sides, so 18 more; the two ends add 12 each, so
    // 24.
    EXPECT_EQ(board["naturalWidth"].toDouble(), 2 * (pedal.width() + 18) + 24);
    EXPECT_EQ(board["naturalHeight"].toDouble(), pedal.height());
    const QVariantList pedals = board["pedals"].toList();
    ASSERT_EQ(pedals.size(), 2);
    // The first pedal starts after the end's 12 and its own 9, at 21. The second follows after one
    // pedal width and the two 9s between them.
    EXPECT_EQ(pedals[0].toMap()["x"].toDouble(), 21);
    EXPECT_EQ(pedals[1].toMap()["x"].toDouble(), 21 + pedal.width() + 18);
    // The board is exactly as tall as a pedal, so a pedal that stands on its bottom starts at 0.
    EXPECT_EQ(pedals[1].toMap()["y"].toDouble(), 0);
    EXPECT_NE(board["key"].toString(), "");
    EXPECT_TRUE(map["farAmp"].isNull());

    // Each tile tapped shows its block at once, sized for it; a pedal's brings the board back.
    for (const auto& [id, form] : {std::pair<int, Form>{4, Form::combo2x12}, {5, Form::cabinet2x12}, {3, Form::lunchbox}}) {
        model->tapTile(id);
        map = model->sceneMap();
        const QVariantMap focus = map["focus"].toMap();
        EXPECT_EQ(focus["id"].toLongLong(), id);
        const QSizeF size = drawnSize(Format::netlist, form);
        EXPECT_NEAR(focus["width"].toDouble(), size.width() * focus["scale"].toDouble(), 1e-9) << id;
    }
    model->tapTile(1);
    EXPECT_EQ(model->sceneMap()["kind"].toString(), "board");
}

TEST_F(RigPageTest, TheRoomIsLaidOutBesideTheLogWhichEscapeCloses) {
    const SceneOn scene;
    welcome({});
    chain(chainOf({{1, "pedal"}}));
    // The board's width without the log is the measure for both later checks: 360 less while the
    // log is open, the same again once it is closed.
    const double wide = model->sceneMap()["board"].toMap()["width"].toDouble();
    model->toggleLog();
    ASSERT_TRUE(model->logShown());
    EXPECT_EQ(model->logWidth(), 360);
    EXPECT_DOUBLE_EQ(model->sceneMap()["board"].toMap()["width"].toDouble(), wide - 360);
    EXPECT_TRUE(model->room()) << "the frame is chosen by the page's own size";
    EXPECT_TRUE(model->keyPressed(Qt::Key_Escape, 0));
    EXPECT_FALSE(model->logShown());
    EXPECT_DOUBLE_EQ(model->sceneMap()["board"].toMap()["width"].toDouble(), wide);
}

}  // namespace
}  // namespace ondrel::app::testing
