// Adding gear from the gear library in the whole app, as a person does it: ondrel_studio with the
// real engine host on the JACK server, driven by XTest clicks and wheel turns at the places where
// the window shows the views (the test mode keeps those places in a file). Each add goes through
// the add tile, the gear's shelf, one click on the gear's picture and "Add to the rig": in the
// 1280 × 800 window the details open in the sheet, in a maximised 1920 × 1080 one in the pane
// beside the tiles. The added block appears in the engine's chain where the likely place puts it,
// with an amplifier's cabinet after it when the rig had none, and in the chain bar; the room
// shows an added amplifier or cabinet alone and goes back to the board for a pedal. Wheel turns,
// clicks and keys over the library and its sheet reach nothing of the rig beneath. The library's
// screenshots go to $ONDREL_SHOTS (else the build folder's shots/).
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "app/ui/tests/studio/studio_rig.hpp"

#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace {

using namespace ondrel::studio_testing;

class StudioLibrary : public StudioRig {
  protected:
    // The chain comes to hold these names, and the chain bar shows the block of the last one
    // added; the room shows that block alone (focused) or the board.
    void expectChain(const std::vector<QString>& expected, const QString& added, bool focused) {
        EXPECT_TRUE(waitFor([&] { return names(chain()) == expected; }, 20000)) << [&] {
            const std::vector<QString> held = names(chain());
            return "the chain holds " + QStringList(held.begin(), held.end()).join(", ").toStdString();
        }();
        const qint64 id = idOf(added);
        EXPECT_TRUE(waitFor([&] { return placeOf(QStringLiteral("chain-tile-%1").arg(id)).has_value(); }, 10000))
            << added.toStdString() << " is not in the chain bar";
        const QString shown = focused ? QStringLiteral("focused-block") : QStringLiteral("board");
        EXPECT_TRUE(waitFor([&] { return placeOf(shown).has_value(); }, 10000)) << shown.toStdString();
    }
};


