// The tools page and its two music tools drawn offscreen (software scene graph): the bar's menus,
// the phone's icon tabs, the erase dialog over a store on disk with and without a signed-in
// account, the circle's square and key buttons at several room sizes, its wide layout on a
// landscape phone, and the fretboard tool's highlighted position scrolled to the top.
#include "app/rig/kept_data.hpp"
#include "app/rig/preset_store_io.hpp"
#include "app/protocol/json.hpp"
#include "app/server/account.hpp"
#include "app/server/server.hpp"
#include "app/server/tests/http_fixture.hpp"
#include "app/ui/app_shell.hpp"
#include "app/ui/appearance.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/music_tools_page/circle_of_fifths_tool.hpp"
#include "app/ui/tests/app_shell_fixture.hpp"
#include "app/ui/music_tools_page/fretboard_tool.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "app/ui/tools_page/tools_page.hpp"

#include <QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace ondrel::app {
namespace {

// Shared helpers for the page, circle and fretboard tests: items are looked up by objectName and
// used through the window, so a click lands where the layout really put the item. The derived
// fixtures add only what builds their own subject.
class ToolsViewTest : public testing::ViewTest {
  protected:
    // An item of the page or of the window's overlay (the dialogs and menus sit there).
    QQuickItem* item(const char* name) const {
        // Two searches in turn: first the QObject children of the shown root, then the visual tree
        // of the whole window. With no root the first is skipped, and the result is null when
        // neither finds the name, so callers check it before use.
        const QString key = QString::fromLatin1(name);
        if (QQuickItem* found = root ? root->findChild<QQuickItem*>(key) : nullptr) return found;
        // Starts from the content item's visual parent when it has one, so that siblings of the
        // content item are searched as well.
        QQuickItem* top = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        return inTree(top, key);
    }
    // Depth-first walk over visual children, which finds items whose QObject parent lies
    // elsewhere. The first match in child order wins and top itself is not compared, so passing
    // one tool as top limits the search to that tool when a name occurs twice on the page.
    static QQuickItem* inTree(QQuickItem* top, const QString& key) {
        for (QQuickItem* child : top->childItems()) {
            if (child->objectName() == key) return child;
            if (QQuickItem* found = inTree(child, key)) return found;
        }
        return nullptr;
    }
    // An item that does not exist counts as not shown, so a false result alone does not tell a
    // hidden item from one that was not built. isVisible also takes hidden ancestors into account.
    bool shown(const char* name) const {
        QQuickItem* found = item(name);
        return found != nullptr && found->isVisible();
    }
    void click(const char* name) {
        QQuickItem* found = item(name);
        // A fatal assertion leaves only this helper, not the calling test: after a missing item
        // the test carries on, with the failure already recorded.
        ASSERT_NE(found, nullptr) << name;
        // The press goes to the window at the item's centre, so whatever lies on top at that point
        // receives it.
        QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(found).center().toPoint());
    }
    bool waitFor(const std::function<bool()>& done) {
        // Up to 200 rounds of 25 ms, about five seconds, with the event loop running in between so
        // that animations, loaders and coroutines can advance. The condition is evaluated many
        // times and once more at the end, so it must have no side effects.
        for (int i = 0; i < 200 && !done(); ++i) QTest::qWait(25);
        return done();
    }
    // The page's rectangle of an item relative to another.
    static QPointF offset(const QQuickItem* item, const QQuickItem* from) {
        // The difference of the two top left corners: y is 0 when the item stands level with the
        // top of from, which is how the fretboard test recognises a caption scrolled to the top.
        return rectOf(item).topLeft() - rectOf(from).topLeft();
    }
};

// ---- the page ----

