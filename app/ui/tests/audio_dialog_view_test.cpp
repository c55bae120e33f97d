// Both audio dialogs drawn offscreen in the app's dialog: at most 480 wide; the start-up dialog
// stays up under Escape and a tap on the barrier and closes when the engine accepts the devices;
// the audio dialog closes with "DONE".
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/audio_dialog/audio_dialog.hpp"
#include "app/ui/audio_dialog/startup_audio_dialog.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QPointer>
#include <QQuickItem>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::FakeTransport;

// Depth first through the visual tree, which can differ from the ownership of the objects; the
// first item with the name wins. Null is accepted and finds nothing.
QQuickItem* findItem(QQuickItem* item, const QString& name) {
    if (item == nullptr) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findItem(child, name)) return found;
    }
    return nullptr;
}

// Opens the dialogs over an empty page with a rig on a fake engine. Nothing is answered by itself:
// a test calls welcome() and delivers done lines when it wants the dialog to go on.
class AudioDialogView : public testing::ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        rig = std::make_unique<RigController>(engine, clock);
        ASSERT_TRUE(show("Item { anchors.fill: parent }"));
    }
    void TearDown() override {
        // The base fixture is taken down first, so the rig outlives whatever that removes. The
        // engine and the clock are declared before the rig and so outlive it in turn.
        ViewTest::TearDown();
        rig.reset();
    }
    // Starts at the window's content item and not at the shown root, so that items placed outside
    // the root are found as well.
    QQuickItem* inWindow(const char* name) const { return findItem(window->contentItem(), QString::fromLatin1(name)); }
    // Greets with one device each way and without the "clips" capability, which is why the audio
    // dialog below hides its source switch.
    void welcome() {
        engine.deliver(testing::line(
            {{"type", "welcome"},
             {"protocol", 1},
             {"engine", "test engine"},
             {"capabilities", {{"formats", Json::array({"wav"})}, {"oversampling", Json::array({1})}, {"max_blocks", 8}}},
             {"state", testing::stateJson(1, {},
                                          {{"input_devices", Json::array({{{"id", "a"}, {"name", "Box"}}})},
                                           {"input_device", "a"},
                                           {"output_devices", Json::array({{{"id", "o"}, {"name", "Out"}}})},
                                           {"output_device", "o"},
                                           {"sample_rate", 48000},
                                           {"buffer_size", 128}})}}));
        settle();
    }

    FakeTransport engine;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
};

TEST_F(AudioDialogView, theStartupDialogCannotBeDismissedAndClosesOnDone) {
    // The task stands for the open dialog: it is ready only once the dialog has closed, which is
    // how the test tells the two apart.
    QCoro::Task<> shown = StartupAudioDialogModel::show(root.get(), rig.get());
    settle();
    // Closing may destroy the item. The QPointer turns null then, so the check at the end can
    // accept either a destroyed or a hidden dialog.
    QPointer<QQuickItem> dialog = inWindow("startup-audio-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(rectOf(dialog).width(), 480);
    EXPECT_GT(rectOf(dialog).height(), 100);
    QQuickItem* start = inWindow("startup-start");
    ASSERT_NE(start, nullptr);
    // Before the welcome no devices are known: there is nothing to accept, and the row shows a
    // plain text.
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(inWindow("plain-Device")->property("text").toString(), "Set by the engine");

    QTest::keyClick(window.get(), Qt::Key_Escape);
    // The point is in the corner of the window, outside the dialog, so the click lands on the
    // barrier.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, QPoint(3, 3));
    settle();
    EXPECT_FALSE(shown.isReady());
    EXPECT_NE(inWindow("startup-audio-dialog"), nullptr);

    welcome();
    // The open dialog follows the welcome; it is not shown again.
    EXPECT_TRUE(start->isEnabled());
    EXPECT_EQ(inWindow("plain-Device")->property("text").toString(), "Box");
    const QPointF centre = rectOf(start).center();
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    settle();
    // The click sends the devices but does not close the dialog. Until the answer comes, the
    // button says that it is starting.
    ASSERT_EQ(Json::parse(engine.sent.back())["type"], "set_audio");
    EXPECT_EQ(start->property("text").toString(), "Starting…");
    // The done line must carry the id of the set_audio command, as that is the answer the dialog
    // waits for.
    engine.deliver(testing::doneLine(Json::parse(engine.sent.back())["id"].get<std::int64_t>()));
    settle();
    settle();
    EXPECT_TRUE(shown.isReady());
    EXPECT_TRUE(dialog.isNull() || !dialog->isVisible());
    const QImage image = grab();
    EXPECT_FALSE(image.isNull());
}

TEST_F(AudioDialogView, theAudioDialogIsAtMost480WideAndClosesWithDone) {
    // At 800 wide the window has room for more than 480, so it is the dialog's own limit that is
    // checked.
    window->resize(800, 1100);
    settle();
    // Unlike the start-up dialog, this one is opened after the engine's welcome.
    welcome();
    QCoro::Task<> shown = AudioDialog::show(root.get(), rig.get());
    settle();
    QQuickItem* dialog = inWindow("audio-dialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(rectOf(dialog).width(), 480);
    EXPECT_FALSE(inWindow("source-switch")->isVisible());  // no "clips"
    QQuickItem* done = inWindow("audio-done");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->property("text").toString(), "DONE");
    // The press lands on the button, inside the dialog, not on the barrier.
    ASSERT_TRUE(rectOf(dialog).contains(rectOf(done).center()));
    // "DONE" needs no answer from the engine: the task ends with the click alone.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(done).center().toPoint());
    settle();
    settle();
    EXPECT_TRUE(shown.isReady());
}

}  // namespace
}  // namespace ondrel::app
