// The look's views drawn offscreen (software scene graph) and grabbed: the level tile, the glass
// bar, the pre-alpha tag, dialogs and the re-theming views.
#include "app/l10n/strings.hpp"
#include "app/ui/glass.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "app/ui/theme.hpp"

#include <QFont>
#include <QQmlComponent>

#include <cstdlib>

namespace ondrel::app {
namespace {

using testing::ViewTest;

// Rounds to the nearest pixel and forces the alpha to 255, so the result compares directly with
// opaque colours such as 0xFFFFB84A, whatever alpha the grabbed image holds.
QRgb pixelAt(const QImage& image, QPointF point) {
    return image.pixel(point.toPoint()) | 0xFF000000u;
}

// The size a text item draws at, in its own unit.
double textSizeOf(const QQuickItem* text) {
    // QFont reports a pixel size of -1 when the size was set in points, so a positive value means
    // the text was sized in pixels. The result has no unit of its own: 11 is pixels for "pixels"
    // and points for "ten".
    const QFont font = text->property("font").value<QFont>();
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

// Walks one view from a wide window to a phone-sized one and back. The wide pass comes first to
// record that every text starts at its own size, and the last pass proves that the raise kept that
// size instead of overwriting it.
TEST_F(ViewTest, PhoneLayoutRaisesSmallTextAndGivesItBack) {
    // The canvas binds its size to the window, so the window must be wide before the view is made;
    // otherwise the first check would already see the phone layout.
    window->resize(1280, 800);
    QQuickItem* view = show(R"(
        FixedCanvas {
            width: Window.width; height: Window.height
            property alias later: later
            property alias dialog: dialog
            property real bound: 11
            child: Column {
                Text { objectName: "ten"; text: "ten"; font.pointSize: 10 }
                Text { objectName: "eleven-half"; text: "eleven and a half"; font.pointSize: 11.5 }
                Text { objectName: "nine"; text: "nine"; font.pointSize: 9 }
                Text { objectName: "twelve"; text: "twelve"; font.pointSize: 12 }
                Text { objectName: "pixels"; text: "pixels"; font.pixelSize: 11 }
                Text { objectName: "bound"; text: "bound"; font.pointSize: parent.parent.bound }
                Label { objectName: "label"; text: "label"; font.pointSize: 10 }
                TextField { objectName: "field"; text: "field"; font.pointSize: 11 }
                Loader {
                    id: later
                    active: false
                    sourceComponent: Text { objectName: "later"; text: "later"; font.pointSize: 10.5 }
                }
                Popup {
                    id: dialog
                    Text { objectName: "in-popup"; text: "in a pop-up"; font.pointSize: 11 }
                }
            }
        })");
    ASSERT_NE(view, nullptr);
    // Looks the text up again on every call, because "later" does not exist until its Loader is
    // activated. With several matches the last one counts, and with none the result is null, which
    // textSizeOf would dereference.
    const auto text = [&](const char* name) {
        QQuickItem* found = nullptr;
        for (QQuickItem* item : view->findChildren<QQuickItem*>(QString::fromLatin1(name))) found = item;
        return found;
    };
    // Both sizes are in the text's own unit, points or pixels, as textSizeOf returns them.
    struct Case {
        const char* name;
        double own;
        double onPhone;
    };
    // Sizes of 10, 11 and 11.5 go up to 12, while 12 stays and 9 is left alone, so the raise has a
    // lower limit as well as an upper one. The pixel-sized text and the Controls types follow the
    // same rule as plain Text.
    const std::vector<Case> cases{{"ten", 10, 12},  {"eleven-half", 11.5, 12}, {"nine", 9, 9},   {"twelve", 12, 12},
                                  {"pixels", 11, 12}, {"bound", 11, 12},        {"label", 10, 12}, {"field", 11, 12}};
    for (const Case& c : cases) EXPECT_EQ(textSizeOf(text(c.name)), c.own) << c.name;

    // The phone layout: its smallest window, 640 × 400.
    window->resize(640, 400);
    // The resize reaches the QML bindings through the event loop, so the test waits for the canvas
    // to report the phone layout before it reads any size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->property("phone").toBool(); }));
    for (const Case& c : cases) EXPECT_EQ(textSizeOf(text(c.name)), c.onPhone) << c.name;
    // Texts made later, on the page or in a pop-up, are raised too; a binding's new size as well.
    qvariant_cast<QObject*>(view->property("later"))->setProperty("active", true);
    // The pop-up is reached by name through the meta-object, so the test needs no C++ type for it.
    // It stays open to the end, as its text is measured again in the wide window.
    QMetaObject::invokeMethod(qvariant_cast<QObject*>(view->property("dialog")), "open");
    settle();
    // These two must stop the test on failure, since textSizeOf reads through the pointer without
    // a check.
    ASSERT_NE(text("later"), nullptr);
    ASSERT_NE(text("in-popup"), nullptr);
    EXPECT_EQ(textSizeOf(text("later")), 12);
    EXPECT_EQ(textSizeOf(text("in-popup")), 12);
    // 10 is below 12, so the text still shows 12. The size is read straight after the change,
    // without settling, so the raise has to happen along with the binding's update.
    view->setProperty("bound", 10);
    EXPECT_EQ(textSizeOf(text("bound")), 12);
    // 14 is already above the raised size and must come through untouched; a fixed 12 for every
    // text would fail here.
    view->setProperty("bound", 14);
    EXPECT_EQ(textSizeOf(text("bound")), 14);
    // Back to 11, the size the table holds as this text's own, so that the last pass over the
    // cases still applies.
    view->setProperty("bound", 11);

    // A narrow portrait window is a phone too; a wide one gives every text its own size back.
    window->resize(560, 900);
    // The phone property is already true from the 640 × 400 window, so waiting for it would return
    // at once and prove nothing about this size.
    settle();
    EXPECT_EQ(textSizeOf(text("ten")), 12);
    window->resize(1280, 800);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view->property("phone").toBool(); }));
    for (const Case& c : cases) EXPECT_EQ(textSizeOf(text(c.name)), c.own) << c.name;
    // These two were created while the phone layout was on, so they never had a wide pass before.
    // Their own sizes, 10.5 and 11, must have been kept when they were raised.
    EXPECT_EQ(textSizeOf(text("later")), 10.5);
    EXPECT_EQ(textSizeOf(text("in-popup")), 11);
}

