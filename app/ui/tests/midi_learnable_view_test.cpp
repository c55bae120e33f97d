// The MIDI-learn wrapper drawn offscreen: a secondary click and a long press open its menu at the
// pointer, a choice reaches the rig controller, and without MIDI the control shows alone.
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/midi/midi_learnable.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::CapabilitiesOf;
using testing::FakeTransport;
using testing::ViewTest;

// Draws the QML wrapper in a real offscreen window and works it with synthetic mouse and key
// events. A test greets first, which builds the rig controller on the fake transport, and then
// shows the wrapper and hands it that rig. What the pointer does is then read back in two places:
// the menu and marks found in the scene, and the messages recorded by the transport.
class MidiLearnableViewTest : public ViewTest {
  protected:
    void greet(bool midi) {
        // The controller has to exist before the welcome line is delivered, since it is what takes
        // the message in.
        rig = std::make_unique<RigController>(transport, clock);
        transport.deliver(testing::welcomeLine(CapabilitiesOf{.midi = midi},
                                               testing::stateJson(1, {{.id = 1, .controls = {0.5}}})));
        transport.deliver(testing::doneLine(1));
        // From here on an empty list means that no pointer action has led to a request.
        transport.sent.clear();
    }
    QQuickItem* showWrapper() {
        // The wrapper covers 100 to 160 both ways, so the clicks at 130 and 120 hit the knob, and
        // its top-right corner is at (160, 100).
        QQuickItem* view = show(R"(
            Item {
                width: 300; height: 300
                property QtObject rig: null
                MidiLearnable {
                    objectName: "wrapper"
                    x: 100; y: 100
                    rig: parent.rig
                    target: ({type: "control", position: 0, control: 0})
                    Rectangle { objectName: "knob"; width: 60; height: 60; color: "red" }
                }
            })");
        if (view != nullptr) {
            // The scene is created with a null rig, so the wrapper must cope with having none
            // until this property reaches it through its binding.
            view->setProperty("rig", QVariant::fromValue<QObject*>(rig.get()));
            settle();
        }
        return view;
    }
    static QQuickItem* search(QQuickItem* item, const QString& name) {
        // An invisible item ends the search of its whole subtree, so a result is an item whose
        // ancestors from the start of the search are visible too.
        if (item == nullptr || !item->isVisible()) return nullptr;
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = search(child, name)) return found;
        return nullptr;
    }
    // Menus open in the window's overlay.
    QQuickItem* inWindow(const char* name) const { return search(window->contentItem(), QString::fromLatin1(name)); }
    // A popup is a QObject and not an item, hence findChild. Its drawn part is reached through
    // contentItem.
    QObject* menu() const { return root->findChild<QObject*>(QStringLiteral("midi-menu")); }

    // Members are destroyed in reverse order, so the controller goes before the transport and
    // clock it was built with.
    FakeTransport transport;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
};

TEST_F(MidiLearnableViewTest, aSecondaryClickOpensTheMenuAndLearnIsSent) {
    greet(true);
    ASSERT_NE(showWrapper(), nullptr);
    QQuickItem* knob = find("knob");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->parentItem(), find("wrapper"));
    // The wrapper sets no size of its own here and takes the 60 of its child.
    EXPECT_EQ(find("wrapper")->width(), 60);
    ASSERT_NE(menu(), nullptr);
    EXPECT_FALSE(menu()->property("opened").toBool());
    QTest::mouseClick(window.get(), Qt::RightButton, {}, QPoint(130, 130));
    // Opening takes some event-loop turns, so the test polls for it, for at most ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu()->property("opened").toBool(); }, 10000));
    ASSERT_TRUE(drawn());
    // At the pointer, in the window.
    auto* menuItem = qobject_cast<QQuickItem*>(menu()->property("contentItem").value<QObject*>());
    ASSERT_NE(menuItem, nullptr);
    EXPECT_NEAR(rectOf(menuItem).left(), 130, 16);
    QQuickItem* learn = inWindow("midi-learn");
    ASSERT_NE(learn, nullptr);
    EXPECT_EQ(learn->height(), 48);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(learn).center().toPoint());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !transport.sent.empty(); }, 10000)) << "nothing sent";
    EXPECT_FALSE(menu()->property("opened").toBool());
    ASSERT_TRUE(drawn());
    EXPECT_EQ(transport.last()["type"], "midi_learn");
    EXPECT_EQ(transport.last().value("set", "rig"), "rig");
    // The hollow mark sits 4 px outside the top-right corner.
    QQuickItem* mark = find("midi-learning");
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    // The knob ends at 160 and begins at 100, so 4 px outside gives a right edge of 164 and a top
    // of 96.
    EXPECT_EQ(rectOf(mark).right(), 164);
    EXPECT_EQ(rectOf(mark).top(), 96);
}

TEST_F(MidiLearnableViewTest, aLongPressOpensTheMenuAndDismissingChoosesNothing) {
    greet(true);
    ASSERT_NE(showWrapper(), nullptr);
    QTest::mousePress(window.get(), Qt::LeftButton, {}, QPoint(120, 120));
    // The button stays down and still during the wait, so the menu must open from the hold and not
    // from the release.
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu()->property("opened").toBool(); }, 10000));
    QTest::mouseRelease(window.get(), Qt::LeftButton, {}, QPoint(120, 120));
    settle();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(menu()->property("opened").toBool());
    EXPECT_TRUE(transport.sent.empty());
}

TEST_F(MidiLearnableViewTest, withoutMidiTheControlShowsAlone) {
    greet(false);
    ASSERT_NE(showWrapper(), nullptr);
    QTest::mouseClick(window.get(), Qt::RightButton, {}, QPoint(130, 130));
    // The expected result is that nothing happens, so there is no condition to wait for and the
    // scene just settles.
    settle();
    EXPECT_FALSE(menu()->property("opened").toBool());
    // The mark is looked up and dereferenced, so it has to exist in the scene even while hidden.
    EXPECT_FALSE(find("midi-mapped")->isVisible());
    EXPECT_TRUE(find("knob")->isVisible());
}

}  // namespace
}  // namespace ondrel::app