class ToolsPageViewTest : public ToolsViewTest {
  protected:
    // Puts one entry named options on disk, so that an erase has something to remove and the tests
    // can tell an erased store from an untouched one through names().
    void SetUp() override {
        ToolsViewTest::SetUp();
        ASSERT_TRUE(home.isValid());
        store = std::make_unique<FilePresetStore>(home.path());
        QCoro::waitFor(store->writeData("options", std::make_shared<const Json>(Json{{"hints", false}})));
        // KeptData takes two coroutine callbacks besides the store. Neither has work to do here;
        // the failing erase test passes one that throws instead.
        auto nothing = []() -> QCoro::Task<> { co_return; };
        kept = std::make_unique<KeptData>(*store, nothing, nothing);
    }
    // The order matters: the page's model was given a plain pointer to kept, and kept was built on
    // a reference to the store, so the view is torn down first, then kept, then the store.
    void TearDown() override {
        ToolsViewTest::TearDown();
        kept.reset();
        store.reset();
    }
    // Builds the page inside an item of the window's current size and returns its model, or null
    // when the QML fails to load or the page is not found. A test that wants another size must
    // resize the window first.
    ToolsPageModel* showPage(const char* around = nullptr) {
        QByteArray qml = "ToolsPage { objectName: \"page\"; anchors.fill: parent }";
        // The given QML wraps the page: the word PAGE in it is replaced by the page's own text, so
        // a scope such as "AccountScope { ... PAGE }" becomes the page's parent.
        if (around != nullptr) qml = QByteArray(around).replace("PAGE", qml);
        if (show("Item { width: " + QByteArray::number(window->width()) + "; height: " +
                 QByteArray::number(window->height()) + "\n" + qml + " }") == nullptr)
            return nullptr;
        auto* page = root->findChild<QQuickItem*>(QStringLiteral("page"));
        if (page == nullptr) return nullptr;
        auto* model = qobject_cast<ToolsPageModel*>(page->property("model").value<QObject*>());
        settle();
        return model;
    }
    // Reads the entry names back from the store itself, not from the model, so a check on them
    // proves what is on disk.
    std::vector<std::string> names() { return QCoro::waitFor(store->dataNames()); }

    // Declared before the store and the kept data, so the directory is removed only after both are
    // gone, as members are destroyed in reverse order.
    QTemporaryDir home;
    std::unique_ptr<FilePresetStore> store;
    std::unique_ptr<KeptData> kept;
};

TEST_F(ToolsPageViewTest, WithoutKeptDataTheBarHasOnlyTheAppearanceMenu) {
    ToolsPageModel* model = showPage();
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(shown("kept-data"));
    EXPECT_TRUE(shown("appearance"));
    // Handing over the kept data after the page is built must be enough to bring its button up,
    // without building the page again.
    model->setKept(kept.get());
    settle();
    EXPECT_TRUE(shown("kept-data"));
    // The page opens on the fretboard; only the tab on screen is built.
    EXPECT_NE(item("tools-fretboard"), nullptr);
    EXPECT_EQ(item("tools-circle"), nullptr);
    model->setTab(1);
    // Waits for both halves of the switch, the new tool built and the old one gone, since either
    // can happen a few event loop turns after setTab.
    ASSERT_TRUE(waitFor([&] { return item("tools-circle") != nullptr && item("tools-fretboard") == nullptr; }));
    model->setTab(2);
    ASSERT_TRUE(waitFor([&] { return shown("tuner-mute"); }));
}

// The bar's menus open under their buttons at the window's right end: each keeps 8 pixels from
// every edge of the window rather than running against it.
TEST_F(ToolsPageViewTest, TheBarsMenusKeepClearOfTheWindowsEdges) {
    ToolsPageModel* model = showPage();
    ASSERT_NE(model, nullptr);
    model->setKept(kept.get());
    settle();
    for (const auto& [button, name] : {std::pair{"kept-data", "kept-data-menu"}, std::pair{"appearance", "appearance-menu"}}) {
        auto* menu = root->findChild<QObject*>(QString::fromLatin1(name));
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_EQ(menu->property("margins").toReal(), 8) << name;
        click(button);
        // Waits for opened rather than visible: a popup is already visible while its opening
        // transition runs, and its place is measured next.
        ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); })) << name;
        // The menu's own item, the content's pop-up frame, as it stands in the window.
        QQuickItem* frame = menu->property("contentItem").value<QQuickItem*>();
        while (frame != nullptr && !frame->inherits("QQuickPopupItem")) frame = frame->parentItem();
        ASSERT_NE(frame, nullptr) << name;
        // Mapped into scene coordinates so that the frame can be compared with the window's own
        // edges. The half pixel in the checks absorbs rounding: in a window 1000 wide the right
        // edge may lie at 992.5 at most.
        const QRectF placed = frame->mapRectToScene(QRectF(0, 0, frame->width(), frame->height()));
        EXPECT_GE(placed.left(), 8 - 0.5) << name;
        EXPECT_GE(placed.top(), 8 - 0.5) << name;
        EXPECT_LE(placed.right(), window->width() - 8 + 0.5) << name << " ends at " << placed.right();
        EXPECT_LE(placed.bottom(), window->height() - 8 + 0.5) << name;
        // The first menu must be fully gone before the next round, or it could take the click
        // meant for the second button.
        QMetaObject::invokeMethod(menu, "close");
        ASSERT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); })) << name;
    }
}