// Checks the tile first by its geometry and then by the colours in the grabbed image, with the
// sample points taken from the measured rectangles so that they follow the layout.
TEST_F(ViewTest, LevelTileMeterForFullScale) {
    QQuickItem* view = show(R"(
        Item {
            width: 200; height: 120
            LevelTile { x: 20; y: 10; label: "Input"; level: 1; gain: -3 }
        })");
    ASSERT_NE(view, nullptr);
    const QRectF box = rectOf(find("level-box"));
    EXPECT_EQ(box.size(), QSizeF(64, 52));
    const QRectF track = rectOf(find("level-track"));
    const QRectF bar = rectOf(find("level-bar"));
    // A level of 1 fills 60 of 66 parts of the track, about 91 %, which leaves a strip free above
    // full scale. The tolerance covers the fraction.
    EXPECT_NEAR(bar.height(), track.height() * 60 / 66, 0.01);
    // The bar stands on the bottom of the track and grows upward, so the free strip is at the top,
    // where the empty track is sampled below.
    EXPECT_EQ(bar.bottom(), track.bottom());
    EXPECT_EQ(find("level-gain")->property("text").toString(), "-3 dB");
    const QImage image = grab();
    EXPECT_EQ(pixelAt(image, {bar.center().x(), bar.bottom() - 4}), 0xFFFFB84Au);          // accent
    EXPECT_EQ(pixelAt(image, {track.center().x(), track.top() + 1}), darkPalette.background); // empty track
    // A point near the box's right edge, beside the track, shows the box's own fill.
    EXPECT_EQ(pixelAt(image, {box.right() - 3, box.top() + 8}), darkPalette.raised);
    const QRectF label = rectOf(find("level-label"));
    EXPECT_NEAR(label.top() - box.bottom(), 5, 0.01);
}

