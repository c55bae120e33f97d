// The rig page in the whole app, driven as a person does it: ondrel_studio with the real engine
// host on the JACK server, XTest clicks, right clicks, wheel turns and keys at the places where
// the window shows the views. The studio scene (B) draws the far amplifier whole and, with the
// amplifier focused, the far pedal board; every tile chosen shows its block at once; the keys keep
// working whatever was clicked; the level pop-up stays inside the window; the top bar's buttons
// stay where they are while its texts and states change and snapshots are added, in English and
// in French, MIDI and record in reach; on a portrait screen the wheel or a drag brings the top
// bar's line end into reach; the protocol log stands 360 wide beside a room laid out for the rest,
// and closes by its own button or Escape; the snapshot menu opens by a right click next to its
// chip; a looper's level bar takes a drag and the wheel. Screenshots of the board, the focused
// amplifier, the open log, the top bar, the looper and the rack go to $ONDREL_SHOTS (else the
// build folder's shots/).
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
    // A press, a move as a hand makes it (a step every 15 ms) and a release, between two window points.
    void drag(QPoint from, QPoint to) {
        const QPoint a(window->x + from.x(), window->y + from.y());
        const QPoint b(window->x + to.x(), window->y + to.y());
        XTestFakeMotionEvent(display, 0, a.x(), a.y(), 0);
        XSync(display, False);
        QThread::msleep(50);
        XTestFakeButtonEvent(display, 1, True, 0);
        XSync(display, False);
        constexpr int steps = 24;
        for (int step = 1; step <= steps; ++step) {
            QThread::msleep(15);
            XTestFakeMotionEvent(display, 0, a.x() + (b.x() - a.x()) * step / steps,
                                 a.y() + (b.y() - a.y()) * step / steps, 0);
            XSync(display, False);
        }
        QThread::msleep(50);
        XTestFakeButtonEvent(display, 1, False, 0);
        XSync(display, False);
    }
    // The "set_control" lines sent for that control of that block.
    std::vector<QJsonObject> setControls(qint64 block, int control) const {
        std::vector<QJsonObject> out;
        for (const QJsonObject& sent : messages(protocol, "> ", "set_control"))
            if (sent.value(QStringLiteral("block")).toInteger() == block &&
                sent.value(QStringLiteral("control")).toInt() == control)
                out.push_back(sent);
        return out;
    }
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

// The top bar's test runs in English and in French: the app's language settings.
class StudioTopBar : public StudioRigPage, public ::testing::WithParamInterface<QStringList> {
  protected:
    // A screenshot's name in the language of the test: the French ones begin "fr_".
    QString inLanguage(const char* name) const {
        return (GetParam().isEmpty() ? QString() : QStringLiteral("fr_")) + QString::fromLatin1(name);
    }
};

