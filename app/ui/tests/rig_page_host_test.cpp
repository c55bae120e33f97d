// The rig page's add flow and the library page's inspections on the real engine host (--silent):
// an amplifier that names a cabinet brings it to its own place and stands alone in the room, a
// pedal added then shows the board, and the library asks the engine about each asset once
// however often its tiles ask.
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/library_item.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/library_page/library_page.hpp"
#include "app/ui/rig_page/rig_page.hpp"

#include <QFile>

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
        auto done = finish(page->add());
        ASSERT_TRUE(waitUntil([&] { return *done; }));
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