// Measures the bar's three pills on a first route and on a pushed one. Both routes come from the
// same component, so their bars share object names and have to be searched for within their own
// page.
TEST_F(ViewTest, GlassBarPills) {
    QQuickItem* view = show(R"(
        Item {
            width: 600; height: 300
            StackView {
                id: stack
                objectName: "stack"
                anchors.fill: parent
                initialItem: page
            }
            Component {
                id: page
                Item {
                    id: route
                    property alias bar: bar
                    GlassBar {
                        id: bar
                        objectName: "bar"
                        width: parent.width
                        route: route
                        title: "Presets"
                        actions: Component { Rectangle { implicitWidth: 30; implicitHeight: 30; color: "red" } }
                    }
                }
            }
            Component {
                id: viewTitle
                Rectangle { implicitWidth: 50; implicitHeight: 20 }
            }
            function push() { stack.push(page, {}) }
            property Component viewTitle: viewTitle
        })");
    ASSERT_NE(view, nullptr);
    auto* stack = find("stack");
    // The page is made by the StackView from its component, so it is reached through currentItem
    // and not through an id.
    auto* first = qvariant_cast<QQuickItem*>(stack->property("currentItem"));
    ASSERT_NE(first, nullptr);
    auto* bar = first->findChild<QQuickItem*>("bar");
    auto* leading = bar->findChild<QQuickItem*>("glass-bar-leading");
    auto* title = bar->findChild<QQuickItem*>("glass-bar-title");
    auto* actions = bar->findChild<QQuickItem*>("glass-bar-actions");
    // The 64 is made up of 10 above the pills, their height of 48 and 6 left below, as the title's
    // top and height show.
    EXPECT_EQ(bar->implicitHeight(), 64);
    EXPECT_FALSE(leading->isVisible());  // the first route: no back button
    const QRectF titleRect = rectOf(title);
    EXPECT_EQ(titleRect.height(), 48);
    EXPECT_EQ(titleRect.top(), 10);
    // With the back button hidden, the title takes the bar's left margin itself and leaves no gap
    // for the missing pill.
    EXPECT_EQ(titleRect.left(), 10);
    auto* text = title->findChild<QQuickItem*>("glass-bar-title-text");
    ASSERT_NE(text, nullptr);
    // A text title has 18 of padding on each side. Text widths are fractional, hence the tolerance
    // of half a pixel.
    EXPECT_NEAR(titleRect.width(), text->width() + 2 * 18, 0.5);
    const QRectF actionsRect = rectOf(actions);
    EXPECT_EQ(actionsRect.right(), 600 - 10);
    EXPECT_EQ(actionsRect.height(), 48);
    // The red action is 30 wide and gets 4 on each side, so the pill is 38 wide.
    EXPECT_NEAR(actionsRect.width(), 30 + 2 * 4, 0.01);

    // A view as the title gets 4 of padding.
    bar->setProperty("title", view->property("viewTitle"));
    // The title changes from a string to a component, so the new item has to be made and laid out
    // before it is measured: 50 plus twice 4 is 58.
    settle();
    EXPECT_NEAR(rectOf(title).width(), 50 + 2 * 4, 0.01);

    // A pushed route shows the back button.
    QMetaObject::invokeMethod(view, "push");
    settle();
    auto* second = qvariant_cast<QQuickItem*>(stack->property("currentItem"));
    // Guards against reading the old page again: the first route still exists under the new one,
    // and its bar has the same names.
    ASSERT_NE(second, first);
    auto* secondBar = second->findChild<QQuickItem*>("bar");
    auto* back = secondBar->findChild<QQuickItem*>("glass-bar-leading");
    EXPECT_TRUE(back->isVisible());
    EXPECT_NE(back->findChild<QQuickItem*>("glass-bar-back"), nullptr);
    const QRectF backRect = rectOf(back);
    EXPECT_EQ(backRect.left(), 10);
    EXPECT_EQ(backRect.height(), 48);
    // Once the back button shows, the title no longer starts at the margin of 10 but 8 to the
    // right of the button's pill.
    EXPECT_NEAR(rectOf(secondBar->findChild<QQuickItem*>("glass-bar-title")).left(), backRect.right() + 8, 0.01);
}

