// The rig page in the whole app, driven as a person does it: ondrel_studio with the real engine
// host on the JACK server, XTest clicks, right clicks, wheel turns and keys at the places where
// the window shows the views. The studio scene (B) draws the far amplifier whole and, with the
// amplifier focused, the far pedal board; every tile chosen shows its block at once; the keys keep
// working whatever was clicked; the level pop-up stays inside the window; the top bar's buttons
// stay where they are while its texts change and snapshots are added, MIDI and record in reach; the protocol log stands 360 wide beside a room laid
// out for the rest, and closes by its own button or Escape; the snapshot menu opens by a right
// click next to its chip. Screenshots of the board, the focused amplifier, the open log and the
// rack go to $ONDREL_SHOTS (else the build folder's shots/).
#include <gtest/gtest.h>

#include <map>

#include "app/ui/tests/studio/studio_rig.hpp"

#include <X11/keysym.h>

namespace {

using namespace ondrel::studio_testing;

class StudioRigPage : public StudioRig {
  protected:
    void rightClickAt(QPoint inWindow) { click(display, QPoint(window->x + inWindow.x(), window->y + inWindow.y()), 3); }
    // Whether the window comes to show (or no longer shows) the view: a limit against a hang only,
    // as long as a loaded machine may take to draw.
    bool shows(const QString& name) {
        return waitFor([&] { return placeOf(name).has_value(); }, 30000);
    }
    bool hides(const QString& name) {
        return waitFor([&] { return !placeOf(name).has_value(); }, 30000);
    }
    // The places of the top bar's buttons that stand on screen.
    std::map<QString, QRect> topBar() {
        std::map<QString, QRect> out;
        for (const char* name : {"presets", "add-snapshot", "tuner", "metronome", "cabinets", "record", "audio",
                                 "midi", "protocol-log-toggle"})
            if (const std::optional<QRect> place = placeOf(QString::fromLatin1(name))) out[QString::fromLatin1(name)] = *place;
        return out;
    }
    // The top bar once it stands still: the same in three looks 400 ms apart (a loaded machine may
    // draw a change late).
    std::map<QString, QRect> steadyTopBar() {
        std::map<QString, QRect> last = topBar();
        int same = 0;
        waitFor([&] {
            QThread::msleep(400);
            std::map<QString, QRect> now = topBar();
            same = now == last ? same + 1 : 0;
            last = std::move(now);
            return same >= 2;
        }, 20000);
        return last;
    }
    bool inside(const QRect& r) const { return r.left() >= 0 && r.top() >= 0 && r.right() < window->width && r.bottom() < window->height; }
};

TEST_F(StudioRigPage, theStudioSceneDrawsFarGearAndEveryFocusAndTheKeysWorkWhateverWasClicked) {
    ASSERT_NO_FATAL_FAILURE(start(false, "rig_start.png"));
    const qint64 amp = idOf(QStringLiteral("ODS 1997"));
    const qint64 cabinet = idOf(QStringLiteral("Mesa 2x12 V30"));
    const qint64 fuzz = idOf(QStringLiteral("Big Muff Pi"));
    ASSERT_TRUE(shows(QStringLiteral("plain-room")));

    // B: the studio scene, with the rig's amplifier far away at the right.
    press(XK_b);
    ASSERT_TRUE(shows(QStringLiteral("studio-room"))) << "the B key did not reach the page";
    ASSERT_TRUE(shows(QStringLiteral("far-amp-picture")));
    const std::optional<QRect> far = steadyPlaceOf(QStringLiteral("far-amp"));
    ASSERT_TRUE(far);
    EXPECT_GT(far->width(), 40);
    keep(QStringLiteral("rig_board.png"));

    // A click on it: the amplifier alone, the pedal board far away behind it.
    clickAt(far->center());
    ASSERT_TRUE(shows(QStringLiteral("gear-%1").arg(amp))) << "the far amplifier did not focus it";
    ASSERT_TRUE(shows(QStringLiteral("far-board-picture")));
    keepSteady(QStringLiteral("rig_focused_amp.png"));

    // The cabinet's tile, the amplifier's again: each shows at once, no pedal chosen between.
    for (const qint64 id : {cabinet, amp, cabinet}) {
        ASSERT_TRUE(clickOn(QStringLiteral("chain-tile-%1").arg(id)));
        EXPECT_TRUE(shows(QStringLiteral("gear-%1").arg(id))) << "block " << id << " not shown";
        EXPECT_TRUE(hides(QStringLiteral("gear-%1").arg(id == amp ? cabinet : amp)));
    }
    // A pedal's tile: the board again, and the far amplifier.
    ASSERT_TRUE(clickOn(QStringLiteral("chain-tile-%1").arg(fuzz)));
    EXPECT_TRUE(shows(QStringLiteral("board")));

    // The output level's pop-up opens inside the window, above its tile at the bottom.
    ASSERT_TRUE(clickOn(QStringLiteral("output-tile")));
    ASSERT_TRUE(shows(QStringLiteral("level-popup-face")));
    const std::optional<QRect> popup = steadyPlaceOf(QStringLiteral("level-popup-face"));
    ASSERT_TRUE(popup);
    EXPECT_TRUE(inside(*popup)) << popup->x() << ", " << popup->y() << " " << popup->width() << " × " << popup->height();
    // A click beside it, on the wall, closes it.
    clickAt(QPoint(window->width / 2, 200));
    ASSERT_TRUE(hides(QStringLiteral("level-popup-face")));

    // After all these clicks the keys still reach the page, again and again.
    for (const char* look : {"plain-room", "studio-room", "plain-room"}) {
        press(XK_b);
        EXPECT_TRUE(shows(QString::fromLatin1(look))) << "B did not bring the " << look;
    }

    // On a portrait screen the maximised window shows the rack.
    ASSERT_NO_FATAL_FAILURE(maximise(800, 1150));
    ASSERT_TRUE(shows(QStringLiteral("rack")));
    keepSteady(QStringLiteral("rig_rack.png"));
    expectNoScreenFault();
}

TEST_F(StudioRigPage, theTopBarHoldsStillTheLogClosesAndTheSnapshotMenuOpensByItsChip) {
    ASSERT_NO_FATAL_FAILURE(start(false, "rig_start.png"));
    const std::map<QString, QRect> initial = steadyTopBar();

    // Keep the rig as a preset, then its settings as a snapshot.
    ASSERT_TRUE(clickOn(QStringLiteral("presets")));
    ASSERT_TRUE(clickOn(QStringLiteral("keep")));
    ASSERT_TRUE(shows(QStringLiteral("name-confirm")));
    ASSERT_TRUE(clickOn(QStringLiteral("name")));
    for (const KeySym key : {XK_m, XK_i, XK_n, XK_e}) press(key);
    ASSERT_TRUE(clickOn(QStringLiteral("name-confirm")));
    ASSERT_TRUE(hides(QStringLiteral("name-confirm")));
    if (placeOf(QStringLiteral("presets-close"))) {
        ASSERT_TRUE(clickOn(QStringLiteral("presets-close")));
    }
    ASSERT_TRUE(hides(QStringLiteral("presets-dialog")));
    ASSERT_TRUE(shows(QStringLiteral("add-snapshot")));
    if (!placeOf(QStringLiteral("snapshot-0"))) {
        ASSERT_TRUE(clickOn(QStringLiteral("add-snapshot")));
        ASSERT_TRUE(clickOn(QStringLiteral("name-confirm")));
        ASSERT_TRUE(shows(QStringLiteral("snapshot-0")));
    }
    const std::map<QString, QRect> before = steadyTopBar();
    ASSERT_TRUE(before.count(QStringLiteral("add-snapshot")) && before.count(QStringLiteral("record")));
    // A preset of another name, kept with its snapshot: what stood in the bar stands where it stood.
    for (const auto& [name, place] : initial)
        if (before.count(name)) EXPECT_EQ(before.at(name), place) << name.toStdString() << " moved with the preset";

    // The tuner shown brings its silence into a place kept for it: nothing else moves.
    ASSERT_TRUE(clickOn(QStringLiteral("tuner")));
    ASSERT_TRUE(shows(QStringLiteral("tuner-mute"))) << "the tuner did not open";
    for (const auto& [name, place] : steadyTopBar())
        if (before.count(name)) EXPECT_EQ(place, before.at(name)) << name.toStdString() << " moved with the tuner";
    ASSERT_TRUE(clickOn(QStringLiteral("tuner")));
    ASSERT_TRUE(hides(QStringLiteral("tuner-mute")));

    // More snapshots fill the chips' own part; MIDI still opens from where it stood.
    for (int more = 0; more < 4; ++more) {
        ASSERT_TRUE(clickOn(QStringLiteral("add-snapshot")));
        ASSERT_TRUE(clickOn(QStringLiteral("name-confirm")));
        ASSERT_TRUE(hides(QStringLiteral("name-confirm")));
    }
    for (const auto& [name, place] : steadyTopBar())
        EXPECT_EQ(place, before.count(name) ? before.at(name) : QRect()) << name.toStdString() << " moved with the snapshots";
    // MIDI stands in the bar only where the engine has MIDI ports.
    if (before.count(QStringLiteral("midi"))) {
        ASSERT_TRUE(clickOn(QStringLiteral("midi")));
        ASSERT_TRUE(shows(QStringLiteral("midi-dialog"))) << "MIDI did not open";
        press(XK_Escape);
        ASSERT_TRUE(hides(QStringLiteral("midi-dialog")));
    }

    // Texts that change: the rig modified (a knob turned), a recording's clock, a take, the
    // cabinets' sign; nothing in the top bar moves.
    const std::vector<QRect> knobs = placesOf(QStringLiteral("lit-control-0"));
    ASSERT_FALSE(knobs.empty());
    wheelUp(display, QPoint(window->x + knobs.front().center().x(), window->y + knobs.front().center().y()), 3);
    ASSERT_TRUE(shows(QStringLiteral("modified"))) << "the knob did not change the rig";
    ASSERT_TRUE(clickOn(QStringLiteral("record")));
    QThread::msleep(1500);
    ASSERT_TRUE(clickOn(QStringLiteral("record")));
    ASSERT_TRUE(shows(QStringLiteral("takes"))) << "no take";
    ASSERT_TRUE(clickOn(QStringLiteral("cabinets")));
    const std::map<QString, QRect> after = steadyTopBar();
    for (const auto& [name, place] : before) {
        ASSERT_TRUE(after.count(name)) << name.toStdString();
        EXPECT_EQ(after.at(name), place) << name.toStdString() << " moved";
    }

    // The snapshot menu by a right click, just under its chip.
    const std::optional<QRect> chip = steadyPlaceOf(QStringLiteral("snapshot-0"));
    ASSERT_TRUE(chip);
    rightClickAt(chip->center());
    ASSERT_TRUE(shows(QStringLiteral("menu-rename"))) << "no snapshot menu";
    const std::optional<QRect> first = steadyPlaceOf(QStringLiteral("menu-update"));
    ASSERT_TRUE(first);
    EXPECT_LE(std::abs(first->top() - chip->bottom()), 24) << "the menu is not under its chip";
    EXPECT_LE(std::abs(first->left() - chip->left()), 24);
    press(XK_Escape);
    ASSERT_TRUE(hides(QStringLiteral("menu-rename")));

    // The protocol log: 360 wide at the right, the room and its island beside it.
    ASSERT_TRUE(clickOn(QStringLiteral("protocol-log-toggle")));
    const bool opened = shows(QStringLiteral("protocol-log"));
    if (!opened) keep(QStringLiteral("rig_log_not_opened.png"));
    ASSERT_TRUE(opened);
    const std::optional<QRect> log = steadyPlaceOf(QStringLiteral("protocol-log"));
    ASSERT_TRUE(log);
    EXPECT_EQ(log->width(), 360);
    EXPECT_EQ(log->right(), window->width - 1);
    for (const char* name : {"island", "chain-bar", "protocol-log-toggle"}) {
        const std::optional<QRect> place = steadyPlaceOf(QString::fromLatin1(name));
        ASSERT_TRUE(place) << name;
        EXPECT_LT(place->right(), log->left()) << name << " under the log";
    }
    keep(QStringLiteral("rig_log_open.png"));
    press(XK_Escape);
    EXPECT_TRUE(hides(QStringLiteral("protocol-log"))) << "Escape did not close the log";
    ASSERT_TRUE(clickOn(QStringLiteral("protocol-log-toggle")));
    ASSERT_TRUE(shows(QStringLiteral("log-close")));
    ASSERT_TRUE(clickOn(QStringLiteral("log-close")));
    EXPECT_TRUE(hides(QStringLiteral("protocol-log")));
    expectNoScreenFault();
}

}  // namespace
