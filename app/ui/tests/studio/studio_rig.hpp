#pragma once
// The whole app on the host with the default rig, as the rig page's whole-app tests drive it: the
// window's views found by the places the test mode keeps in a file, clicked where they stand;
// the engine's chain and revision read from the protocol log; screenshots kept in $ONDREL_SHOTS
// (else the build folder's shots/).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/ui/tests/studio/studio_fixture.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace ondrel::studio_testing {

struct ChainBlock {
    qint64 id = 0;
    QString name;
};

class StudioRig : public StudioApp {
  protected:
    // The studio started on the host, its devices confirmed, the default rig in the engine; in a
    // window maximised to 1920 × 1080 when wide.
    void start(bool wide, const char* shot = "library_start.png") {
        protocol = home.filePath(QStringLiteral("protocol.log"));
        places = home.filePath(QStringLiteral("places.json"));
        QStringList environment = keepingProtocol(protocol);
        environment << QStringLiteral("ONDREL_TEST_ITEM_PLACES=") + places;
        run(QStringLiteral(ONDREL_BIN_DIR "/ondrel_studio"), environment);
        std::optional<QPoint> button;
        window = shownWithDialog(shot, protocol, &button);
        ASSERT_TRUE(window) << process.readAllStandardError().toStdString();
        ASSERT_TRUE(button);
        ASSERT_TRUE(pressStart(protocol, *window, *button)) << shortLines(logText(protocol));
        ASSERT_TRUE(waitFor([&] { return setAudioDone(protocol); }, 30000)) << shortLines(logText(protocol));
        ASSERT_TRUE(waitFor([&] { return !startButton(grab(display, *window)).has_value(); }, 30000));
        if (wide) ASSERT_NO_FATAL_FAILURE(maximise(1920, 1080));
        ASSERT_TRUE(waitFor([&] { return names(chain()).size() == 6; }, 30000)) << shortLines(logText(protocol));
        ASSERT_TRUE(waitFor([&] { return placeOf("add-tile").has_value(); }, 30000));
    }