TEST_F(StudioLibrary, addsAPedalAnAmplifierWithItsCabinetALooperAndACabinetBySingleClicks) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    ASSERT_EQ(names(chain()), (std::vector<QString>{"Humbucker", "Big Muff Pi", "Tumnus", "ODS 1997", "Mesa 2x12 V30",
                                                   "Room Reverb"}));

    // The library at 1280 × 800 stands clear of the rail: its back button, shelves and tiles.
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    const std::optional<QRect> rail = steadyPlaceOf(QStringLiteral("navigation-rail"));
    ASSERT_TRUE(rail);
    for (const char* name : {"library-back", "library-search", "library-shelves", "library-tiles"}) {
        const std::optional<QRect> place = steadyPlaceOf(QString::fromLatin1(name));
        ASSERT_TRUE(place) << name;
        EXPECT_GT(place->left(), rail->right()) << name;
    }
    for (int shelf = -1; shelf <= cabinetShelf; ++shelf) {
        for (const QRect& row : placesOf(QStringLiteral("shelf-%1").arg(shelf))) EXPECT_GT(row.left(), rail->right());
    }
    EXPECT_FALSE(placeOf(QStringLiteral("library-details"))) << "no details pane in a 1280-wide canvas";
    waitFor([&] { return placesOf(QStringLiteral("preview-outline")).empty(); }, 20000);
    keep(QStringLiteral("library_1280x800.png"));
    ASSERT_TRUE(clickOn(QStringLiteral("library-back")));
    ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("library-tiles")).has_value(); }, 10000));

    // No cabinet in the rig: the cabinet's chain tile, its menu, "Remove".
    const QString cabinet = QStringLiteral("chain-tile-%1").arg(idOf(QStringLiteral("Mesa 2x12 V30")));
    ASSERT_TRUE(clickOn(cabinet));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("focused-block")).has_value(); }, 10000));
    ASSERT_TRUE(clickOn(QStringLiteral("block-menu-button")));
    ASSERT_TRUE(clickOn(QStringLiteral("remove")));
    ASSERT_TRUE(waitFor([&] { return names(chain()).size() == 5; }, 20000)) << shortLines(logText(protocol));
    ASSERT_TRUE(waitFor([&] { return !placeOf(cabinet).has_value(); }, 10000));

    // An amplifier that names its cabinet: both, the cabinet after it; the room shows the amplifier.
    ASSERT_NO_FATAL_FAILURE(addFromLibrary(ampShelf, QStringLiteral("AC30 Top Boost")));
    expectChain({"Humbucker", "Big Muff Pi", "Tumnus", "ODS 1997", "AC30 Top Boost", "Greenback Open Back", "Room Reverb"},
                QStringLiteral("AC30 Top Boost"), true);
    // A pedal, before the reverb; the board again.
    ASSERT_NO_FATAL_FAILURE(addFromLibrary(modulationShelf, QStringLiteral("Chorus")));
    expectChain({"Humbucker", "Big Muff Pi", "Tumnus", "ODS 1997", "AC30 Top Boost", "Greenback Open Back", "Chorus",
                 "Room Reverb"},
                QStringLiteral("Chorus"), false);
    // The looper, at the end.
    ASSERT_NO_FATAL_FAILURE(addFromLibrary(loopingShelf, QStringLiteral("Looper")));
    expectChain({"Humbucker", "Big Muff Pi", "Tumnus", "ODS 1997", "AC30 Top Boost", "Greenback Open Back", "Chorus",
                 "Room Reverb", "Looper"},
                QStringLiteral("Looper"), false);
    // A cabinet: only itself, since the rig holds one; after the other cabinet, shown alone.
    ASSERT_NO_FATAL_FAILURE(addFromLibrary(cabinetShelf, QStringLiteral("Mesa 2x12 V30 Cone")));
    expectChain({"Humbucker", "Big Muff Pi", "Tumnus", "ODS 1997", "AC30 Top Boost", "Greenback Open Back",
                 "Mesa 2x12 V30 Cone", "Chorus", "Room Reverb", "Looper"},
                QStringLiteral("Mesa 2x12 V30 Cone"), true);
    expectNoScreenFault();
}

TEST_F(StudioLibrary, wheelClicksAndKeysOverTheLibraryAndItsSheetReachNothingBeneath) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    const qint64 revisionBefore = revision();
    const std::size_t changesBefore = changesSent();
    ASSERT_TRUE(placeOf(QStringLiteral("plain-room")));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    // Room Reverb's Decay knob lies beneath this place of the window (the close test turns it
    // there), and a tile's picture beneath this one.
    wheelUp(display, QPoint(window->x + 940, window->y + 472), 15);
    std::optional<QRect> tile = tileOf(QStringLiteral("Big Muff Pi"));
    ASSERT_TRUE(tile);
    wheelUp(display, QPoint(window->x + tile->center().x(), window->y + tile->center().y()), 15);
    tile = tileOf(QStringLiteral("Big Muff Pi"));
    ASSERT_TRUE(tile);
    // The B key would change the room's look, a digit recall a snapshot.
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_b), True, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_b), False, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_2), True, 0);
    XTestFakeKeyEvent(display, XKeysymToKeycode(display, XK_2), False, 0);
    XSync(display, False);
    // The sheet over the tiles: a click on the picture opens it; the wheel over it and beside it.
    clickAt(QPoint(tile->center().x(), tile->top() + tile->height() / 3));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("library-sheet-pane")).has_value(); }, 10000));
    const std::optional<QRect> sheet = steadyPlaceOf(QStringLiteral("library-sheet-pane"));
    ASSERT_TRUE(sheet);
    keep(QStringLiteral("library_sheet_1280x800.png"));
    wheelUp(display, QPoint(window->x + sheet->center().x(), window->y + sheet->center().y()), 15);
    wheelUp(display, QPoint(window->x + 940, window->y + 472), 15);
    // A click beside the sheet closes it and nothing else.
    clickAt(QPoint(sheet->center().x(), sheet->top() - 40));
    EXPECT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("library-sheet-pane")).has_value(); }, 10000));
    EXPECT_TRUE(placeOf(QStringLiteral("library-tiles")));
    ASSERT_TRUE(clickOn(QStringLiteral("library-back")));
    ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("library-tiles")).has_value(); }, 10000));
    QThread::msleep(500);
    EXPECT_EQ(changesSent(), changesBefore) << shortLines(logText(protocol));
    EXPECT_EQ(revision(), revisionBefore);
    EXPECT_TRUE(placeOf(QStringLiteral("plain-room"))) << "the B key reached the rig page";
    EXPECT_EQ(names(chain()).size(), 6u);
    expectNoScreenFault();
}

