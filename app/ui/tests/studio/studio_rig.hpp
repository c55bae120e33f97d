#pragma once
// The whole app on the host with the default rig, as the rig page's whole-app tests drive it: the
// window's views found by the places the test mode keeps in a file, clicked where they stand;
// gear added from the library through its shelves and details as a person adds it;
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

// The shelves of the categories, by the value the page names them with.
constexpr int fuzzShelf = 3;
constexpr int modulationShelf = 4;
constexpr int spaceShelf = 6;
constexpr int loopingShelf = 7;
constexpr int ampShelf = 8;
constexpr int cabinetShelf = 9;

class StudioRig : public StudioOnHost {
  protected:
    // The studio started on the host, its devices confirmed, the default rig in the engine; in a
    // window maximised to 1920 × 1080 when wide.
    // more: the app's environment besides (its language, say).
    void start(bool wide, const char* shot = "library_start.png", const QStringList& more = {}) {
        ASSERT_NO_FATAL_FAILURE(startOnHost(shot, more));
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

    // The library tile of the gear of that name: the tile whose place holds the name's label.
    std::optional<QRect> tileOf(const QString& gear) {
        const std::optional<QRect> label = steadyPlaceOf(QStringLiteral("tile-name-") + gear);
        if (!label) return std::nullopt;
        const std::optional<QJsonObject> kept = read();
        const QJsonObject items = kept ? kept->value(QStringLiteral("items")).toObject() : QJsonObject();
        for (auto it = items.begin(); it != items.end(); ++it) {
            if (!it.key().startsWith(QStringLiteral("tile-")) || it.key().startsWith(QStringLiteral("tile-name-")) ||
                it.key() == QStringLiteral("tile-tap"))
                continue;
            for (const QRect& tile : placesOf(it.key()))
                if (tile.contains(*label)) return tile;
        }
        return std::nullopt;
    }

    // Opens the library from the add tile and waits for its tiles.
    void openLibrary() {
        ASSERT_TRUE(clickOn(QStringLiteral("add-tile")));
        const bool opened = waitFor([&] { return placeOf(QStringLiteral("library-tiles")).has_value(); }, 20000);
        if (!opened) keep(QStringLiteral("library_not_opened.png"));
        ASSERT_TRUE(opened) << "the library did not open";
    }
    // Clicks the shelf in the side pane and waits until the tiles are the shelf's: until then the
    // tiles of the shelf before stand where a click would go.
    void showShelf(int shelf) {
        ASSERT_TRUE(clickOn(QStringLiteral("shelf-%1").arg(shelf)));
        const std::optional<QString> count = textOf(QStringLiteral("shelf-count-%1").arg(shelf));
        ASSERT_TRUE(count) << "shelf " << shelf << " shows no count";
        ASSERT_TRUE(waitFor([&] { return placesOf(QStringLiteral("tile-tap")).size() == count->toUInt(); }, 20000))
            << "shelf " << shelf << " shows " << placesOf(QStringLiteral("tile-tap")).size() << " tiles, not "
            << count->toStdString();
    }
    // Shows the shelf, clicks the gear's picture once and adds it with "Add to the rig" of the
    // details (the sheet or the pane); the library closes.
    void addFromLibrary(int shelf, const QString& gear) {
        ASSERT_NO_FATAL_FAILURE(openLibrary());
        ASSERT_NO_FATAL_FAILURE(showShelf(shelf));
        const std::optional<QRect> tile = tileOf(gear);
        ASSERT_TRUE(tile) << gear.toStdString() << " has no tile";
        clickAt(QPoint(tile->center().x(), tile->top() + tile->height() / 3));
        // The details show this gear, not the one chosen before (a wide window's pane stays open).
        ASSERT_TRUE(waitFor([&] {
            return textOf(QStringLiteral("details-name")) == gear && placeOf(QStringLiteral("library-add")).has_value();
        }, 10000)) << "no details for " << gear.toStdString() << ", "
                   << textOf(QStringLiteral("details-name")).value_or(QStringLiteral("none")).toStdString() << " shown";
        const std::size_t added = messages(protocol, "> ", "add_block").size();
        ASSERT_TRUE(clickOn(QStringLiteral("library-add")));
        ASSERT_TRUE(waitFor([&] { return messages(protocol, "> ", "add_block").size() > added; }, 10000))
            << shortLines(logText(protocol));
        ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("library-tiles")).has_value(); }, 10000));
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
