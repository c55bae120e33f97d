// The MIDI dialog and the metronome dialog opened through their show, drawn offscreen: their
// sizes, rows and keys, and closing.
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/metronome_dialog/metronome_dialog.hpp"
#include "app/ui/midi/midi_dialog.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "test_build.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace ondrel::app {
namespace {

using testing::CapabilitiesOf;
using testing::controlTarget;
using testing::FakeTransport;
using testing::line;
using testing::mappingJson;
using testing::stateLine;
using testing::ViewTest;

// Opens the dialogs in an offscreen window and works them as a user would, with a fake transport
// behind the controller. Items are found by object name, depth first through the item tree, and a
// null start gives null, so a failed lookup can be passed on. A test greets the controller, shows
// a dialog, lets it settle, then reads geometry or invokes a signal by name. New engine states go
// in through the transport, and the dialog has to settle again before its layout is read.
QQuickItem* search(QQuickItem* item, const QString& name) {
    if (item == nullptr) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = search(child, name)) return found;
    return nullptr;
}

class RigDialogViewTest : public ViewTest {
  protected:
    // That many knob mappings, every third in the controller set, the second reversed.
    static Json mappingsOf(std::size_t count) {
        // With 2 mappings, index 0 goes to the controller set and 1 to the rig set. With 12,
        // indexes 0, 3, 6 and 9 make four controller rows and the other eight are rig rows. The
        // source numbers run from 1 to the count, so none repeats.
        Json list = Json::array();
        for (std::size_t i = 0; i < count; ++i) {
            Json mapping = mappingJson(controlTarget(0, static_cast<std::int64_t>(i % 2)), i % 3 == 0 ? "controller" : "rig",
                                       static_cast<std::int64_t>(i + 1));
            // Index 1 is the first mapping of the rig set, so the reversed knob is the row
            // midi-row-rig-0. Lists shorter than two have no reversed mapping.
            if (i == 1) {
                mapping["min"] = 0.8;
                mapping["max"] = 0.2;
            }
            list.push_back(mapping);
        }
        return list;
    }
    // The rig of one block with two controls, seen by the controller Pad, with those mappings.
    static Json stateWith(std::int64_t revision, Json mappings) {
        return testing::stateJson(
            revision, {{.id = 1, .controls = {0.5, 0.2}}}, Json::object(),
            Json{{"devices", Json::array({{{"name", "Pad"}, {"input", true}, {"output", false}}})},
                 {"disabled", Json::array()},
                 {"mappings", std::move(mappings)}});
    }
    void greet(std::size_t mappings) {
        // Replaces the controller of an earlier pass, whose dialog must be closed and settled by
        // then, since it was shown with a pointer to it.
        rig = std::make_unique<RigController>(transport, clock);
        transport.deliver(
            testing::welcomeLine(CapabilitiesOf{.midi = true}, stateWith(1, mappingsOf(mappings))));
        transport.deliver(testing::doneLine(1));
        // Drops what the greeting itself caused to be sent, so that checks on the transport see
        // the dialog's requests.
        transport.sent.clear();
    }
    // The engine greeted with that many mappings and the dialog shown by the opener.
    QObject* openWith(MidiDialog& opener, std::size_t mappings) {
        greet(mappings);
        QObject* dialog = opener.show(root.get(), rig.get());
        settle();
        return dialog;
    }
    // Starts at the window's content item and not at root, so that it also reaches items the
    // dialog places outside root.
    QQuickItem* inWindow(const char* name) const { return search(window->contentItem(), QString::fromLatin1(name)); }

    FakeTransport transport;
    VirtualClock clock;
    // Built on transport and clock and declared after them, so it is destroyed before them.
    std::unique_ptr<RigController> rig;
};