TEST_P(StudioTopBar, holdsStillTheLogClosesAndTheSnapshotMenuOpensByItsChip) {
    ASSERT_NO_FATAL_FAILURE(start(false, "rig_start.png", GetParam()));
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

    // The metronome switched on in its dialog, then off: its sign lights and goes out in place.
    if (before.count(QStringLiteral("metronome"))) {
        for (int turn = 0; turn < 2; ++turn) {
            ASSERT_TRUE(clickOn(QStringLiteral("metronome")));
            ASSERT_TRUE(shows(QStringLiteral("metronome-on"))) << "the metronome dialog did not open";
            const std::size_t sent = messages(protocol, "> ", "set_metronome").size();
            ASSERT_TRUE(clickOn(QStringLiteral("metronome-on")));
            ASSERT_TRUE(
                waitFor([&] { return messages(protocol, "> ", "set_metronome").size() > sent; }, 10000));
            press(XK_Escape);
            ASSERT_TRUE(hides(QStringLiteral("metronome-dialog")));
            for (const auto& [name, place] : steadyTopBar())
                if (before.count(name))
                    EXPECT_EQ(place, before.at(name))
                        << name.toStdString() << " moved with the metronome " << (turn ? "off" : "on");
        }
    }

    // More snapshots fill the chips' own part; MIDI still opens from where it stood.
    for (int more = 0; more < 4; ++more) {
        ASSERT_TRUE(clickOn(QStringLiteral("add-snapshot")));
        ASSERT_TRUE(clickOn(QStringLiteral("name-confirm")));
        ASSERT_TRUE(hides(QStringLiteral("name-confirm")));
    }
    for (const auto& [name, place] : steadyTopBar())
        EXPECT_EQ(place, before.count(name) ? before.at(name) : QRect()) << name.toStdString() << " moved with the snapshots";
    // MIDI stands in the bar only where the engine has MIDI ports.
    // Its dialog: a chip of "Learn also" pressed, the learning shown above it and cancelled; the
    // chips and Close stay under the pointer.
    if (before.count(QStringLiteral("midi"))) {
        ASSERT_TRUE(clickOn(QStringLiteral("midi")));
        ASSERT_TRUE(shows(QStringLiteral("midi-dialog"))) << "MIDI did not open";
        const std::optional<QRect> chip = steadyPlaceOf(QStringLiteral("midi-chip-1"));
        const std::optional<QRect> close = steadyPlaceOf(QStringLiteral("midi-close"));
        ASSERT_TRUE(chip && close);
        clickAt(chip->center());
        ASSERT_TRUE(shows(QStringLiteral("midi-learning-cancel"))) << "the chip started no learning";
        keepSteady(inLanguage("midi_dialog_learning.png"));
        EXPECT_EQ(steadyPlaceOf(QStringLiteral("midi-chip-1")), chip) << "the chip moved with the learning";
        EXPECT_EQ(steadyPlaceOf(QStringLiteral("midi-close")), close) << "Close moved with the learning";
        ASSERT_TRUE(clickOn(QStringLiteral("midi-learning-cancel")));
        ASSERT_TRUE(hides(QStringLiteral("midi-learning-cancel")));
        EXPECT_EQ(steadyPlaceOf(QStringLiteral("midi-chip-1")), chip)
            << "the chip moved when the learning ended";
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
    keepSteady(inLanguage("rig_top_bar_changed.png"));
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
    if (!opened) keep(inLanguage("rig_log_not_opened.png"));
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
    keep(inLanguage("rig_log_open.png"));
    press(XK_Escape);
    EXPECT_TRUE(hides(QStringLiteral("protocol-log"))) << "Escape did not close the log";
    ASSERT_TRUE(clickOn(QStringLiteral("protocol-log-toggle")));
    ASSERT_TRUE(shows(QStringLiteral("log-close")));
    ASSERT_TRUE(clickOn(QStringLiteral("log-close")));
    EXPECT_TRUE(hides(QStringLiteral("protocol-log")));
    expectNoScreenFault();
}

// A looper added from the library, on the board: its level bar dragged as a hand drags it sets the
// level where the pointer let go, and the wheel over it moves it a notch at a time, up raising it.
TEST_F(StudioRigPage, aLoopersLevelBarIsDraggedAndWheeledOnTheBoard) {
    ASSERT_NO_FATAL_FAILURE(start(false, "rig_start.png"));
    ASSERT_NO_FATAL_FAILURE(addFromLibrary(loopingShelf, QStringLiteral("Looper")));
    ASSERT_TRUE(waitFor([&] { return idOf(QStringLiteral("Looper")) >= 0; }, 20000))
        << shortLines(logText(protocol));
    const qint64 looper = idOf(QStringLiteral("Looper"));
    ASSERT_TRUE(shows(QStringLiteral("loop-level-0"))) << "no looper on the board";
    const std::optional<QRect> bar = steadyPlaceOf(QStringLiteral("loop-level-0"));
    ASSERT_TRUE(bar);
    ASSERT_TRUE(inside(*bar)) << bar->x() << ", " << bar->y() << " " << bar->width() << " × "
                              << bar->height();
    keep(QStringLiteral("rig_looper.png"));

    // From a fifth of the bar to four fifths: many changes on the way, the last near 0.8.
    const int y = bar->center().y();
    const std::size_t before = setControls(looper, 0).size();
    drag(QPoint(bar->left() + bar->width() / 5, y), QPoint(bar->left() + bar->width() * 4 / 5, y));
    ASSERT_TRUE(waitFor([&] { return setControls(looper, 0).size() > before + 1; }, 10000))
        << "the drag moved the level " << setControls(looper, 0).size() - before << " times";
    QThread::msleep(300);
    const std::vector<QJsonObject> dragged = setControls(looper, 0);
    EXPECT_NEAR(dragged.back().value(QStringLiteral("value")).toDouble(), 0.8, 0.05);
    EXPECT_TRUE(setControls(looper, 1).empty()) << "the drag reached the feedback";

    // Two notches up: two changes, each higher than the one before.
    wheelUp(display, QPoint(window->x + bar->center().x(), window->y + y), 2);
    ASSERT_TRUE(waitFor([&] { return setControls(looper, 0).size() >= dragged.size() + 2; }, 10000))
        << "the wheel moved the level " << setControls(looper, 0).size() - dragged.size() << " times";
    const std::vector<QJsonObject> wheeled = setControls(looper, 0);
    double last = dragged.back().value(QStringLiteral("value")).toDouble();
    for (std::size_t i = dragged.size(); i < wheeled.size(); ++i) {
        const double value = wheeled[i].value(QStringLiteral("value")).toDouble();
        EXPECT_GT(value, last) << "notch " << i - dragged.size() + 1;
        last = value;
    }
    // Nothing moved the block or scrolled the board away from the bar.
    EXPECT_EQ(steadyPlaceOf(QStringLiteral("loop-level-0")), bar);
    EXPECT_EQ(names(chain()).back(), QStringLiteral("Looper"));
    expectNoScreenFault();
}

// A portrait screen: the rack, and the island's second line, the rig tools and the io bar, wider
// than the window. The wheel over that line, or a drag along it, brings its end into reach: the
// latency, the processor meter, the input mute and MIDI, each then clicked where it stands; the
// wheel the other way brings the tuner back.
TEST_F(StudioRigPage, onAPortraitScreenTheTopBarsLineEndComesIntoReach) {
    ASSERT_NO_FATAL_FAILURE(start(false, "rig_start.png"));
    ASSERT_NO_FATAL_FAILURE(maximise(800, 1150));
    ASSERT_TRUE(shows(QStringLiteral("rack")));
    const std::optional<QRect> audio = steadyPlaceOf(QStringLiteral("audio"));
    ASSERT_TRUE(audio);
    // The line that holds the io bar, as the window shows it.
    std::optional<QRect> line;
    for (const char* name : {"island-line-0", "island-line-1"})
        if (const std::optional<QRect> place = placeOf(QString::fromLatin1(name));
            place && place->contains(audio->center()))
            line = place;
    ASSERT_TRUE(line) << "no island line holds the io bar";
    EXPECT_TRUE(inside(*line));
    // The io bar's controls by the engine's capabilities: the places file names only what shows.
    const std::vector<QJsonObject> welcome = messages(protocol, "< ", "welcome");
    ASSERT_FALSE(welcome.empty());
    const QJsonObject capabilities = welcome.front().value(QStringLiteral("capabilities")).toObject();
    std::vector<QString> far{QStringLiteral("io-status"), QStringLiteral("cpu")};
    if (capabilities.value(QStringLiteral("input_mute")).toBool())
        far.push_back(QStringLiteral("input-mute"));
    if (capabilities.value(QStringLiteral("midi")).toBool()) far.push_back(QStringLiteral("midi"));
    // Whole inside the line: a view the line cuts is named by its part in sight, which ends at the
    // line's edge. The first view of the line stands at its start when the line is at its start.
    const auto inReach = [&](const QString& name) {
        const std::optional<QRect> place = placeOf(name);
        const bool first = name == QStringLiteral("tuner");
        return place && (first ? place->left() >= line->left() : place->left() > line->left()) &&
               place->right() < line->right();
    };
    const auto allInReach = [&] {
        return std::all_of(far.begin(), far.end(), [&](const QString& name) { return inReach(name); });
    };
    const bool fits = allInReach() && inReach(QStringLiteral("tuner"));
    keepSteady(QStringLiteral("rig_rack_top_bar.png"));
    // The tuner shown in place of the rack and hidden again: the top bar's controls in sight stay.
    const std::map<QString, QRect> bar = steadyTopBar();
    ASSERT_TRUE(clickOn(QStringLiteral("tuner")));
    ASSERT_TRUE(shows(QStringLiteral("tuner-mute"))) << "the tuner did not open";
    ASSERT_TRUE(hides(QStringLiteral("rack-view-slot")));
    EXPECT_EQ(steadyTopBar(), bar) << "the top bar moved with the tuner";
    keepSteady(QStringLiteral("rig_rack_tuner.png"));
    ASSERT_TRUE(clickOn(QStringLiteral("tuner")));
    ASSERT_TRUE(shows(QStringLiteral("rack-view-slot")));
    EXPECT_EQ(steadyTopBar(), bar) << "the top bar moved when the tuner closed";
    if (fits) GTEST_SKIP() << "the whole line fits an 800-wide window";

    // The wheel, down: the line's end in reach, each of its controls whole inside the line.
    const QPoint over(window->x + line->center().x(), window->y + line->center().y());
    wheelDown(display, over, 12);
    EXPECT_TRUE(waitFor([&] { return allInReach(); }, 10000)) << [&] {
        std::string out;
        for (const QString& name : far)
            if (!inReach(name)) out += name.toStdString() + " ";
        return out + "out of reach after the wheel";
    }();
    keepSteady(QStringLiteral("rig_rack_top_bar_end.png"));
    if (capabilities.value(QStringLiteral("input_mute")).toBool()) {
        const std::size_t sent = messages(protocol, "> ", "set_input_mute").size();
        ASSERT_TRUE(clickOn(QStringLiteral("input-mute")));
        EXPECT_TRUE(waitFor([&] { return messages(protocol, "> ", "set_input_mute").size() > sent; }, 10000))
            << "the input mute did not take the click";
        ASSERT_TRUE(clickOn(QStringLiteral("input-mute")));
    }
    if (capabilities.value(QStringLiteral("midi")).toBool()) {
        ASSERT_TRUE(clickOn(QStringLiteral("midi")));
        ASSERT_TRUE(shows(QStringLiteral("midi-dialog"))) << "MIDI did not open";
        press(XK_Escape);
        ASSERT_TRUE(hides(QStringLiteral("midi-dialog")));
    }
    ASSERT_TRUE(clickOn(QStringLiteral("audio")));
    ASSERT_TRUE(shows(QStringLiteral("audio-dialog"))) << "the audio dialog did not open";
    press(XK_Escape);
    ASSERT_TRUE(hides(QStringLiteral("audio-dialog")));

    // The wheel, up: the tuner again at the line's start.
    wheelUp(display, over, 12);
    EXPECT_TRUE(waitFor([&] { return inReach(QStringLiteral("tuner")); }, 10000))
        << "the tuner stays out of reach";
    // A drag along the line, from the status area to the left, as a hand drags it.
    const std::optional<QRect> status = steadyPlaceOf(QStringLiteral("audio"));
    ASSERT_TRUE(status);
    drag(status->center(), QPoint(line->left() + 20, status->center().y()));
    EXPECT_TRUE(waitFor([&] { return allInReach(); }, 10000))
        << "the drag did not bring the line's end into reach";
    EXPECT_FALSE(placeOf(QStringLiteral("audio-dialog"))) << "the drag opened the audio dialog";
    expectNoScreenFault();
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, StudioTopBar,
                         ::testing::Values(QStringList(), QStringList{QStringLiteral("LANG=fr_FR.UTF-8"),
                                                                      QStringLiteral("LC_ALL=fr_FR.UTF-8"),
                                                                      QStringLiteral("LANGUAGE=fr")}),
                         [](const ::testing::TestParamInfo<QStringList>& info) {
                             return info.param.isEmpty() ? std::string("English") : std::string("French");
                         });

}  // namespace