    // What a window manager does when the user maximises the window on a screen of that size.
    void maximise(int width, int height) {
        const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
        Atom maximised[2] = {XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_VERT", False),
                             XInternAtom(display, "_NET_WM_STATE_MAXIMIZED_HORZ", False)};
        XChangeProperty(display, window->window, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(maximised), 2);
        XSync(display, False);
        QThread::msleep(200);
        XMoveResizeWindow(display, window->window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
        XSync(display, False);
        ASSERT_TRUE(waitFor([&] {
            const std::optional<Placed> now = findWindow(display, DefaultRootWindow(display), "Ondrel Studio");
            if (now) window = now;
            const std::optional<QJsonObject> kept = read();
            return now && now->width == width && now->height == height && kept &&
                   kept->value(QStringLiteral("width")).toInt() == width;
        }, 10000)) << "the window is " << window->width << " × " << window->height;
    }

    // The places file's content, or none before it is written.
    std::optional<QJsonObject> read() const {
        QFile file(places);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        if (!document.isObject()) return std::nullopt;
        return document.object();
    }
    // Where the window shows the views of that name, in window pixels.
    std::vector<QRect> placesOf(const QString& name) const {
        std::vector<QRect> out;
        const std::optional<QJsonObject> kept = read();
        if (!kept) return out;
        for (const QJsonValue& place : kept->value(QStringLiteral("items")).toObject().value(name).toArray()) {
            const QJsonArray r = place.toArray();
            out.emplace_back(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
        }
        return out;
    }
    std::optional<QRect> placeOf(const QString& name) const {
        const std::vector<QRect> all = placesOf(name);
        if (all.empty()) return std::nullopt;
        return all.front();
    }
    // The place of a view once it stands still (the same in three looks 400 ms apart: the file
    // follows the window every 200 ms).
    std::optional<QRect> steadyPlaceOf(const QString& name) {
        std::optional<QRect> last;
        std::optional<QRect> now;
        int same = 0;
        waitFor([&] {
            now = placeOf(name);
            same = now && last && *now == *last ? same + 1 : 0;
            last = now;
            if (same < 2) QThread::msleep(400);
            return same >= 2 || !running();
        }, 20000);
        return now;
    }
    // Presses and releases a key, at whatever has the keyboard focus.
    void press(KeySym key) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, 0);
        XSync(display, False);
    }
    // Types the text a key a character, with Shift for the characters that need it.
    void type(const QString& text) {
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        for (const QChar c : text) {
            const KeySym symbol = c == QLatin1Char(' ') ? XK_space : XStringToKeysym(QString(c).toLatin1().constData());
            const KeyCode code = XKeysymToKeycode(display, symbol);
            if (code == 0) continue;
            const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != symbol;
            if (shifted) XTestFakeKeyEvent(display, shift, True, 0);
            XTestFakeKeyEvent(display, code, True, 0);
            XTestFakeKeyEvent(display, code, False, 0);
            if (shifted) XTestFakeKeyEvent(display, shift, False, 0);
            XSync(display, False);
            QThread::msleep(30);
        }
    }
    void clickAt(QPoint inWindow) { click(display, QPoint(window->x + inWindow.x(), window->y + inWindow.y())); }
    // Clicks the middle of the view of that name where it stands.
    bool clickOn(const QString& name) {
        const std::optional<QRect> place = steadyPlaceOf(name);
        if (!place) return false;
        clickAt(place->center());
        return true;
    }
    // The engine's chain: the blocks of its last "state".
    std::vector<ChainBlock> chain() const {
        const std::vector<QJsonObject> states = messages(protocol, "< ", "state");
        std::vector<ChainBlock> out;
        if (states.empty()) return out;
        const QJsonArray blocks = states.back().value(QStringLiteral("state")).toObject().value(QStringLiteral("rig"))
                                      .toObject().value(QStringLiteral("blocks")).toArray();
        for (const QJsonValue& block : blocks)
            out.push_back({block.toObject().value(QStringLiteral("id")).toInteger(),
                           block.toObject().value(QStringLiteral("name")).toString()});
        return out;
    }
    static std::vector<QString> names(const std::vector<ChainBlock>& blocks) {
        std::vector<QString> out;
        for (const ChainBlock& block : blocks) out.push_back(block.name);
        return out;
    }
    qint64 idOf(const QString& name) const {
        for (const ChainBlock& block : chain())
            if (block.name == name) return block.id;
        return -1;
    }
    // The engine's revision: the latest of its states and control changes.
    qint64 revision() const {
        qint64 latest = -1;
        for (const QJsonObject& state : messages(protocol, "< ", "state"))
            latest = std::max(latest, state.value(QStringLiteral("state")).toObject().value(QStringLiteral("revision")).toInteger());
        for (const QJsonObject& control : messages(protocol, "< ", "control"))
            latest = std::max(latest, control.value(QStringLiteral("revision")).toInteger());
        return latest;
    }
    // How many lines of the rig's changes the app has sent.
    std::size_t changesSent() const {
        std::size_t sent = 0;
        for (const char* type : {"set_control", "set_bypass", "add_block", "remove_block", "move_block", "set_levels",
                                 "set_rig", "set_asset", "loop", "set_snapshot"})
            sent += messages(protocol, "> ", type).size();
        return sent;
    }

    void keep(const QString& name) {
        const QString folder = qEnvironmentVariableIsSet("ONDREL_SHOTS") ? qEnvironmentVariable("ONDREL_SHOTS")
                                                                         : QStringLiteral(ONDREL_BIN_DIR "/../shots");
        QDir().mkpath(folder);
        grab(display, *window).save(folder + QLatin1Char('/') + name);
    }

    void expectNoScreenFault() {
        stop();
        EXPECT_EQ(screenFaults(QString::fromUtf8(process.readAllStandardError())), "");
    }

    QString protocol;
    QString places;
    std::optional<Placed> window;
};

}  // namespace ondrel::studio_testing
