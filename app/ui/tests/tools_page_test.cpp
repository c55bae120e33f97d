// The tools page's model on the simulated engine: the tuner watching by section and tab and the
// watching it gives back, the tuner mute, and the data export through a save function writing
// into a temporary folder over a store on disk.
#include "app/engine/clock.hpp"
#include "app/engine/mock_engine.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/protocol/json.hpp"
#include "app/rig/kept_data.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/ui/app_shell.hpp"
#include "app/ui/appearance.hpp"
#include "app/ui/presets_dialog/presets_dialog.hpp"
#include "app/ui/tests/io_bar_fixture.hpp"
#include "app/ui/tests/look_fixture.hpp"
#include "app/ui/tools_page/tools_page.hpp"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

class ToolsPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureQtApp();
        engine.setDelay(Millis{5});
        rig = std::make_unique<RigController>(engine, clock);
        advance();
        ASSERT_TRUE(rig->capabilities().has_value());
        model = std::make_unique<ToolsPageModel>();
        model->setRig(rig.get());
    }
    void TearDown() override {
        model.reset();
        rig.reset();
    }

    void advance() { clock.advance(Millis{20}); }

    // The watch requests sent since the log held `from` lines.
    std::vector<Json> watchesSince(std::size_t from) const {
        std::vector<Json> out;
        for (std::size_t i = from; i < rig->log().size(); ++i) {
            const LogEntry& entry = rig->log()[i];
            if (!entry.outgoing) continue;
            Json json = Json::parse(entry.line);
            if (json["type"] == "watch") out.push_back(std::move(json));
        }
        return out;
    }
    std::size_t mark() const { return rig->log().size(); }

    VirtualClock clock;
    MockEngine engine{clock};
    std::unique_ptr<RigController> rig;
    std::unique_ptr<ToolsPageModel> model;
};

TEST_F(ToolsPageTest, TheTunerIsWatchedOnlyWhileTheSectionShowsTheTunerTab) {
    // Not shown: the Tuner tab alone watches nothing.
    model->setTab(ToolsPageModel::tunerTab);
    EXPECT_FALSE(rig->tunerWatched());
    std::size_t from = mark();
    model->setActive(true);
    ASSERT_TRUE(rig->tunerWatched());
    ASSERT_EQ(watchesSince(from).size(), 1u);
    EXPECT_EQ(watchesSince(from)[0]["tuner"], true);
    advance();

    // Another tab gives the earlier state back.
    from = mark();
    model->setTab(0);
    EXPECT_FALSE(rig->tunerWatched());
    ASSERT_EQ(watchesSince(from).size(), 1u);
    EXPECT_EQ(watchesSince(from)[0]["tuner"], false);
    model->setTab(ToolsPageModel::tunerTab);
    EXPECT_TRUE(rig->tunerWatched());

    // Another section, then back with the Tuner tab still selected.
    model->setActive(false);
    EXPECT_FALSE(rig->tunerWatched());
    EXPECT_FALSE(model->watching());
    model->setActive(true);
    EXPECT_TRUE(rig->tunerWatched());
    EXPECT_TRUE(model->watching());

    // Removing the page gives the earlier state back.
    from = mark();
    model.reset();
    EXPECT_FALSE(rig->tunerWatched());
    EXPECT_EQ(watchesSince(from).size(), 1u);
}

TEST_F(ToolsPageTest, AWatchingFoundOnIsLeftOn) {
    rig->watchTuner(true);  // the rig page's tuner
    advance();
    model->setActive(true);
    std::size_t from = mark();
    model->setTab(ToolsPageModel::tunerTab);
    EXPECT_TRUE(model->watching());
    model->setTab(3);
    EXPECT_TRUE(rig->tunerWatched());
    EXPECT_FALSE(model->watching());
    model->setTab(ToolsPageModel::tunerTab);
    model.reset();
    EXPECT_TRUE(rig->tunerWatched());
    // The tuner was on throughout: nothing needed saying.
    EXPECT_TRUE(watchesSince(from).empty());
}

TEST_F(ToolsPageTest, TheMuteSwitchSendsTheWatchAtOnce) {
    model->setActive(true);
    model->setTab(ToolsPageModel::tunerTab);
    advance();
    const bool muted = model->tunerMute();
    QSignalSpy rigChanged(model.get(), &ToolsPageModel::rigChanged);
    const std::size_t from = mark();
    model->setTunerMute(!muted);
    ASSERT_EQ(watchesSince(from).size(), 1u);
    EXPECT_EQ(watchesSince(from)[0].value("mute", false), !muted);
    EXPECT_EQ(watchesSince(from)[0]["tuner"], true);
    EXPECT_EQ(model->tunerMute(), !muted);
    EXPECT_GE(rigChanged.count(), 1);
}

TEST_F(ToolsPageTest, TheAppearanceMenuReadsAndSetsTheModeAbove) {
    testing::DarkAgain dark;
    testing::MemoryRecords records;
    Appearance appearance(records, Appearance::Mode::system);
    AppearanceScopeBase scope;
    scope.setAppearance(&appearance);
    QQuickItem place;
    place.setParentItem(&scope);
    model->setContext(&place);
    EXPECT_EQ(model->appearanceMode(), 0);
    QSignalSpy changed(model.get(), &ToolsPageModel::appearanceChanged);
    model->setAppearanceMode(2);
    EXPECT_EQ(appearance.mode(), Appearance::Mode::dark);
    EXPECT_EQ(model->appearanceMode(), 2);
    EXPECT_GE(changed.count(), 1);
    // Another owner's change reaches the menu too; the current mode again changes nothing.
    appearance.setMode(Appearance::Mode::light);
    EXPECT_EQ(model->appearanceMode(), 1);
    const int before = changed.count();
    model->setAppearanceMode(1);
    EXPECT_EQ(changed.count(), before);
    model->setContext(nullptr);
}

