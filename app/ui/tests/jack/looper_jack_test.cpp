// The looper view's model against the real engine host on a JACK server (dummy driver): the big
// button of track 0 starts a recording, and the track's ring moves with the engine's meters.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/looper_view/looper_view.hpp"
#include "test_build.hpp"

#include <QCoroTask>
#include <QFile>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::waitUntil;

TEST(LooperOnJack, ARecordingOnTrackZeroMovesTheRing) {
    const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
    if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
    testing::ensureQtApp();
    // Declared before the transport, whose callback refers to it, so it is destroyed after the
    // transport.
    QString errors;
    std::unique_ptr<ProcessTransport> transport = QCoro::waitFor(ProcessTransport::start(
        path, {QStringLiteral("--deferred-audio")}, [&](const QString& line) { errors += line; }));
    QtClock clock;
    auto rig = std::make_unique<RigController>(*transport, clock);
    ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); })) << errors.toStdString();
    PendingReply audio = rig->request(Command{SetAudio{"", "", 48000, 128}}, true);
    ASSERT_TRUE(waitUntil([&] { return audio.isReady(); })) << errors.toStdString();
    ASSERT_FALSE(refusalOf(*audio.reply())) << refusalOf(*audio.reply())->detail;

    QCoro::waitFor(rig->add(LibraryItem(Form::pedal, Format::looper, "Looper", "looper")));
    // The block must be in the rig's state by the time the add is finished; there is no further
    // wait for it.
    ASSERT_EQ(rig->state().rig.blocks.size(), 1u) << errors.toStdString();
    const Block block = rig->state().rig.blocks.front();
    ASSERT_EQ(block.format, Format::looper);

    LooperModel looper;
    looper.setController(rig.get());
    // The model finds its looper by the block's id, so it needs both the controller and the id
    // before its looks mean anything.
    looper.setBlockId(block.id);
    ASSERT_EQ(looper.looks().size(), 4u);
    EXPECT_EQ(looper.looks()[0].state, LoopState::empty);
    looper.record(0);
    // The state is waited for first, so the progress read next belongs to a running recording.
    ASSERT_TRUE(waitUntil([&] { return looper.looks()[0].state == LoopState::recording; })) << errors.toStdString();
    ASSERT_TRUE(waitUntil([&] { return looper.looks()[0].progress > 0.02; })) << errors.toStdString();
    const double first = looper.looks()[0].progress;
    // The ring is past 0.02 already; having to rise above the value just read shows that it goes
    // on moving with the meters.
    ASSERT_TRUE(waitUntil([&] { return looper.looks()[0].progress > first; }));
    EXPECT_TRUE(looper.looks()[0].status.startsWith(QStringLiteral("RECORDING · ")));
    // Recording on track 0 must leave its neighbour as it was.
    EXPECT_EQ(looper.looks()[1].state, LoopState::empty);
    rig.reset();
    transport.reset();
}

}  // namespace
}  // namespace ondrel::app