TEST_F(StudioLibrary, aWideWindowShowsTheDetailsBesideTheTilesAndAddsFromThem) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    ASSERT_NO_FATAL_FAILURE(openLibrary());
    const std::optional<QRect> pane = steadyPlaceOf(QStringLiteral("library-details"));
    ASSERT_TRUE(pane) << "no details pane in the 1422-wide canvas of a 1920 × 1080 window";
    const std::optional<QRect> rail = steadyPlaceOf(QStringLiteral("navigation-rail"));
    ASSERT_TRUE(rail);
    EXPECT_GT(steadyPlaceOf(QStringLiteral("library-back"))->left(), rail->right());
    EXPECT_GT(steadyPlaceOf(QStringLiteral("library-shelves"))->left(), rail->right());
    EXPECT_TRUE(placeOf(QStringLiteral("details-empty")));
    ASSERT_NO_FATAL_FAILURE(showShelf(modulationShelf));
    const std::optional<QRect> tile = tileOf(QStringLiteral("Chorus"));
    ASSERT_TRUE(tile);
    clickAt(QPoint(tile->center().x(), tile->top() + tile->height() / 3));
    // One click selects and shows the gear in the pane; no sheet.
    const std::optional<QRect> add = [&] {
        waitFor([&] { return textOf(QStringLiteral("details-name")) == QStringLiteral("Chorus"); }, 10000);
        return steadyPlaceOf(QStringLiteral("library-add"));
    }();
    if (!add) keep(QStringLiteral("library_1920x1080_no_add.png"));
    ASSERT_TRUE(add);
    EXPECT_TRUE(pane->contains(*add));
    EXPECT_FALSE(placeOf(QStringLiteral("library-sheet-pane")));
    waitFor([&] { return placesOf(QStringLiteral("preview-outline")).empty(); }, 20000);
    keep(QStringLiteral("library_1920x1080.png"));
    const std::size_t added = messages(protocol, "> ", "add_block").size();
    clickAt(add->center());
    ASSERT_TRUE(waitFor([&] { return messages(protocol, "> ", "add_block").size() > added; }, 10000));
    expectChain({"Humbucker", "Big Muff Pi", "Tumnus", "ODS 1997", "Mesa 2x12 V30", "Chorus", "Room Reverb"},
                QStringLiteral("Chorus"), false);
    // Space gear goes after the reverb, by the later of two equally good places.
    ASSERT_NO_FATAL_FAILURE(addFromLibrary(spaceShelf, QStringLiteral("Tape Echo")));
    expectChain({"Humbucker", "Big Muff Pi", "Tumnus", "ODS 1997", "Mesa 2x12 V30", "Chorus", "Room Reverb", "Tape Echo"},
                QStringLiteral("Tape Echo"), true);
    // A second fuzz, beside the first.
    ASSERT_NO_FATAL_FAILURE(addFromLibrary(fuzzShelf, QStringLiteral("Big Muff Pi")));
    EXPECT_TRUE(waitFor([&] { return names(chain()).size() == 9 && names(chain())[1] == "Big Muff Pi" &&
                                     names(chain())[2] == "Big Muff Pi"; }, 20000));
    expectNoScreenFault();
}

}  // namespace
