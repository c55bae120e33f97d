// The snapshot bar and the presets dialog drawn offscreen over a preset book on the real engine
// host: the bar's height and chips, the dialog's size and its phone header.
#include "app/ui/qml_module.hpp"
#include "app/ui/tests/look_fixture.hpp"
#include "app/ui/tests/presets_fixture.hpp"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::runTask;

class PresetsViewTest : public testing::BookOnHost {
  protected:
    void SetUp() override {
        BookOnHost::SetUp();
        // GTEST_SKIP in the base returns only from the base's SetUp. Without this check the code
        // would go on with no book.
        if (IsSkipped()) return;
        engine = std::make_unique<QQmlEngine>();
        registerQmlModule(*engine);
        engine->rootContext()->setContextProperty(QStringLiteral("testBook"), book.get());
        window = std::make_unique<QQuickWindow>();
        window->setColor(Qt::black);
    }
    // The items go before the window that shows them and the engine that runs them, and all of
    // these before the base deletes the book that QML holds as testBook. After a skip the pointers
    // are null and the resets do nothing.
    void TearDown() override {
        root.reset();
        window.reset();
        engine.reset();
        BookOnHost::TearDown();
    }
    // Replaces the shown root with one made from the given QML, so pointers found in the earlier
    // root are dead afterwards. QML that does not compile fails the test with its errors and gives
    // null. The window is only the visual parent; root keeps the ownership.
    QQuickItem* show(const QByteArray& qml, QSize size) {
        window->resize(size);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Ondrel\n" + qml, QUrl(QStringLiteral("qrc:/test/PresetsView.qml")));
        QObject* made = component.create();
        if (made == nullptr) {
            ADD_FAILURE() << component.errorString().toStdString();
            return nullptr;
        }
        root.reset(qobject_cast<QQuickItem*>(made));
        root->setParentItem(window->contentItem());
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Turns the event loop a little longer, so that delegates and layout can settle before
        // anything is measured.
        QTest::qWait(80);
        return root.get();
    }
    // The item of that name among the root's visual descendants (delegates included).
    QQuickItem* find(const char* name) const { return root ? findIn(root.get(), QString::fromLatin1(name)) : nullptr; }
    // Depth first, the item itself included, and null when nothing matches. It walks childItems()
    // because delegates need not be QObject children of the item that shows them.
    static QQuickItem* findIn(QQuickItem* item, const QString& name) {
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findIn(child, name)) return found;
        return nullptr;
    }
    // Scene coordinates make items with different parents comparable.
    static QRectF rectOf(const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    testing::DarkAgain dark;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> root;
};

TEST_F(PresetsViewTest, theBarIsFortyHighWithAChipPerSnapshotAndAColourDot) {
    board({"Octaver"});
    runTask(book->saveCurrent("<b>Rig</b>"));
    runTask(book->saveSnapshot("Clean"));
    runTask(book->saveSnapshot("Lead"));
    // Snapshots count from zero, so this colours "Lead" and leaves "Clean" without a dot. The
    // colour has red 229 and green 57, which the limits of 200 and 90 below allow with some
    // margin.
    runTask(book->colourSnapshot(1, 0xE53935));
    QQuickItem* bar = show("SnapshotBar { book: testBook }", QSize(640, 120));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->objectName(), "snapshot-bar");
    EXPECT_EQ(bar->height(), 40);
    ASSERT_NE(find("snapshot-0"), nullptr);
    ASSERT_NE(find("snapshot-1"), nullptr);
    EXPECT_FALSE(find("snapshot-colour-0")->isVisible());
    QQuickItem* dot = find("snapshot-colour-1");
    ASSERT_TRUE(dot->isVisible());
    EXPECT_EQ(dot->width(), 8);
    EXPECT_EQ(dot->height(), 8);
    const QImage image = window->grabWindow();
    const QPointF centre = rectOf(dot).center();
    // Samples the middle, away from blended edges. The scene position serves directly as an image
    // pixel, which needs a device pixel ratio of 1.
    const QColor drawn = image.pixelColor(centre.toPoint());
    EXPECT_GT(drawn.red(), 200) << drawn.name().toStdString();
    EXPECT_LT(drawn.green(), 90);
    // The preset's name is shown as written, markup included.
    EXPECT_EQ(find("presets-label")->property("text").toString(), "<b>Rig</b>");
    EXPECT_EQ(find("presets-label")->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_TRUE(find("add-snapshot")->isVisible());
}

TEST_F(PresetsViewTest, theDialogStaysWithin520By640AndOnAPhoneItsButtonsGoUnderTheTitle) {
    keep("p1", "Clean");
    // The window is far larger than 520 by 640, so the limits must come from the dialog itself.
    QQuickItem* dialog = show("PresetsDialog { book: testBook; phone: false }", QSize(1280, 1024));
    ASSERT_NE(dialog, nullptr);
    EXPECT_LE(dialog->width(), 520);
    EXPECT_LE(dialog->height(), 640);
    // Keeps a collapsed dialog from passing the upper limits.
    EXPECT_GT(dialog->width(), 400);
    QQuickItem* title = find("presets-title");
    QQuickItem* keepButton = find("keep");
    ASSERT_TRUE(title && keepButton);
    EXPECT_FALSE(keepButton->isEnabled());
    // Centres less than 12 apart mean title and button share a row; on the phone the button must
    // start below the title's bottom edge.
    EXPECT_LT(std::abs(rectOf(title).center().y() - rectOf(keepButton).center().y()), 12);
    ASSERT_NE(find("preset-Clean"), nullptr);
    EXPECT_NE(find("with-the-app"), nullptr);
    EXPECT_EQ(find("presets-where")->isVisible(), false);

    root.reset();
    QQuickItem* phone = show("PresetsDialog { book: testBook; phone: true }", QSize(390, 800));
    ASSERT_NE(phone, nullptr);
    EXPECT_LE(phone->width(), 390);
    // Looked up again, since the earlier pointers went with the first dialog.
    title = find("presets-title");
    keepButton = find("keep");
    EXPECT_GE(rectOf(keepButton).top(), rectOf(title).bottom());
    EXPECT_GT(rectOf(keepButton).center().x(), rectOf(phone).center().x());
}

}  // namespace
}  // namespace ondrel::app
