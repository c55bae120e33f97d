// The rig page's add flow, its keys and the library page's inspections on the real engine host
// (--silent): an amplifier that names a cabinet brings it to its own place and stands alone in the
// room, a pedal added then shows the board, an add the engine refuses shows its detail and clears
// the focus, the digits recall the snapshots of a real preset book's active preset, and the
// library asks the engine about each asset once however often its tiles ask.
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/library_item.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/library_page/library_page.hpp"
#include "app/ui/rig_page/rig_page.hpp"
#include "test_build.hpp"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <type_traits>

#include <gtest/gtest.h>

namespace ondrel::app::testing {
namespace {

class RigPageHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ensureQtApp();
        const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
        rig = std::make_unique<RigController>(*transport, clock);
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
        gear = std::make_unique<GearList>(readLibrary());
        page = std::make_unique<RigPageModel>();
        page->setController(rig.get());
        page->setLibrary(gear.get());
        QObject::connect(page.get(), &RigPageModel::notice, [this](const QString& text) { notices << text; });
    }
    void TearDown() override {
        page.reset();
        rig.reset();
        transport.reset();
    }

    const LibraryItem& named(const std::string& name) const {
        for (const LibraryItem& item : gear->items()) {
            if (item.name == name) return item;
        }
        throw std::runtime_error("no " + name);
    }
    // Runs the add flow with the library page answering the item.
    void addThroughThePage(const LibraryItem& item) {
        page->setChooser([item]() -> QCoro::Task<std::optional<LibraryItem>> { co_return item; });
        auto done = startTask(page->add());
        ASSERT_TRUE(waitUntil([&] { return *done; }));
    }
    // Runs what is queued (a recall answered by the engine would be done by then).
    void settleEvents() {
        for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::size_t sentOf(const std::string& type, const std::string& asset) const {
        std::size_t n = 0;
        for (const LogEntry& entry : rig->log()) {
            if (!entry.outgoing) continue;
            const Json request = Json::parse(entry.line);
            if (request.value("type", "") == type && request.value("asset", "") == asset) ++n;
        }
        return n;
    }

    std::unique_ptr<ProcessTransport> transport;
    QtClock clock;
    std::unique_ptr<RigController> rig;
    std::unique_ptr<GearList> gear;
    std::unique_ptr<RigPageModel> page;
    QStringList notices;
};

TEST_F(RigPageHostTest, AnAmplifierBringsItsCabinetAndAPedalThenShowsTheBoard) {
    const LibraryItem& amp = named("ODS 1997");
    ASSERT_TRUE(amp.cabinet);
    addThroughThePage(amp);
    const std::vector<Block>& chain = rig->state().rig.blocks;
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].asset, amp.asset);
    EXPECT_EQ(chain[1].asset, named(*amp.cabinet).asset);
    EXPECT_EQ(chain[1].form, Form::cabinet2x12);
    EXPECT_EQ(page->focusedId(), chain[0].id);  // the amplifier alone in the room

    addThroughThePage(named("Tumnus"));
    EXPECT_EQ(rig->state().rig.blocks.size(), 3u);
    EXPECT_EQ(rig->state().rig.blocks[0].asset, named("Tumnus").asset);  // drive goes before the amplifier
    EXPECT_EQ(page->focusedId(), -1);
    EXPECT_TRUE(notices.isEmpty());
}

TEST_F(RigPageHostTest, AnAddTheEngineRefusesShowsItsDetailAndClearsTheFocus) {
    addThroughThePage(named("ODS 1997"));
    ASSERT_NE(page->focusedId(), -1);
    const std::size_t blocks = rig->state().rig.blocks.size();
    // Learned laws are not a block: the engine takes the asset, then refuses the add.
    const LibraryItem laws(Form::pedal, Format::laws, "Learned", "ondrel-spice micro 1\nnets 0\n");
    addThroughThePage(laws);
    ASSERT_TRUE(waitUntil([&] { return !notices.isEmpty(); }));
    EXPECT_EQ(notices, QStringList{"Refused: learned laws are not a block: give them to a circuit (set_laws)"});
    EXPECT_EQ(page->focusedId(), -1);
    EXPECT_EQ(rig->state().rig.blocks.size(), blocks);
    EXPECT_EQ(sentOf("put_asset", laws.asset), 1u);
}

// Runs a task of the book to its end.
template <class T>
void runToEnd(QCoro::Task<T> task) {
    auto done = std::make_shared<bool>(false);
    [](QCoro::Task<T> running, std::shared_ptr<bool> flag) -> QCoro::Task<> {
        if constexpr (std::is_void_v<T>) {
            co_await running;
        } else {
            T value = co_await running;
            (void)value;
        }
        *flag = true;
    }(std::move(task), done);
    ASSERT_TRUE(waitUntil([&] { return *done; }));
}

