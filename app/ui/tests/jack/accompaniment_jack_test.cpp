// The accompaniment page and the song plan editor against the real engine host playing through a
// JACK server on the dummy driver: the guitar's position moves, and the editor's watch never
// takes it for stalled.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/accompaniment/accompaniment_page.hpp"
#include "app/ui/accompaniment/arrangement_editor.hpp"
#include "test_build.hpp"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QFile>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::waitUntil;

// The guitar meter's tick, or -1 when the meters have no guitar part.
std::int64_t tickOf(const RigController& rig) { return rig.meters().guitar ? rig.meters().guitar->tick : -1; }

// Runs the event loop for the span; false as soon as `bad` holds.
bool holdsFor(int milliseconds, const std::function<bool()>& bad) {
    // The condition is read before each turn of the event loop, so a state that turns bad and back
    // again within a single turn goes unseen.
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        if (bad()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    // One last read catches a change made by the final batch of events, after which the loop
    // itself no longer tests the condition.
    return !bad();
}

// Gives each test its own engine host with audio already open. A skip or a fatal failure in SetUp
// keeps the test body from running, so the tests use the rig without checking it again.
class AccompanimentOnJack : public ::testing::Test {
protected:
    void SetUp() override {
        const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        testing::ensureQtApp();
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--deferred-audio")},
                                                           [this](const QString& line) { errors += line; }));
        // The controller is built on the object the transport pointer owns, which is why TearDown
        // drops the controller first.
        rig = std::make_unique<RigController>(*transport, clock);
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
        ASSERT_TRUE(rig->capabilities()->guitar);
        PendingReply audio = rig->request(Command{SetAudio{"", "", 48000, 128}}, true);
        ASSERT_TRUE(waitUntil([&] { return audio.isReady(); })) << errors.toStdString();
        // The detail is streamed only when the assertion fails, so the refusal is dereferenced
        // only when there is one.
        ASSERT_FALSE(refusalOf(*audio.reply())) << refusalOf(*audio.reply())->detail;
    }
    void TearDown() override {
        // After a skip both pointers are still null, and resetting them does nothing.
        rig.reset();
        transport.reset();
    }

    QtClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<RigController> rig;
    QString errors;
};

TEST_F(AccompanimentOnJack, thePagesChordLineMovesTheGuitarMeter) {
    AccompanimentPage page;
    page.setRig(rig.get());
    QCoro::Task<> playing = page.play();
    // A tick of -1 (no guitar part) and a tick of 0 both keep this waiting.
    ASSERT_TRUE(waitUntil([&] { return tickOf(*rig) > 0; })) << page.notice().toStdString();
    const std::int64_t first = tickOf(*rig);
    // A second, higher tick shows that the position keeps moving and did not just jump once.
    ASSERT_TRUE(waitUntil([&] { return tickOf(*rig) > first; }));
    EXPECT_FALSE(rig->meters().guitar->ended);
    EXPECT_EQ(page.notice(), "");
    QCoro::Task<> stopping = page.stop();
    ASSERT_TRUE(waitUntil([&] { return stopping.isReady(); }));
    EXPECT_EQ(page.notice(), "");
}

TEST_F(AccompanimentOnJack, theEditorsWatchNeverShowsItsNote) {
    ArrangementEditor editor;
    editor.setRig(rig.get());
    editor.start();
    QCoro::Task<> playing = editor.play();
    // Waiting for either outcome lets a refused start end the wait at once; the next line tells
    // the two apart.
    ASSERT_TRUE(waitUntil([&] { return editor.watching() || !editor.message().isEmpty(); }));
    ASSERT_EQ(editor.message(), "");
    ASSERT_TRUE(waitUntil([&] { return tickOf(*rig) > 0; }));
    const std::int64_t first = tickOf(*rig);
    // Well past three polls of 500 ms.
    EXPECT_TRUE(holdsFor(2500, [&] { return editor.stalled(); }));
    // The quiet watch means something only if the music moved during those 2500 ms.
    EXPECT_GT(tickOf(*rig), first);
    // A watch that had switched itself off would also never report a stall, so it must still be
    // on.
    EXPECT_TRUE(editor.watching());
    EXPECT_FALSE(editor.positionText().isEmpty());
    EXPECT_NE(editor.positionText(), "Stopped.");
    QCoro::Task<> stopping = editor.stop();
    ASSERT_TRUE(waitUntil([&] { return stopping.isReady(); }));
    EXPECT_EQ(editor.message(), "");
}

}  // namespace
}  // namespace ondrel::app