// The appearance menu checks the mode in force and only it, however its entries are chosen
// (the same one twice, then another).
TEST_F(ToolsPageViewTest, TheAppearanceMenuChecksTheModeInForceAlone) {
    testing::MemoryRecords records;
    Appearance appearance(records, Appearance::Mode::system);
    ToolsPageModel* model = showPage("AppearanceScopeBase { objectName: \"scope\"; anchors.fill: parent\nPAGE }");
    ASSERT_NE(model, nullptr);
    auto* scope = root->findChild<AppearanceScopeBase*>(QStringLiteral("scope"));
    ASSERT_NE(scope, nullptr);
    scope->setAppearance(&appearance);
    auto* menu = root->findChild<QObject*>(QStringLiteral("appearance-menu"));
    ASSERT_NE(menu, nullptr);
    // Sums up the three entries as one string in the order system, light, dark: ".x." means that
    // only light is checked. An entry that is not found counts as unchecked, so comparing the
    // whole string also shows a second mark left behind.
    const auto checks = [&] {
        std::string marks;
        for (const char* name : {"appearance-system", "appearance-light", "appearance-dark"})
            marks += item(name) != nullptr && item(name)->property("checked").toBool() ? 'x' : '.';
        return marks;
    };
    EXPECT_EQ(checks(), "x..");
    struct Choice {
        const char* entry;
        Appearance::Mode mode;
        const char* marks;
    };
    // Dark is chosen twice because a checkable entry could toggle itself off on the second click,
    // which would give "..." instead of "..x".
    for (const Choice& choice : {Choice{"appearance-dark", Appearance::Mode::dark, "..x"},
                                 Choice{"appearance-dark", Appearance::Mode::dark, "..x"},
                                 Choice{"appearance-light", Appearance::Mode::light, ".x."},
                                 Choice{"appearance-system", Appearance::Mode::system, "x.."}}) {
        click("appearance");
        ASSERT_TRUE(waitFor([&] { return menu->property("opened").toBool(); })) << choice.entry;
        ASSERT_TRUE(drawn());
        click(choice.entry);
        ASSERT_TRUE(waitFor([&] { return !menu->property("visible").toBool(); })) << choice.entry;
        EXPECT_EQ(appearance.mode(), choice.mode) << choice.entry;
        EXPECT_EQ(checks(), choice.marks) << choice.entry;
    }
    // The appearance is local and dies with this function while the page lives on until TearDown,
    // so the scope must let go of it first.
    scope->setAppearance(nullptr);
}

TEST_F(ToolsPageViewTest, PhoneTabsShowIconsWithTheirLabelsAsTooltips) {
    for (const bool phone : {true, false}) {
        // A window 400 wide gives the phone's layout and one 1000 wide the full one. The size is
        // set before the page is built, since showPage copies it.
        window->resize(phone ? 400 : 1000, phone ? 780 : 700);
        ASSERT_NE(showPage(), nullptr);
        for (const char* key : {"fretboard", "circle", "tuner", "metronome"}) {
            const QByteArray tab = QByteArray("tools-tab-") + key;
            QQuickItem* button = item(tab.constData());
            ASSERT_NE(button, nullptr) << key;
            // These checks make icon and label exclusive: a phone shows the icon and moves the
            // label's words to the tooltip, while the wide bar shows the label and leaves the
            // tooltip empty.
            EXPECT_EQ(shown((QByteArray("tools-tab-icon-") + key).constData()), phone) << key;
            EXPECT_EQ(shown((QByteArray("tools-tab-label-") + key).constData()), !phone) << key;
            EXPECT_EQ(button->property("tip").toString().isEmpty(), !phone) << key;
        }
        EXPECT_EQ(item("tools-tab-tuner")->property("tip").toString(), phone ? QStringLiteral("Tuner") : QString());
        // On a phone the label's text is empty as well, not just its item hidden.
        EXPECT_EQ(item("tools-tab-label-circle")->property("text").toString(), phone ? QString() : QStringLiteral("Circle of fifths"));
        // Drops the page before the window takes its next size, so each pass lays out a fresh one.
        root.reset();
    }
}

