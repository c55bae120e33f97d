// The shipped gear library against the real engine host (--silent): every item and version builds,
// every control a factory rig sets is on its block, and every factory preset's rig is taken.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/l10n/strings.hpp"
#include "app/rig/factory_presets.hpp"
#include "app/rig/library.hpp"
#include "app/rig/rig_controller.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

bool waitUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(60000);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

QCoro::Task<> noteDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}

class ShippedLibraryOnHost : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        ensureQtApp();
        library = readLibrary();
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
        rig = std::make_unique<RigController>(*transport, clock);
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
    }

    void run(QCoro::Task<> task) {
        auto done = std::make_shared<bool>(false);
        noteDone(std::move(task), done);
        ASSERT_TRUE(waitUntil([&] { return *done; }));
    }

    // The reply to one request, or a failure when it was refused.
    bool ask(Command command) {
        PendingReply reply = rig->request(std::move(command), true);
        if (!waitUntil([&] { return reply.isReady(); })) return false;
        if (const Refused* refused = refusalOf(*reply.reply())) {
            ADD_FAILURE() << refused->detail;
            return false;
        }
        return true;
    }

    PutAsset putOf(const LibraryItem& item) {
        return PutAsset{.asset = item.asset, .name = item.name, .form = item.form, .finish = item.finish,
                        .layout = item.layout, .format = item.format, .text = item.text};
    }

    std::vector<LibraryItem> library;
    QtClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<RigController> rig;
};

TEST_F(ShippedLibraryOnHost, everyItemAndVersionBuildsWithTheControlsTheFactoryRigsSet) {
    std::vector<const LibraryItem*> all;
    for (const LibraryItem& item : library) {
        all.push_back(&item);
        for (const LibraryItem& version : item.versions) all.push_back(&version);
    }
    for (const LibraryItem* item : all) {
        SCOPED_TRACE(item->name + " " + item->version);
        run(rig->add(*item));
        ASSERT_EQ(rig->state().rig.blocks.size(), 1u) << rig->takeRefusal().value_or("no refusal");
        const Block block = rig->state().rig.blocks[0];
        EXPECT_EQ(block.asset, item->asset);
        EXPECT_EQ(block.build.error, std::nullopt);
        for (const FactoryRig& factory : factoryRigs()) {
            for (const auto& [gear, controls] : factory.controls) {
                if (gear != item->name) continue;
                for (const Control& control : controls) {
                    const bool present = std::any_of(block.controls.begin(), block.controls.end(),
                                                     [&](const Control& c) { return c.name == control.name; });
                    EXPECT_TRUE(present) << factory.id.toStdString() << ": no control " << control.name;
                }
            }
        }
        run(rig->remove(block));
        ASSERT_TRUE(rig->state().rig.blocks.empty());
    }
}

TEST_F(ShippedLibraryOnHost, everyFactoryPresetIsOfferedAndItsRigIsTaken) {
    const std::vector<Preset> presets = factoryPresets(library, S(false));
    ASSERT_EQ(presets.size(), factoryRigs().size());
    for (const Preset& preset : presets) {
        const RigSetup setup = RigSetup::fromJson(preset.toJson()["setup"]);
        SCOPED_TRACE(preset.toJson()["id"].get<std::string>());
        for (const SetupBlock& block : setup.blocks) {
            const LibraryItem* item = itemOf(library, block.asset);
            ASSERT_NE(item, nullptr);
            ASSERT_TRUE(ask(putOf(*item)));
        }
        ASSERT_TRUE(ask(SetRig{setup}));
        ASSERT_TRUE(waitUntil([&] { return rig->state().rig.blocks.size() == setup.blocks.size(); }));
        for (std::size_t i = 0; i < setup.blocks.size(); ++i) {
            const Block& block = rig->state().rig.blocks[i];
            EXPECT_EQ(block.asset, setup.blocks[i].asset);
            EXPECT_EQ(block.bypassed, setup.blocks[i].bypassed);
            EXPECT_EQ(block.build.error, std::nullopt) << block.name;
            for (const Control& wanted : setup.blocks[i].controls) {
                const auto found = std::find_if(block.controls.begin(), block.controls.end(),
                                                [&](const Control& c) { return c.name == wanted.name; });
                ASSERT_NE(found, block.controls.end()) << block.name << ": " << wanted.name;
                EXPECT_DOUBLE_EQ(found->value, wanted.value) << block.name << ": " << wanted.name;
            }
        }
        EXPECT_DOUBLE_EQ(rig->state().rig.outputDb, setup.outputDb);
    }
}

}  // namespace
}  // namespace ondrel::app::testing