TEST_F(ViewTest, PreAlphaTagInBothLanguages) {
    // The property "reading" copies the attached accessible name into a plain property that C++
    // can read from the view. The Control is there to carry the French locale to the tag it holds.
    QQuickItem* view = show(R"(
        Item {
            width: 300; height: 200
            property alias english: english
            property alias french: french
            property string reading: english.Accessible.name
            PreAlphaTag { id: english; x: 40; y: 40; tilted: true }
            Control {
                x: 40; y: 120
                locale: Qt.locale("fr_FR")
                contentItem: PreAlphaTag { id: french }
            }
        })");
    ASSERT_NE(view, nullptr);
    auto* english = qvariant_cast<QQuickItem*>(view->property("english"));
    auto* french = qvariant_cast<QQuickItem*>(view->property("french"));
    EXPECT_EQ(english->objectName(), "pre-alpha");
    EXPECT_EQ(english->findChild<QQuickItem*>("pre-alpha-text")->property("text").toString(), "PRE-ALPHA");
    EXPECT_EQ(french->findChild<QQuickItem*>("pre-alpha-text")->property("text").toString(),
              QString::fromUtf8("PRÉ-ALPHA"));
    auto* box = english->findChild<QQuickItem*>("pre-alpha-box");
    // Qt counts rotation clockwise, so -4 tilts the tag slightly to the left, about its centre.
    // Points in the box have to go through mapToScene below, as a plain offset would miss them.
    EXPECT_EQ(box->rotation(), -4);
    EXPECT_EQ(box->transformOrigin(), QQuickItem::Center);
    // The accessible name joins the tag's words and its explanation, so a screen reader gets both.
    EXPECT_EQ(view->property("reading").toString(), S(false).preAlpha() + ". " + S(false).preAlphaNote());
    EXPECT_TRUE(english->property("fontLoaded").toBool());
    const QImage image = grab();
    // With ONDREL_SHOTS set to a directory, the picture is also kept there as pre_alpha.png. The
    // save does not create the directory, and its result is not checked, so a failed save leaves
    // the test's outcome alone.
    if (const char* out = std::getenv("ONDREL_SHOTS")) image.save(QString::fromLocal8Bit(out) + "/pre_alpha.png");
    // Inside the box's left padding, wherever the tilt puts it: the fill under the text's pink
    // glow, pinker than the fill alone and never paler than it.
    const QRgb padding = pixelAt(image, box->mapToScene(QPointF(3, box->height() / 2)));
    EXPECT_GT(qRed(padding), 0x2A);
    EXPECT_GT(qBlue(padding), 0x24);
    EXPECT_GE(qGreen(padding), 0x14);
    // The upper limit on green keeps the sample a dark pink; a point that landed on bright text or
    // a pale wash would go over it.
    EXPECT_LT(qGreen(padding), 0x40);
    // The tag glows pink around it, over the black window, fading with the distance.
    const QRgb near = pixelAt(image, box->mapToScene(QPointF(-2, box->height() / 2)));
    // Both points lie left of the box in its own coordinates, 2 and 14 from the edge, at half its
    // height, so they differ only in their distance from it.
    const QRgb far = pixelAt(image, box->mapToScene(QPointF(-14, box->height() / 2)));
    EXPECT_GT(qRed(near), 24);
    // Red has to lead green by more than 12, so a neutral grey glow would not pass for the pink
    // one.
    EXPECT_GT(qRed(near), qGreen(near) + 12);
    EXPECT_LT(qRed(far), qRed(near));
    // The text glows in the same pink, under the text itself, in its font.
    auto* textGlow = english->findChild<QQuickItem*>("pre-alpha-text-glow");
    auto* mark = english->findChild<QQuickItem*>("pre-alpha-text");
    ASSERT_NE(textGlow, nullptr);
    EXPECT_EQ(textGlow->property("text").toString(), "PRE-ALPHA");
    // The glow repeats the same words in the same font, so its letter shapes match the ones drawn
    // over it.
    EXPECT_EQ(textGlow->property("font").value<QFont>(), mark->property("font").value<QFont>());
    // The value is alpha first: 0xCC is 204 of 255, so the pink is 80 % opaque.
    EXPECT_EQ(textGlow->property("color").value<QColor>().rgba(), 0xCCFF5CAAu);
    EXPECT_EQ(textGlow->property("blur").toDouble(), 6);
    EXPECT_LT(textGlow->z(), mark->z() + 1);
}