TEST_F(ToolsPageViewTest, TheEraseAsksFirstThenErasesAndTells) {
    ToolsPageModel* model = showPage();
    ASSERT_NE(model, nullptr);
    model->setKept(kept.get());
    QQuickItem* page = item("page");

    // Cancel erases nothing.
    QMetaObject::invokeMethod(page, "eraseAll");
    ASSERT_TRUE(waitFor([&] { return shown("kept-erase-confirm"); }));
    const QString body = item("kept-erase-body")->property("text").toString();
    EXPECT_TRUE(body.startsWith(QStringLiteral("Your presets and their snapshots, the last session")));
    // No account surrounds the page here, so the text must not speak of a server.
    EXPECT_FALSE(body.contains(QStringLiteral("server")));
    click("kept-erase-cancel");
    ASSERT_TRUE(waitFor([&] { return !shown("kept-erase-confirm"); }));
    // Gives an erase started by mistake the chance to run before the store is read back.
    settle();
    EXPECT_EQ(names(), std::vector<std::string>{"options"});
    EXPECT_FALSE(shown("tools-told"));

    QMetaObject::invokeMethod(page, "eraseAll");
    ASSERT_TRUE(waitFor([&] { return shown("kept-erase-confirm"); }));
    click("kept-erase-confirm");
    // The message is the sign that the erase has finished, so the store is read only after it
    // appears.
    ASSERT_TRUE(waitFor([&] { return shown("tools-told"); }));
    EXPECT_EQ(item("tools-told")->property("text").toString(), QStringLiteral("Your data was erased."));
    EXPECT_TRUE(names().empty());
}

TEST_F(ToolsPageViewTest, AFailingEraseIsCaughtAndShowsNothing) {
    // The co_return after the throw is not reached, but it makes the lambda a coroutine: the
    // exception is then carried by the task and surfaces where the task is awaited, not at the
    // call.
    auto failing = []() -> QCoro::Task<> {
        throw std::runtime_error("the store is gone");
        co_return;
    };
    auto nothing = []() -> QCoro::Task<> { co_return; };
    KeptData broken(*store, failing, nothing);
    ToolsPageModel* model = showPage();
    ASSERT_NE(model, nullptr);
    model->setKept(&broken);
    QMetaObject::invokeMethod(item("page"), "eraseAll");
    ASSERT_TRUE(waitFor([&] { return shown("kept-erase-confirm"); }));
    click("kept-erase-confirm");
    ASSERT_TRUE(waitFor([&] { return !shown("kept-erase-confirm"); }));
    // The absence of a message cannot be waited for, so a fixed time passes in which a wrong one
    // would have come up.
    QTest::qWait(200);
    EXPECT_FALSE(shown("tools-told"));
    // The page stays usable: the next erase asks again.
    QMetaObject::invokeMethod(item("page"), "eraseAll");
    EXPECT_TRUE(waitFor([&] { return shown("kept-erase-confirm"); }));
    click("kept-erase-cancel");
}

