// A lit pedal on the real engine host (--silent): a drag on a knob sends one "set_control" per
// move, shows the pending value at once and then the value the engine confirms.
#include "app/engine/process_transport.hpp"
#include "app/rig/library_item.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/tests/lit_view_fixture.hpp"
#include "test_build.hpp"

#include <QCoroTask>
#include <QFile>

namespace ondrel::app::testing {
namespace {

QCoro::Task<> noteDone(QCoro::Task<> task, std::shared_ptr<bool> done) {
    co_await task;
    *done = true;
}

// The value of the last "set_control" sent.
double lastSent(const RigController& rig) {
    double value = -1;
    for (const LogEntry& entry : rig.log()) {
        if (entry.outgoing && entry.line.find(R"("type":"set_control")") != std::string::npos)
            value = Json::parse(entry.line)["value"].get<double>();
    }
    return value;
}

std::size_t setControlsIn(const RigController& rig) {
    std::size_t n = 0;
    for (const LogEntry& entry : rig.log()) {
        if (entry.outgoing && entry.line.find(R"("type":"set_control")") != std::string::npos) ++n;
    }
    return n;
}

class LitHostTest : public ViewTest {};

TEST_F(LitHostTest, ADragOnTheRealHostSendsEveryMoveAndSettlesOnTheEnginesValue) {
    const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
    if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
    std::unique_ptr<ProcessTransport> transport =
        QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
    QtClock clock;
    RigController rig(*transport, clock);
    ASSERT_TRUE(waitUntil([&] { return rig.capabilities().has_value(); }));
    auto added = std::make_shared<bool>(false);
    noteDone(rig.add(LibraryItem(Form::pedal, Format::octaver, "Octaver", "octaver")), added);
    ASSERT_TRUE(waitUntil([&] { return *added; }));
    ASSERT_EQ(rig.state().rig.blocks.size(), 1u);
    const Block block = rig.state().rig.blocks[0];
    ASSERT_FALSE(block.controls.empty());

    engine->rootContext()->setContextProperty(QStringLiteral("testRig"), &rig);
    ASSERT_NE(show(QStringLiteral("Item { width: 400; height: 420\n"
                                  "  LitPedal { objectName: \"pedal\"; x: 60; y: 60; width: 172; height: 256;"
                                  " controller: testRig; blockId: %1 } }")
                       .arg(block.id)
                       .toUtf8()),
              nullptr);
    auto* model = root->findChild<QQuickItem*>(QStringLiteral("pedal"));
    ASSERT_NE(model, nullptr);
    auto* pedal = model->property("model").value<LitPedalModel*>();
    ASSERT_NE(pedal, nullptr);
    const auto [centre, radius] = *pedal->layout().knobOf(0);
    const QPoint press = QPointF(QPointF(60, 60) + centre).toPoint();
    const double start = rig.controlValue(block, 0);

    QTest::mousePress(window.get(), Qt::LeftButton, {}, press);
    std::size_t before = setControlsIn(rig);
    int moved = 0;
    for (int step = 1; step <= 10; ++step) {
        QTest::mouseMove(window.get(), press + QPoint(0, 4 * step));  // down: the value falls
        const std::size_t now = setControlsIn(rig);
        if (now > before) {
            ++moved;
            EXPECT_EQ(now, before + 1) << "move " << step;
            // Pending at once: the model shows the value just sent, before any reply.
            EXPECT_DOUBLE_EQ(pedal->layout().controls[0].value, rig.controlValue(block, 0));
        }
        before = now;
    }
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, press + QPoint(0, 40));
    EXPECT_GE(moved, 6);
    const double sent = lastSent(rig);
    EXPECT_NEAR(sent, start - 40.0 / 160, 0.02);

    // Then the engine's: the mirrored block holds the last value sent, and the pedal shows it.
    ASSERT_TRUE(waitUntil([&] { return std::abs(rig.state().rig.blocks[0].controls[0].value - sent) < 1e-6; }));
    EXPECT_NEAR(pedal->layout().controls[0].value, sent, 1e-6);
}

}  // namespace
}  // namespace ondrel::app::testing