TEST_F(ViewTest, ABannerHasNoGlowAroundIt) {
    QQuickItem* view = show(R"(
        Item {
            width: 300; height: 100
            PreAlphaTag { x: 0; y: 40; width: 300; banner: true }
        })");
    ASSERT_NE(view, nullptr);
    auto* glow = view->findChild<QQuickItem*>("pre-alpha-glow");
    // The glow item exists in a banner too and is only hidden, so the test asks for its visibility
    // and not for its absence.
    ASSERT_NE(glow, nullptr);
    EXPECT_FALSE(glow->isVisible());
    // Above the band the window stays black.
    EXPECT_EQ(pixelAt(grab(), {150, 37}), 0xFF000000u);
}

// Drags a block with real mouse events and samples the shadow while the button is still down,
// since the held copy is what casts it.
TEST_F(ViewTest, AHeldBlockCastsASoftShadow) {
    QQuickItem* view = show(R"(
        Item {
            width: 400; height: 300
            Rectangle { anchors.fill: parent; color: "#808080" }
            Movable {
                x: 40; y: 40; width: 120; height: 60
                controller: null
                blockId: 7
                Rectangle { width: 120; height: 60; color: "#404040" }
            }
        })");
    ASSERT_NE(view, nullptr);
    // The point (60, 60) lies inside the block, which covers 40 to 160 across and 40 to 100 down.
    QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(60, 60));
    // The pointer moves in twelve small steps to (60 + 144, 60 + 120), which is (204, 180). The
    // wait after each step runs the event loop, so the scene can follow the pointer.
    for (int step = 1; step <= 12; ++step) {
        QTest::mouseMove(window.get(), QPoint(60 + step * 12, 60 + step * 10));
        QTest::qWait(16);
    }
    auto* held = view->findChild<QQuickItem*>("movable-held");
    ASSERT_NE(held, nullptr);
    // The held copy may show a little after the last move, so its visibility is waited for; its
    // rectangle and the picture mean nothing before that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return held->isVisible(); }));
    auto* shadow = held->findChild<QQuickItem*>("movable-held-shadow");
    ASSERT_NE(shadow, nullptr);
    // Black at 0x99, which is 153 of 255 or 60 %.
    EXPECT_EQ(shadow->property("color").value<QColor>().rgba(), 0x99000000u);
    EXPECT_EQ(shadow->property("blur").toDouble(), 12);
    ASSERT_TRUE(drawn());
    const QImage image = grab();
    const QRectF pill = rectOf(held);
    // Darker than the grey just outside the pill, back to the grey far from it.
    EXPECT_LT(qGray(pixelAt(image, {pill.center().x(), pill.bottom() + 3})), 0x70);
    // The far sample must equal the background exactly, so the shadow has to have ended completely
    // within 40 of the pill.
    EXPECT_EQ(pixelAt(image, {pill.center().x(), pill.bottom() + 40}), 0xFF808080u);
    // Released where the last step ended, so the release adds no movement and the drag ends within
    // this test.
    QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(204, 180));
}

// The opener sits in a light area of a dark app. The dialog must follow the app's current palette
// and not inherit the opener's.
TEST_F(ViewTest, DialogFromADaylightPageTakesTheCurrentPalette) {
    QQuickItem* view = show(R"(
        Item {
            width: 640; height: 480
            property alias opener: opener
            property Component body: Component {
                Rectangle { objectName: "dialog-body"; implicitWidth: 200; implicitHeight: 100; color: "transparent" }
            }
            OnDaylight {
                anchors.fill: parent
                Item { id: opener; objectName: "opener"; width: 10; height: 10 }
            }
        })");
    ASSERT_NE(view, nullptr);
    auto* opener = qvariant_cast<QQuickItem*>(view->property("opener"));
    // Confirms that the opener really is light; without this, a dark dialog would prove nothing.
    EXPECT_EQ(paletteOf(opener), lightPalette);
    auto* body = qvariant_cast<QQmlComponent*>(view->property("body"));
    QObject* dialog = openAppDialog(opener, body, true);
    ASSERT_NE(dialog, nullptr);
    settle();
    auto* content = qvariant_cast<QQuickItem*>(dialog->property("contentItem"));
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(paletteOf(content), darkPalette);
    EXPECT_FALSE(overDaylight(content));
    const QImage image = grab();
    const QRectF card = rectOf(content);
    // The body is transparent, so the centre of the content shows the card painted behind it.
    EXPECT_EQ(pixelAt(image, card.center()), darkPalette.surface);
    // A QML function with untyped parameters takes QVariants, so the value has to be passed as one
    // for the call to be found.
    QMetaObject::invokeMethod(dialog, "done", Q_ARG(QVariant, QVariant(7)));
    settle();
}