class ToolsExportTest : public ToolsPageTest {
  protected:
    void SetUp() override {
        ToolsPageTest::SetUp();
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(folder.isValid());
        store = std::make_unique<FilePresetStore>(home.path());
        QCoro::waitFor(store->writeData("appearance", std::make_shared<const Json>(Json{{"mode", "dark"}})));
        auto nothing = []() -> QCoro::Task<> { co_return; };
        kept = std::make_unique<KeptData>(*store, nothing, nothing);
        model->setKept(kept.get());
        QObject::connect(model.get(), &ToolsPageModel::told, [this](const QString& text) { told.push_back(text); });
    }
    void TearDown() override {
        ToolsPageTest::TearDown();
        kept.reset();
        store.reset();
    }

    // Writes the text into the temporary folder under the suggested name, or gives up.
    ToolsPageModel::FileSaver saver(bool write) {
        return [this, write](QString name, QString text) -> QCoro::Task<bool> {
            names.push_back(name);
            if (!write) co_return false;
            QFile file(QDir(folder.path()).filePath(name));
            if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write");
            file.write(text.toUtf8());
            co_return true;
        };
    }

    QTemporaryDir home;
    QTemporaryDir folder;
    std::unique_ptr<FilePresetStore> store;
    std::unique_ptr<KeptData> kept;
    std::vector<QString> names;
    std::vector<QString> told;
};

// The data written through the app's own file saver (the preset file writer) where the system
// refuses: the page tells why, in the user's language. /dev/full stands for a full disk, a folder
// under /sys for one that cannot be written.
TEST_F(ToolsExportTest, AnExportTheSystemRefusesIsToldWithItsReason) {
    auto chooser = std::make_shared<testing::ScriptedChooser>();
    setFileChooser(chooser);
    model->setSaver([](QString name, QString text) { return savePresetFile(std::move(name), text.toStdString()); });
    chooser->answers = {QStringLiteral("/dev/full"), QStringLiteral("/sys/ondrel-studio-data.json")};
    QCoro::waitFor(model->exported());
    QCoro::waitFor(model->exported());
    setFileChooser(nullptr);
    EXPECT_EQ(told, (std::vector<QString>{QStringLiteral("Your data was not exported: No space left on the disk."),
                                          QStringLiteral("Your data was not exported: The folder cannot be written.")}));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/sys/ondrel-studio-data.json")));
}

TEST_F(ToolsExportTest, TheExportSuggestsItsNameAndACancelShowsNothing) {
    EXPECT_TRUE(model->hasKept());
    model->setSaver(saver(true));
    QCoro::waitFor(model->exported());
    ASSERT_EQ(names, std::vector<QString>{QStringLiteral("ondrel-studio-data.json")});
    QFile file(QDir(folder.path()).filePath(names[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const Json exported = Json::parse(file.readAll().toStdString());
    EXPECT_EQ(exported["format"], "ondrel-studio-data");
    EXPECT_EQ(exported["data"]["appearance"]["mode"], "dark");
    EXPECT_EQ(told, std::vector<QString>{QStringLiteral("Your data was exported.")});

    told.clear();
    model->setSaver(saver(false));
    QCoro::waitFor(model->exported());
    EXPECT_EQ(names.size(), 2u);
    EXPECT_TRUE(told.empty());
}

TEST_F(ToolsExportTest, AFailingSaveIsCaughtAndThePageGoesOn) {
    model->setSaver([](QString, QString) -> QCoro::Task<bool> {
        throw std::runtime_error("the disk is full");
        co_return true;
    });
    QCoro::waitFor(model->exported());
    // Told with the failure's own words, not passed over in silence.
    EXPECT_EQ(told, std::vector<QString>{QStringLiteral("Your data was not exported: the disk is full.")});
    told.clear();
    // The next export works.
    model->setSaver(saver(true));
    QCoro::waitFor(model->exported());
    EXPECT_EQ(told, std::vector<QString>{QStringLiteral("Your data was exported.")});
}

TEST_F(ToolsExportTest, WithoutKeptDataThereIsNoExport) {
    model->setKept(nullptr);
    model->setSaver(saver(true));
    EXPECT_FALSE(model->hasKept());
    QCoro::waitFor(model->exported());
    EXPECT_TRUE(names.empty());
    EXPECT_TRUE(told.empty());
}

TEST_F(ToolsExportTest, TheShellGivesItsKeptDataAndFileSaver) {
    MemoryPresetStore appStore;
    AppShellBase shell;
    ToolsPageModel page;
    page.setShell(&shell);
    EXPECT_FALSE(page.hasKept());  // a shell without a store has no kept data
    ShellServices services;
    services.rig = rig.get();
    services.store = &appStore;
    shell.start(services);
    ASSERT_NE(shell.keptData(), nullptr);
    EXPECT_TRUE(page.hasKept());
    EXPECT_EQ(page.kept(), shell.keptData());
    EXPECT_TRUE(page.saver());  // the file dialog until the start-up sets another
    shell.setFileSaver(saver(true));
    QObject::connect(&page, &ToolsPageModel::told, [this](const QString& text) { told.push_back(text); });
    QCoro::waitFor(page.exported());
    EXPECT_EQ(names, std::vector<QString>{QStringLiteral("ondrel-studio-data.json")});
    EXPECT_EQ(told, std::vector<QString>{QStringLiteral("Your data was exported.")});
}

}  // namespace
}  // namespace ondrel::app