TEST_F(ToolsPageViewTest, ASignedInAccountAddsTheServerSentence) {
    // The order of these locals matters: the account holds on to the server and the store it was
    // given, so it is declared last and destroyed first.
    testing::HttpFixture http;
    std::unique_ptr<Server> server = Server::at(http.base());
    MemoryPresetStore accountStore;
    Account account(server.get(), accountStore);
    ToolsPageModel* model = showPage("AccountScope { objectName: \"scope\"; anchors.fill: parent\nPAGE }");
    ASSERT_NE(model, nullptr);
    model->setKept(kept.get());
    item("scope")->setProperty("account", QVariant::fromValue<QObject*>(&account));
    // Taken while signed out, this text is the baseline: signing in must append one paragraph to
    // it and change nothing else.
    const QString base = model->eraseBody();
    EXPECT_FALSE(base.contains(QStringLiteral("server")));  // an account, signed out

    // The reply has to be in place before signIn sends its request. waitFor then blocks until the
    // sign-in coroutine ends, so signedIn can be checked on the next line.
    http.reply("POST", "/sessions", 200, Json{{"token", "t"}, {"expires_at", "2099-01-01T00:00:00Z"}});
    QCoro::waitFor(account.signIn(QStringLiteral("a@b.c"), QStringLiteral("long enough pw")));
    ASSERT_TRUE(account.signedIn());
    EXPECT_EQ(model->eraseBody(),
              base + QStringLiteral("\n\nYour progress kept on the server is not erased: erase it from the Account page."));
    QMetaObject::invokeMethod(item("page"), "eraseAll");
    ASSERT_TRUE(waitFor([&] { return shown("kept-erase-confirm"); }));
    // The dialog must show the text for the account's present state, the one with the added
    // sentence.
    EXPECT_EQ(item("kept-erase-body")->property("text").toString(), model->eraseBody());
    click("kept-erase-cancel");
    ASSERT_TRUE(waitFor([&] { return !shown("kept-erase-confirm"); }));
}

// ---- in the shell ----

TEST_F(ToolsViewTest, TheShellBuildsThePageWithItsKeptDataSaverAndShownFlag) {
    // Registers the page before the shell is created so that the shell can offer it under "tools".
    // The registration is shared by the process, hence the clear at the end of the test.
    registerToolsPage();
    testing::ShellWorld world;
    window->resize(1000, 700);
    auto* shell = qobject_cast<AppShellBase*>(show("AppShell { width: 1000; height: 700 }"));
    ASSERT_NE(shell, nullptr);
    shell->start(world.services());
    world.welcome();
    // This saver is not run, so its answer of false does not matter: the test only checks that the
    // page's model received one.
    shell->setFileSaver([](QString, QString) -> QCoro::Task<bool> { co_return false; });
    shell->select(QStringLiteral("tools"));
    settle();
    // The shell holds the page in a loader, so the page itself is read from the loader's item
    // property once "tools" is selected.
    QQuickItem* loader = inTree(root.get(), QStringLiteral("page-tools"));
    ASSERT_NE(loader, nullptr);
    auto* page = loader->property("item").value<QQuickItem*>();
    ASSERT_NE(page, nullptr);
    auto* model = qobject_cast<ToolsPageModel*>(page->property("model").value<QObject*>());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->rig(), &world.rig);
    EXPECT_TRUE(model->active());
    EXPECT_TRUE(model->hasKept());
    EXPECT_EQ(model->kept(), shell->keptData());
    EXPECT_TRUE(model->saver());
    // The tuner is watched only while its tab is chosen and the page is on screen. Selecting
    // another page must release the watch, and coming back must take it up again without choosing
    // the tab anew.
    model->setTab(ToolsPageModel::tunerTab);
    EXPECT_TRUE(world.rig.tunerWatched());
    shell->select(QStringLiteral("rig"));
    settle();
    EXPECT_FALSE(model->active());
    EXPECT_FALSE(world.rig.tunerWatched());
    shell->select(QStringLiteral("tools"));
    settle();
    EXPECT_TRUE(world.rig.tunerWatched());
    // The shell was started on services of the local world, so it has to be destroyed before the
    // world goes out of scope.
    root.reset();
    ShellPages::clear();
}

// ---- the circle ----