// In a dialog, Enter and Return press the button that has the keyboard, a field's Enter stays
// the field's, and Escape cancels.
TEST_F(ViewTest, EnterPressesTheFocusedButtonOfADialogAndEscapeCancels) {
    // The buttons reach the dialog through the Column's parent, which carries it as a property.
    // The Column counts the field's accepted signals, so the test can tell a key the field took
    // from one that went nowhere.
    QQuickItem* view = show(R"(
        Item {
            width: 640; height: 480
            property Component body: Component {
                Column {
                    objectName: "dialog-body"
                    property int fieldEnters: 0
                    TextField { objectName: "field"; focus: true; onAccepted: parent.fieldEnters += 1 }
                    Button { objectName: "no"; text: "No"; onClicked: parent.parent.dialog.done("no") }
                    Button { objectName: "yes"; text: "Yes"; onClicked: parent.parent.dialog.done("yes") }
                }
            }
        })");
    ASSERT_NE(view, nullptr);
    auto* body = qvariant_cast<QQmlComponent*>(view->property("body"));
    struct Case {
        const char* focus;  // the item given the keyboard
        Qt::Key key;
        QVariant value;     // what the dialog closes with; invalid while it stays open
    };
    // Return and Enter are different keys in Qt, the main one and the keypad's, so each has a
    // case. Escape is sent with "yes" focused, to show that it cancels even then instead of
    // answering "yes".
    const Case cases[] = {
        {"yes", Qt::Key_Return, QStringLiteral("yes")},
        {"no", Qt::Key_Enter, QStringLiteral("no")},
        {"yes", Qt::Key_Space, QStringLiteral("yes")},
        {"yes", Qt::Key_Escape, QVariant()},
        {"field", Qt::Key_Return, QVariant()},
    };
    for (const Case& c : cases) {
        // A fresh dialog for each case, so the field's count starts at 0 and no focus carries over
        // from the case before.
        QObject* dialog = openAppDialog(view, body, true);
        ASSERT_NE(dialog, nullptr);
        QVariant closedWith;
        bool closed = false;
        // The dialog is known only as a QObject, so its signal is connected by name. Once
        // finished, it is deleted from the event loop, and the pointers into it must not be used
        // after a case that closed it.
        QObject::connect(dialog, SIGNAL(finished(QVariant)), dialog, SLOT(deleteLater()));
        // A signal connected by name needs a slot to go to and cannot call a lambda. The relay
        // takes the value in its slot and passes it on through a typed signal, which can.
        auto* relay = new DialogRelay(view);
        QObject::connect(dialog, SIGNAL(finished(QVariant)), relay, SLOT(take(QVariant)));
        // The lambda refers to locals of this pass of the loop while its context, the view, lives
        // on, so the connection has to be gone before the pass ends.
        QObject::connect(relay, &DialogRelay::finished, view, [&](const QVariant& value) {
            closed = true;
            closedWith = value;
        });
        settle();
        auto* content = qvariant_cast<QQuickItem*>(dialog->property("contentItem"));
        auto* focus = content->findChild<QQuickItem*>(QString::fromLatin1(c.focus));
        ASSERT_NE(focus, nullptr);
        // The field asks for the focus itself, so the item under test has to be given it
        // explicitly before the key is sent.
        focus->forceActiveFocus();
        QTest::keyClick(window.get(), c.key);
        settle();
        const std::string what = std::string(c.focus) + " key " + std::to_string(c.key);
        // Escape has its own branch because an invalid value alone is ambiguous: it stands both
        // for a cancelled dialog and for one that stayed open.
        if (c.key == Qt::Key_Escape) {
            EXPECT_TRUE(closed) << what;
            EXPECT_FALSE(closedWith.isValid()) << what;
        } else if (c.value.isValid()) {
            EXPECT_TRUE(closed) << what;
            EXPECT_EQ(closedWith, c.value) << what;
        } else {
            EXPECT_FALSE(closed) << what;
            // The dialog is still open here, so its content can be read. A count of 1 shows that
            // the field received the key and kept it.
            EXPECT_EQ(content->findChild<QQuickItem*>("dialog-body")->property("fieldEnters").toInt(), 1);
            // Closes the dialog by hand, so it does not stay open over the next one.
            QMetaObject::invokeMethod(dialog, "done", Q_ARG(QVariant, QVariant()));
            settle();
        }
        // Ends the relay's connection before the locals its lambda refers to go out of scope.
        QObject::disconnect(relay, nullptr, view, nullptr);
        delete relay;
    }
}

