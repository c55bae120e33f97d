// The rig controller against the real engine host (--silent), through the process transport.
#include "app/rig/tests/wait_until.hpp"
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QFile>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

// Runs the event loop until done() holds or 20 s have passed (a real child process: no fake clock).
QCoro::Task<> noteDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}

TEST(RigControllerOnHost, greetsEditsAndMirrorsTheRealEngine) {
    const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
    if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
    ensureQtApp();
    std::unique_ptr<ProcessTransport> transport =
        QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
    QtClock clock;
    RigController rig(*transport, clock);

    ASSERT_TRUE(waitUntil([&] { return rig.capabilities().has_value(); }));
    EXPECT_EQ(rig.log().front().line,
              R"({"id":1,"type":"hello","protocol":1,"client":"ondrel_studio 1.0.0"})");
    ASSERT_TRUE(waitUntil([&] { return rig.meters().load > 0 || rig.log().back().isMeters(); }));
    bool watched = false;
    for (const LogEntry& entry : rig.log()) {
        if (entry.outgoing &&
            entry.line.starts_with(R"({"id":2,"type":"watch","meters":true,"tuner":false,"mute":true)"))
            watched = true;
    }
    EXPECT_TRUE(watched);

    // A built-in octaver: the engine is sent the asset when it does not hold it yet.
    const LibraryItem octaver(Form::pedal, Format::octaver, "Octaver", "octaver");
    auto added = std::make_shared<bool>(false);
    noteDone(rig.add(octaver), added);
    ASSERT_TRUE(waitUntil([&] { return *added; }));
    ASSERT_EQ(rig.state().rig.blocks.size(), 1u) << (rig.takeRefusal().value_or("no refusal"));
    // A fresh engine holds no asset: add, put, add again.
    std::vector<std::string> sent;
    for (const LogEntry& entry : rig.log()) {
        if (entry.outgoing) sent.push_back(Json::parse(entry.line)["type"].get<std::string>());
    }
    EXPECT_EQ(sent, (std::vector<std::string>{"hello", "watch", "add_block", "put_asset", "add_block"}));
    const Block block = rig.state().rig.blocks[0];
    EXPECT_EQ(block.asset, octaver.asset);
    EXPECT_EQ(rig.positionOf(block), 0);
    ASSERT_FALSE(block.controls.empty());

    // A control shows the value at once and keeps it once the engine confirms it.
    const double wanted = block.controls[0].value == 0.25 ? 0.75 : 0.25;
    rig.setControl(block, 0, wanted);
    EXPECT_DOUBLE_EQ(rig.controlValue(block, 0), wanted);
    ASSERT_TRUE(waitUntil([&] { return rig.state().rig.blocks[0].controls[0].value == wanted; }));
    EXPECT_DOUBLE_EQ(rig.controlValue(rig.state().rig.blocks[0], 0), wanted);

    // A plain request the engine refuses leaves its sentence for the rig screen.
    Block stranger = block;
    stranger.id = 9999;
    PendingReply bypass = rig.setBypass(stranger, true);
    ASSERT_TRUE(waitUntil([&] { return bypass.isReady(); }));
    ASSERT_TRUE(refusalOf(*bypass.reply()));
    EXPECT_EQ(refusalOf(*bypass.reply())->reason, Reason::unknownBlock);
    const auto refusal = rig.takeRefusal();
    ASSERT_TRUE(refusal);
    EXPECT_NE(refusal->find("9999"), std::string::npos) << *refusal;

    // Removing empties the rig again.
    auto removed = std::make_shared<bool>(false);
    noteDone(rig.remove(rig.state().rig.blocks[0]), removed);
    ASSERT_TRUE(waitUntil([&] { return *removed; }));
    EXPECT_TRUE(rig.state().rig.blocks.empty());
    EXPECT_LE(rig.log().size(), RigController::logLimit);
}

}  // namespace
}  // namespace ondrel::app::testing
