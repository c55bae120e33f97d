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

class StudioRig : public StudioOnHost {
  protected:
    // The studio started on the host, its devices confirmed, the default rig in the engine; in a
    // window maximised to 1920 × 1080 when wide.
    void start(bool wide, const char* shot = "library_start.png") {
        ASSERT_NO_FATAL_FAILURE(startOnHost(shot));
        if (wide) {
            ASSERT_NO_FATAL_FAILURE(maximise(1920, 1080));
        }
        ASSERT_TRUE(waitFor([&] { return names(chain()).size() == 6; }, 30000)) << shortLines(logText(protocol));
        ASSERT_TRUE(waitFor([&] { return placeOf("add-tile").has_value(); }, 30000));
        // The chain bar shows every block of that chain: the add tile stands where it stays.
        ASSERT_TRUE(waitFor([&] {
            const std::vector<ChainBlock> blocks = chain();
            return std::all_of(blocks.begin(), blocks.end(), [&](const ChainBlock& block) {
                return placeOf(QStringLiteral("chain-tile-%1").arg(block.id)).has_value();
            });
        }, 30000));
    }

    // Presses and releases a key, at whatever has the keyboard focus.
    void press(KeySym key) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, 0);
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), False, 0);
        XSync(display, False);
    }
    // Types the text a key a character, with Shift for the characters that need it. A printable
    // ASCII character is its own key symbol ('@' is XK_at, '-' XK_minus, ' ' XK_space).
    void type(const QString& text) {
        const KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
        for (const QChar c : text) {
            const KeySym symbol = c.unicode() >= 0x20 && c.unicode() < 0x7F
                                      ? static_cast<KeySym>(c.unicode())
                                      : XStringToKeysym(QString(c).toLatin1().constData());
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
};

}  // namespace ondrel::studio_testing