TEST_F(ViewTest, OnBackdropReThemesOnlyInTheLightAppearance) {
    QQuickItem* view = show(R"(
        Item {
            width: 100; height: 100
            property alias inner: inner
            OnBackdrop {
                objectName: "backdrop"
                anchors.fill: parent
                Rectangle { id: inner; anchors.fill: parent; color: inner.Look.surface }
            }
        })");
    ASSERT_NE(view, nullptr);
    auto* onBackdrop = find("backdrop");
    auto* inner = qvariant_cast<QQuickItem*>(view->property("inner"));
    // An empty value means the item sets no brightness of its own and its content takes the app's.
    EXPECT_FALSE(Look::of(onBackdrop)->own().has_value());  // dark appearance: nothing added
    EXPECT_EQ(pixelAt(grab(), {50, 50}), darkPalette.surface);

    // The palette changes while the view is alive, so the same items have to re-theme without
    // being made again.
    CurrentPalette::instance().set(lightPalette);
    settle();
    // Must stop the test when empty, as the next line dereferences the value.
    ASSERT_TRUE(Look::of(onBackdrop)->own().has_value());
    EXPECT_EQ(*Look::of(onBackdrop)->own(), Brightness::dark);
    EXPECT_EQ(paletteOf(inner), darkPalette);
    // The same colour as before the switch: to the content on the backdrop, the light appearance
    // makes no visible difference.
    EXPECT_EQ(pixelAt(grab(), {50, 50}), darkPalette.surface);
}

TEST_F(ViewTest, GlassOverDaylightIsLightAndDarkElsewhere) {
    // Set before the view is made, so both glasses are created under the light palette; the one
    // outside the daylight area has to turn dark on its own.
    CurrentPalette::instance().set(lightPalette);
    QQuickItem* view = show(R"(
        Item {
            width: 400; height: 200
            Rectangle { anchors.fill: parent; color: "#808080" }
            property alias day: day
            property alias night: night
            OnDaylight {
                x: 20; y: 20; width: 160; height: 160
                Glass { anchors.fill: parent; radius: 16
                    Rectangle { id: day; anchors.fill: parent; anchors.margins: 40; color: day.Look.surface }
                }
            }
            Glass { x: 220; y: 20; width: 160; height: 160; radius: 16
                Rectangle { id: night; anchors.fill: parent; anchors.margins: 40; color: night.Look.surface }
            }
        })");
    ASSERT_NE(view, nullptr);
    auto* day = qvariant_cast<QQuickItem*>(view->property("day"));
    auto* night = qvariant_cast<QQuickItem*>(view->property("night"));
    EXPECT_EQ(paletteOf(day), lightPalette);
    EXPECT_EQ(paletteOf(night), darkPalette);  // dark though the app is light
    const QImage image = grab();
    // The tint: the light background over the grey by daylight, the dark one elsewhere.
    const QRgb dayTint = pixelAt(image, {30, 100});
    // Both samples are 10 inside their glass, while the inner rectangles start 40 in, so they hit
    // bare glass over the grey. That grey is 0x80, which makes it the dividing line for the two
    // checks.
    const QRgb nightTint = pixelAt(image, {230, 100});
    EXPECT_GT(qGray(dayTint), 0x80);
    EXPECT_LT(qGray(nightTint), 0x80);
    // No program on the software scene graph: no refraction layer.
    EXPECT_EQ(view->findChild<QQuickItem*>("glass-refraction")->property("active").toBool(), false);
}

}  // namespace
}  // namespace ondrel::app