class CircleViewTest : public ToolsViewTest {
  protected:
    // Gives the window and the tool the same size, so the tool decides its layout from exactly the
    // room passed in. Returns null when the QML fails to load.
    CircleOfFifthsToolModel* showCircle(int width, int height) {
        window->resize(width, height);
        if (show("CircleOfFifthsTool { objectName: \"tool\"; width: " + QByteArray::number(width) +
                 "; height: " + QByteArray::number(height) + " }") == nullptr)
            return nullptr;
        return qobject_cast<CircleOfFifthsToolModel*>(root->property("model").value<QObject*>());
    }
};

TEST_F(CircleViewTest, TheSquareAndTheKeyButtonsAtSeveralRoomSizes) {
    struct Case {
        int width, height;
        bool phone;
        double side;
    };
    // On a phone the square takes the width less 16 on either side, up to 400: 390 gives 358 and
    // 320 gives 288, while 560 would give 528 and is held at 400.
    for (const Case c : {Case{1000, 800, false, 400}, Case{700, 620, false, 400}, Case{390, 800, true, 358},
                         Case{560, 900, true, 400}, Case{320, 700, true, 288}}) {
        CircleOfFifthsToolModel* model = showCircle(c.width, c.height);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->phone(), c.phone) << c.width;
        QQuickItem* circle = item("circle-of-fifths");
        ASSERT_NE(circle, nullptr);
        EXPECT_DOUBLE_EQ(circle->width(), c.side) << c.width << "x" << c.height;
        EXPECT_DOUBLE_EQ(circle->height(), c.side);
        // On a phone the radius leaves half a button, 24, inside the square, so the outermost keys
        // just touch its edge: side 358 gives 179 - 24 = 155. Otherwise it is a fixed share of the
        // side: 0.38 * 400 = 152.
        const double r = c.phone ? c.side / 2 - 24 : 0.38 * c.side;
        for (int i = 0; i < 12; ++i) {
            QQuickItem* key = item(("circle-key-" + std::to_string(i)).c_str());
            ASSERT_NE(key, nullptr) << i;
            EXPECT_EQ(key->width(), c.phone ? 48 : 60);
            EXPECT_EQ(key->height(), c.phone ? 44 : 48);
            const QPointF centre = rectOf(key).center() - rectOf(circle).topLeft();
            // Keys go clockwise from the top in steps of 30 degrees, and y grows downwards, so the
            // cosine is subtracted. For side 400 and radius 152, key 3 has its centre at (352,
            // 200).
            const double a = i * std::numbers::pi / 6;
            EXPECT_NEAR(centre.x(), c.side / 2 + r * std::sin(a), 0.01) << i;
            EXPECT_NEAR(centre.y(), c.side / 2 - r * std::cos(a), 0.01) << i;
        }
        // Narrow: the texts stand under the circle, centred.
        QQuickItem* texts = item("circle-texts");
        EXPECT_GE(rectOf(texts).top(), rectOf(circle).bottom());
        root.reset();
    }
}

TEST_F(CircleViewTest, TheSelectedKeyIsDrawnOnTheRaisedColour) {
    CircleOfFifthsToolModel* model = showCircle(900, 700);
    ASSERT_NE(model, nullptr);
    // Samples the button 5 pixels in from its left edge at mid height, away from the text in the
    // middle. The picture is in device pixels and the rectangle in logical ones, so both
    // coordinates are scaled: at ratio 2 a left edge of 100 is read at 210.
    const auto at = [&](int key) {
        const QRectF r = rectOf(item(("circle-key-" + std::to_string(key)).c_str()));
        const QImage image = grab();
        const qreal ratio = image.devicePixelRatio();
        return image.pixelColor(QPoint(static_cast<int>((r.left() + 5) * ratio), static_cast<int>(r.center().y() * ratio)));
    };
    // Key 0 is selected at the start, so its background supplies the raised colour. It is kept in
    // a variable because key 0 loses that colour after the click.
    const QColor raised = item("circle-key-0")->property("background").value<QQuickItem*>()->property("color").value<QColor>();
    EXPECT_EQ(at(0).rgb(), raised.rgb());
    EXPECT_NE(at(6).rgb(), raised.rgb());
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(item("circle-key-6")).center().toPoint());
    settle();
    EXPECT_EQ(model->selected(), 6);
    // Key 6 is six fifths from C: F♯ with six sharps, the same pitch as G♭. Its neighbours are
    // keys 5 and 7, B and D♭.
    EXPECT_EQ(item("circle-signature")->property("text").toString(), QStringLiteral("6 sharps (enharmonic: G♭)"));
    EXPECT_EQ(item("circle-neighbours")->property("text").toString(), QStringLiteral("Neighbors: B · D♭"));
    EXPECT_EQ(at(6).rgb(), raised.rgb());
    EXPECT_NE(at(0).rgb(), raised.rgb());
}