TEST_F(RigDialogViewTest, theMidiDialogIsAtMost560By640AndShowsTheEnginesMappings) {
    window->resize(900, 1000);
    // An empty item is enough here: it is just what the dialog is opened from.
    ASSERT_NE(show("Item { width: 900; height: 1000 }"), nullptr);
    for (std::size_t count : {2u, 12u}) {
        MidiDialog opener;
        QObject* dialog = openWith(opener, count);
        ASSERT_NE(dialog, nullptr);
        QQuickItem* view = inWindow("midi-dialog-view");
        ASSERT_NE(view, nullptr);
        // The width has an upper bound, while the height is checked exactly, for both counts.
        EXPECT_LE(view->width(), 560);
        // As high with two mappings as with twelve: a mapping added moves nothing under the pointer.
        EXPECT_EQ(view->height(), 640);
        ASSERT_NE(inWindow("midi-device-Pad"), nullptr);
        ASSERT_NE(inWindow("midi-row-rig-0"), nullptr);
        ASSERT_NE(inWindow("midi-row-controller-0"), nullptr);
        EXPECT_FALSE(inWindow("midi-no-device")->isVisible());
        if (count == 2) {
            // The reversed knob: its tick checked and its range.
            QQuickItem* reversedRow = inWindow("midi-row-rig-0");
            // Looked up from the row and not from the window, because other rows can hold items of
            // the same name and the first match would win.
            QQuickItem* tick = search(reversedRow, QStringLiteral("midi-reversed"));
            ASSERT_NE(tick, nullptr);
            EXPECT_TRUE(tick->property("checked").toBool());
            EXPECT_EQ(search(reversedRow, QStringLiteral("midi-range-text"))->property("text").toString(), "20–80 %");
            grab().save(QStringLiteral(ONDREL_BIN_DIR "/midi_dialog.png"));
            // The close button closes it.
            QSignalSpy finished(dialog, SIGNAL(finished(QVariant)));
            QQuickItem* close = inWindow("midi-close");
            ASSERT_NE(close, nullptr);
            QMetaObject::invokeMethod(close, "clicked");
            // The signal may come during the click or later, after the dialog has closed. Waiting
            // alone would time out in the first case, as wait() looks for a new emission, so the
            // count is asked first.
            ASSERT_TRUE(finished.count() == 1 || finished.wait(1000));
            settle();
            EXPECT_EQ(inWindow("midi-dialog-view"), nullptr);
        } else {
            QMetaObject::invokeMethod(dialog, "close");
            settle();
        }
    }
}