TEST_F(RigPageHostTest, DigitsRecallTheActivePresetsSnapshotsByNumber) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    FilePresetStore store(folder.path() + QStringLiteral("/ondrel"));
    PresetBook book(*rig, false, *gear, store);
    runToEnd(book.load());
    page->setBook(&book);
    addThroughThePage(named("Tumnus"));
    const auto snapshotsSent = [&] {
        std::size_t n = 0;
        for (const LogEntry& entry : rig->log()) {
            if (entry.outgoing && Json::parse(entry.line).value("type", "") == "set_snapshot") ++n;
        }
        return n;
    };

    // No active preset: a digit does nothing.
    const std::size_t before = rig->log().size();
    EXPECT_FALSE(page->keyPressed(Qt::Key_3, 0));
    EXPECT_EQ(rig->log().size(), before);

    runToEnd(book.saveCurrent("Two"));
    runToEnd(book.saveSnapshot("A"));
    runToEnd(book.saveSnapshot("B"));
    ASSERT_EQ(book.active()->snapshots.size(), 2u);
    ASSERT_EQ(book.activeSnapshot(), 1);
    // 1 recalls the first snapshot.
    std::size_t sent = snapshotsSent();
    EXPECT_TRUE(page->keyPressed(Qt::Key_1, 0));
    ASSERT_TRUE(waitUntil([&] { return book.activeSnapshot() == 0; }));
    EXPECT_EQ(snapshotsSent(), sent + 1);
    // 3 asks for the third, which two snapshots do not have: nothing changes.
    sent = snapshotsSent();
    const PageKeyAction three = page->key(Qt::Key_3, 0);
    EXPECT_EQ(three.action, PageKey::recall);
    EXPECT_EQ(three.index, 2);
    settleEvents();
    EXPECT_EQ(snapshotsSent(), sent);
    EXPECT_EQ(book.activeSnapshot(), 0);
    // With a third, 3 recalls it; from the keypad or with a modifier it does nothing.
    runToEnd(book.saveSnapshot("C"));
    runToEnd(book.recall(0));
    sent = snapshotsSent();
    EXPECT_FALSE(page->keyPressed(Qt::Key_3, Qt::KeypadModifier));
    EXPECT_FALSE(page->keyPressed(Qt::Key_3, Qt::ControlModifier));
    settleEvents();
    EXPECT_EQ(snapshotsSent(), sent);
    EXPECT_TRUE(page->keyPressed(Qt::Key_3, 0));
    ASSERT_TRUE(waitUntil([&] { return book.activeSnapshot() == 2; }));
    std::int64_t index = -1;
    for (const LogEntry& entry : rig->log()) {
        if (!entry.outgoing) continue;
        const Json request = Json::parse(entry.line);
        if (request.value("type", "") == "set_snapshot") index = request.value("index", std::int64_t{-1});
    }
    EXPECT_EQ(index, 2);
    page->setBook(nullptr);
}

TEST_F(RigPageHostTest, TheLibraryInspectsEachAssetOnce) {
    LibraryPageModel library;
    library.setController(rig.get());
    library.setLibrary(gear.get());
    const std::vector<std::string> assets = {named("Tumnus").asset, named("Big Muff Pi").asset, named("Octaver").asset};
    // Scrolling makes the tiles again and again: each asks.
    for (int pass = 0; pass < 3; ++pass) {
        for (const std::string& asset : assets) library.inspect(QString::fromStdString(asset));
    }
    ASSERT_TRUE(waitUntil([&] {
        for (const std::string& asset : assets) {
            if (!library.inspected(QString::fromStdString(asset))) return false;
        }
        return true;
    }));
    // One inspection each: its first try and, for an asset the engine did not hold yet, the try
    // after putting it; asking again sends nothing.
    std::vector<std::size_t> asked;
    for (const std::string& asset : assets) {
        asked.push_back(sentOf("inspect", asset));
        EXPECT_GE(asked.back(), 1u) << asset;
        EXPECT_LE(asked.back(), 2u) << asset;
    }
    for (int pass = 0; pass < 3; ++pass) {
        for (const std::string& asset : assets) library.inspect(QString::fromStdString(asset));
    }
    for (std::size_t i = 0; i < assets.size(); ++i) EXPECT_EQ(sentOf("inspect", assets[i]), asked[i]) << assets[i];
    // The details read the cached block: its controls as chips.
    const std::string& muff = named("Big Muff Pi").asset;
    const QVariantMap details = library.details(QString::fromStdString(muff));
    EXPECT_EQ(details["controls"].toStringList().size(),
              static_cast<qsizetype>(rig->inspected().at(muff).controls.size()));
}

}  // namespace
}  // namespace ondrel::app::testing