TEST_F(CircleViewTest, ALandscapePhoneSetsTheTextsBesideTheCircle) {
    CircleOfFifthsToolModel* model = showCircle(800, 390);
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(model->wide());
    QQuickItem* circle = item("circle-of-fifths");
    QQuickItem* texts = item("circle-texts");
    // Here the height limits the square: 390 less 16 above and below is 358. The texts then start
    // at 16 + 358 + 24 = 398 and run to 784, 16 short of the right edge.
    EXPECT_DOUBLE_EQ(circle->width(), 358);
    EXPECT_DOUBLE_EQ(rectOf(circle).left(), 16);
    EXPECT_DOUBLE_EQ(rectOf(texts).left(), rectOf(circle).right() + 24);
    EXPECT_DOUBLE_EQ(rectOf(texts).top(), rectOf(circle).top());
    EXPECT_DOUBLE_EQ(rectOf(texts).right(), 800 - 16);
    EXPECT_EQ(item("circle-signature")->property("horizontalAlignment").toInt(), Qt::AlignLeft);
}

TEST_F(CircleViewTest, ALessonWithoutKeyFixesTheButtons) {
    window->resize(900, 700);
    // An empty controls list leaves the reader nothing to change, so the key given by the lesson
    // stays in force.
    ASSERT_NE(show("CircleOfFifthsTool { width: 900; height: 700; key: 4; controls: [] }"), nullptr);
    EXPECT_FALSE(item("circle-key-0")->isEnabled());
    // The click is sent to the disabled button on purpose: the signature must still be that of key
    // 4, E with its four sharps, and not that of key 0.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(item("circle-key-0")).center().toPoint());
    settle();
    EXPECT_EQ(item("circle-signature")->property("text").toString(), QStringLiteral("4 sharps"));
    EXPECT_TRUE(shown("tool-set-by-lesson"));
    EXPECT_EQ(item("tool-set-by-lesson")->property("text").toString(), QStringLiteral("Set by the lesson: key."));
}

// ---- the fretboard ----

TEST_F(ToolsViewTest, TheHighlightedPositionsCaptionIsScrolledToTheTop) {
    window->resize(900, 600);
    ASSERT_NE(show("FretboardTool { width: 900; height: 600; pattern: 1; system: 1; position: 3 }"), nullptr);
    QQuickItem* list = item("fretboard-list");
    ASSERT_NE(list, nullptr);
    QQuickItem* caption = item("fretboard-caption-3");
    ASSERT_NE(caption, nullptr);
    // The scrolling comes some time after the page is built, so the positions are read only once
    // the list has moved.
    ASSERT_TRUE(waitFor([&] { return list->property("contentY").toDouble() > 0; }));
    const double contentY = list->property("contentY").toDouble();
    // The furthest the list can scroll. A caption near the end may not reach the top: with content
    // of 1000 in a list of 400, scrolling stops at 600 and a caption at 700 stands at 100. The
    // check therefore accepts either the caption at the top or the list at its end.
    const double most = list->property("contentHeight").toDouble() - list->height();
    const double top = offset(caption, list).y();
    EXPECT_TRUE(std::abs(top) < 0.5 || std::abs(contentY - most) < 0.5) << top << " " << contentY << " " << most;
    EXPECT_EQ(caption->property("text").toString(), QStringLiteral("E shape"));
    EXPECT_TRUE(caption->property("font").value<QFont>().bold());
    EXPECT_EQ(caption->property("color").value<QColor>(), QColor(0xFF, 0xB8, 0x4A));
    EXPECT_FALSE(item("fretboard-caption-2")->property("font").value<QFont>().bold());
}