// A chip pressed under the pointer, its learning shown, its mapping learned: "Learn also", its
// chips and Close stay where they were, whether the list fits the dialog (nothing learned yet) or
// is longer and shown to its end (12 mappings).
TEST_F(RigDialogViewTest, theLearnAlsoChipsStayUnderThePointerWhileALearningAndItsMappingCome) {
    window->resize(900, 1000);
    ASSERT_NE(show("Item { width: 900; height: 1000 }"), nullptr);
    for (std::size_t count : {0u, 12u}) {
        MidiDialog opener;
        QObject* dialog = openWith(opener, count);
        ASSERT_NE(dialog, nullptr);
        QQuickItem* list = inWindow("midi-dialog");
        ASSERT_NE(list, nullptr);
        if (count > 0) {
            // Guards the case itself: if twelve mappings fitted, there would be nothing to scroll
            // and the long list would go untested.
            ASSERT_GT(list->property("contentHeight").toDouble(), list->height()) << "the list fits";
            // Content height less visible height is the furthest scroll position, where the end of
            // the list shows.
            list->setProperty("contentY", list->property("contentHeight").toDouble() - list->height());
            settle();
        }
        const auto place = [&](const char* name) {
            QQuickItem* item = inWindow(name);
            // A missing item gives an empty rectangle instead of a crash; the check on the chip
            // below catches that before positions are compared.
            return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
        };
        const QRectF chip = place("midi-chip-1");
        const QRectF close = place("midi-close");
        ASSERT_FALSE(chip.isEmpty());
        // The chip has to be inside the window, or the pointer could not rest on it.
        ASSERT_TRUE(QRectF(0, 0, window->width(), window->height()).contains(chip));
        // The click below is invoked by name and moves no pointer, so the pointer is put on the
        // chip first; the layout then changes with the chip under it, as in real use.
        QTest::mouseMove(window.get(), chip.center().toPoint());
        settle();
        // Learning: its row comes above the chips.
        QMetaObject::invokeMethod(inWindow("midi-chip-1"), "clicked");
        settle();
        ASSERT_TRUE(inWindow("midi-learning-row")->isVisible());
        // The learning row has just appeared above the chips, so an uncompensated layout would
        // push the chip down.
        EXPECT_EQ(place("midi-chip-1"), chip) << count << " mappings: the chip moved with the learning";
        // Learned: the mapping in the controller set, the learning row gone.
        Json mappings = mappingsOf(count);
        // The target is the one chip 1 learns, and 40 lies outside the numbers mappingsOf gives
        // out. Appended last, it becomes the last row of the controller set.
        const Json learned = mappingJson({{"type", "snapshot_step"}, {"delta", 1}}, "controller", 40);
        mappings.push_back(learned);
        // The learned message is followed by a state of the next revision that holds the mapping,
        // so the learning row goes and the new row comes before the layout is read again.
        transport.deliver(line({{"type", "midi_learned"}, {"mapping", learned}}));
        transport.deliver(stateLine(stateWith(2, mappings)));
        settle();
        EXPECT_FALSE(inWindow("midi-learning-row")->isVisible());
        // With no mappings before, the learned one is controller row 0. With twelve there are
        // already rows 0 to 3, so it is row 4.
        EXPECT_NE(inWindow(count == 0 ? "midi-row-controller-0" : "midi-row-controller-4"), nullptr);
        EXPECT_EQ(place("midi-chip-1"), chip) << count << " mappings: the chip moved with the mapping";
        EXPECT_EQ(place("midi-close"), close) << count << " mappings: Close moved with the mapping";
        grab().save(QStringLiteral(ONDREL_BIN_DIR "/midi_dialog_learned_%1.png").arg(count));
        QMetaObject::invokeMethod(dialog, "close");
        settle();
    }
}

TEST_F(RigDialogViewTest, theMetronomeDialogHoldsThePanelAtMost480Wide) {
    window->resize(900, 1000);
    ASSERT_NE(show("Item { width: 900; height: 1000 }"), nullptr);
    // openWith takes a MidiDialog, so this test greets by itself and opens the metronome through
    // its own static show.
    greet(0);
    bool closed = false;
    // A coroutine that sets done once the dialog's task has finished, which lets the test see
    // whether show is still waiting. The lambda captures nothing, and the flag and the controller
    // it refers to outlive the task.
    auto closing = [](QQuickItem* context, RigController& controller, bool& done) -> QCoro::Task<> {
        QCoro::Task<> showing = MetronomeDialog::show(context, controller);
        co_await showing;
        done = true;
    };
    // A QCoro task starts running when it is called, so the dialog is already being shown here.
    // The task is kept in a local while the dialog is open.
    QCoro::Task<> running = closing(root.get(), *rig, closed);
    settle();
    QQuickItem* view = inWindow("metronome-dialog");
    ASSERT_NE(view, nullptr);
    EXPECT_LE(view->width(), 480);
    ASSERT_NE(inWindow("metronome-on"), nullptr);
    QQuickItem* on = inWindow("metronome-on");
    QMetaObject::invokeMethod(on, "clicked");
    ASSERT_FALSE(transport.sent.empty());
    EXPECT_EQ(transport.last()["type"], "set_metronome");
    EXPECT_EQ(transport.last()["metronome"]["on"], true);
    // Using a control inside the panel must not end the dialog's task.
    EXPECT_FALSE(closed);
    // The dialog is taken as a QObject and found through the object tree, since search walks items
    // alone.
    QObject* dialog = window->contentItem()->findChild<QObject*>(QStringLiteral("app-dialog"));
    ASSERT_NE(dialog, nullptr);
    QMetaObject::invokeMethod(dialog, "close");
    settle();
    // Closing resumes the waiting coroutine, and settling gives it the chance to reach its end.
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace ondrel::app
