// The song plan editor against the real engine host in a silent session, where the guitar is
// accepted but never moves: the watch's note comes after three still polls.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/accompaniment/arrangement_editor.hpp"
#include "test_build.hpp"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::waitUntil;

TEST(ArrangementEditorOnHost, theSilentHostsGuitarDoesNotMove) {
    const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
    if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
    testing::ensureQtApp();
    std::unique_ptr<ProcessTransport> transport =
        QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
    QtClock clock;
    RigController rig(*transport, clock);
    ASSERT_TRUE(waitUntil([&] { return rig.capabilities().has_value(); }));
    ASSERT_TRUE(rig.capabilities()->guitar);
    ASSERT_TRUE(rig.capabilities()->guitarTransport);

    ArrangementEditor editor;
    editor.setRig(&rig);
    editor.start();
    ASSERT_TRUE(editor.playable());
    EXPECT_FALSE(editor.noTransport());
    QCoro::Task<> playing = editor.play();
    ASSERT_TRUE(waitUntil([&] { return editor.watching() || !editor.message().isEmpty(); }));
    ASSERT_EQ(editor.message(), "");
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(waitUntil([&] { return editor.stalled(); }));
    EXPECT_GE(since.elapsed(), 1400);  // three polls of 500 ms
    EXPECT_TRUE(editor.watching());

    // The loop and Stop are answered; Stop removes the note.
    editor.select(1);
    QCoro::Task<> looping = editor.loop(true);
    QCoro::Task<> stopping = editor.stop();
    EXPECT_FALSE(editor.stalled());
    EXPECT_FALSE(editor.watching());
    ASSERT_TRUE(waitUntil([&] { return stopping.isReady(); }));
    EXPECT_EQ(editor.message(), "");
    EXPECT_FALSE(rig.takeRefusal());
}

}  // namespace
}  // namespace ondrel::app