TEST_F(ToolsViewTest, ALessonSetHidesTheTuningBoxAndFixesTheControls) {
    window->resize(900, 600);
    // Two tools stand side by side with the same tuning: one with no limit on its controls, the
    // other leaving only the root to the reader.
    ASSERT_NE(show("Item { width: 900; height: 600\n"
                   "FretboardTool { objectName: \"free\"; width: 450; height: 600; tuning: [\"C2\", \"G2\", \"C3\", \"G3\", \"C4\", \"E4\"] }\n"
                   "FretboardTool { objectName: \"fixed\"; x: 450; width: 450; height: 600; pattern: 1; controls: [\"root\"];"
                   " tuning: [\"C2\", \"G2\", \"C3\", \"G3\", \"C4\", \"E4\"] } }"),
              nullptr);
    // Both tools use the same object names, so a lookup has to start inside the one that is meant.
    const auto in = [&](const char* tool, const char* name) {
        return inTree(item(tool), QString::fromLatin1(name));
    };
    EXPECT_TRUE(in("free", "fretboard-tuning-box")->isVisible());
    EXPECT_FALSE(in("free", "tool-set-by-lesson")->isVisible());
    // The given tuning matches none of the named ones, so the box stands on its entry for other
    // tunings.
    EXPECT_EQ(in("free", "fretboard-tuning")->property("currentIndex").toInt(), otherTuningIndex);
    EXPECT_FALSE(in("fixed", "fretboard-tuning-box")->isVisible());
    EXPECT_TRUE(in("fixed", "tool-set-by-lesson")->isVisible());
    // The sentence names the controls that the lesson did not leave open, so the root is missing
    // from it.
    EXPECT_EQ(in("fixed", "tool-set-by-lesson")->property("text").toString(),
              QStringLiteral("Set by the lesson: notes shown, positions, capo, tuning, frets shown, modes."));
    EXPECT_TRUE(in("fixed", "fretboard-root")->isEnabled());
    for (const char* name : {"fretboard-pattern", "fretboard-system", "fretboard-capo", "fretboard-tuning",
                             "fretboard-first-fret", "fretboard-last-fret", "fretboard-mode-0"})
        EXPECT_FALSE(in("fixed", name)->isEnabled()) << name;

    // A bad typed tuning shows the error under the box and the neck keeps its strings.
    auto* model = qobject_cast<FretboardToolModel*>(item("free")->property("model").value<QObject*>());
    ASSERT_NE(model, nullptr);
    // Two notes are too few for the neck. The text is refused with a message, and the neck goes on
    // showing the last good tuning instead of two strings.
    model->writeTuning(QStringLiteral("C2 G2"));
    settle();
    EXPECT_TRUE(in("free", "fretboard-tuning-invalid")->isVisible());
    EXPECT_EQ(in("free", "fretboard-neck")->property("strings").toStringList(),
              (QStringList{"C2", "G2", "C3", "G3", "C4", "E4"}));
}

TEST_F(ToolsViewTest, APhoneFoldsTheNeckSettingsIntoOneButton) {
    window->resize(400, 780);
    ASSERT_NE(show("FretboardTool { width: 400; height: 780 }"), nullptr);
    EXPECT_TRUE(shown("fretboard-neck-settings"));
    // While folded, the button sums up the settings it hides, so they can be read without opening
    // it. The arrow at the end of its text turns over when it is opened.
    EXPECT_EQ(item("fretboard-neck-settings")->property("text").toString(),
              QStringLiteral("Capo 0 · Standard · frets 0–17  ") + iconText(icon::expandMore));
    EXPECT_FALSE(shown("fretboard-capo"));
    click("fretboard-neck-settings");
    settle();
    EXPECT_TRUE(shown("fretboard-capo"));
    EXPECT_TRUE(shown("fretboard-last-fret"));
    // The unfolded settings must appear below the root's row, not over it.
    EXPECT_GT(rectOf(item("fretboard-capo")).top(), rectOf(item("fretboard-root")).top());
    EXPECT_TRUE(item("fretboard-neck-settings")->property("text").toString().endsWith(iconText(icon::expandLess)));
}

}  // namespace
}  // namespace ondrel::app
