// The Take tab drawn offscreen with the software renderer, on a fake engine: the wide and narrow
// layouts, the empty text, and the clear dialog's two answers.
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "app/ui/voice/voice_take.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::ViewTest;

// Loads the take tool into an offscreen window, feeds its rig engine messages, and checks where
// items stand, which are visible and whether anything is drawn. The welcome comes first, during
// set-up; showTool() then builds the view and hands back its model, and sendTake() fills it.
// Helpers that change the view let it settle before they return, so a check can follow at once.
// Buttons are found by object name, in the tool or in the window's overlay.
class TakeViewTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        rig = std::make_unique<RigController>(transport, clock);
        Json capabilities = testing::capabilitiesJson();
        capabilities["voice"] = true;
        capabilities["voice_takes"] = 60;
        transport.deliver(testing::line({{"type", "welcome"}, {"protocol", 1}, {"engine", "test engine"},
                                         {"capabilities", capabilities}, {"state", testing::stateJson(0)}}));
        transport.deliver(testing::doneLine(1));
        if (transport.last()["type"] == "watch") transport.deliver(testing::doneLine(transport.last()["id"].get<std::int64_t>()));
    }
    // The view goes first and the rig last, because the tool in the view still holds a pointer to
    // the rig.
    void TearDown() override {
        ViewTest::TearDown();
        rig.reset();
    }
    // Gives back the model that the view made for itself, or null if the view did not load or the
    // property holds something else. Callers must assert on it before use.
    TakeToolModel* showTool(int width, int height) {
        window->resize(width, height);
        QQuickItem* view = show(QStringLiteral(R"(
            Item {
                width: %1; height: %2
                TakeTool { objectName: "tool"; anchors.fill: parent; rig: null }
            })").arg(width).arg(height).toUtf8());
        if (!view) return nullptr;
        // The QML text cannot carry a pointer, so it starts with a null rig and gets the real one
        // here, once the item exists.
        find("tool")->setProperty("rig", QVariant::fromValue<QObject*>(rig.get()));
        settle();
        return qobject_cast<TakeToolModel*>(find("tool")->property("tool").value<QObject*>());
    }
    void sendTake(int number, double seconds) {
        Json peaks = Json::array();
        // A hundred peaks a second, in blocks of twenty that alternate between 0.2 and 0.8. The
        // wave changes height every 0.2 s, which gives a picture something to show.
        for (int i = 0; i < static_cast<int>(seconds * 100); ++i) peaks.push_back(0.2 + 0.6 * ((i / 20) % 2));
        transport.deliver(testing::line({{"type", "voice_take"}, {"take", number}, {"seconds", seconds}, {"peaks", peaks}}));
        // The report follows at once, so the shown take has a note, a pitch track and two phrases
        // by the time the view settles.
        transport.deliver(testing::line(
            {{"type", "voice_report"},
             {"take", number},
             {"report",
              {{"notes", Json::array({Json{{"start", 0.2}, {"end", 1.0}, {"pitch", 57.2}, {"name", "A3"}, {"error", 12.0}}})},
               {"track", Json::array({57.0, 57.1, 57.2, 57.1})},
               {"phrase_spans", Json::array({Json::array({0.1, 1.1}), Json::array({1.3, 1.9})})}}}}));
        settle();
    }
    // Items of the tool, then of the window (the dialogs sit in the window's overlay).
    QQuickItem* item(const char* name) {
        const QString key = QString::fromLatin1(name);
        if (QQuickItem* found = root ? root->findChild<QQuickItem*>(key) : nullptr) return found;
        // The overlay with the dialogs lies beside the content item, not inside it, so the search
        // starts one level up when there is a parent.
        QQuickItem* top = window->contentItem()->parentItem() ? window->contentItem()->parentItem() : window->contentItem();
        return inTree(top, key);
    }
    // Walks the visual tree depth first and returns the first match, or null. It follows child
    // items and not QObject children, since an item's visual parent may differ from its owner.
    static QQuickItem* inTree(QQuickItem* top, const QString& key) {
        for (QQuickItem* child : top->childItems()) {
            if (child->objectName() == key) return child;
            if (QQuickItem* found = inTree(child, key)) return found;
        }
        return nullptr;
    }
    // Raises the button's clicked signal directly, with no mouse event, so it does not prove that
    // the button can be reached with the pointer. A failed assert leaves this helper, not the test
    // that called it.
    void click(const char* name) {
        QQuickItem* button = item(name);
        ASSERT_TRUE(button) << name;
        QMetaObject::invokeMethod(button, "clicked");
        settle();
    }

    // The rig is built on the transport and the clock, so both are declared before it and outlive
    // it.
    testing::FakeTransport transport;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
};

TEST_F(TakeViewTest, wideTheEditorFillsTheRowWithTheReportColumnBesideIt) {
    TakeToolModel* tool = showTool(1000, 700);
    ASSERT_TRUE(tool);
    EXPECT_TRUE(item("take-empty")->isVisible());
    sendTake(1, 2.0);
    ASSERT_TRUE(tool->hasTake());
    QQuickItem* editor = item("take-editor");
    QQuickItem* report = item("take-report-slot");
    ASSERT_TRUE(editor && report);
    EXPECT_FALSE(item("take-empty")->isVisible());
    // This is the single list of the narrow layout, which must stay hidden at this width.
    EXPECT_FALSE(item("take-report")->isVisible());
    const QRectF left = rectOf(editor);
    const QRectF right = rectOf(report);
    // Across the 1000 pixels: a margin of 16, the editor from 16 to 608, a gap of 16, the report
    // from 624 to 984, and a margin of 16.
    EXPECT_DOUBLE_EQ(right.width(), 360);
    EXPECT_DOUBLE_EQ(right.left() - left.right(), 16);
    EXPECT_DOUBLE_EQ(left.left(), 16);
    EXPECT_DOUBLE_EQ(right.right(), 1000 - 16);
    // The canvas takes the height left above the strip and the rows.
    const QRectF canvas = rectOf(item("take-canvas"));
    EXPECT_GT(canvas.height(), 350);
    EXPECT_DOUBLE_EQ(rectOf(item("take-overview")).height(), 28);
    EXPECT_TRUE(item("take-phrases")->isVisible());
    const QImage image = grab();
    // Saved for a person to look at; no check reads the file.
    image.save(QStringLiteral(ONDREL_BIN_DIR "/voice_take_wide.png"));
    // Something is drawn on the canvas: its pixels are not all of one colour.
    const QColor first = image.pixelColor(static_cast<int>(canvas.left()) + 20, static_cast<int>(canvas.center().y()));
    int other = 0;
    for (int x = static_cast<int>(canvas.left()) + 4; x < canvas.right() - 4; x += 3)
        if (image.pixelColor(x, static_cast<int>(canvas.bottom()) - 60) != first) ++other;
    EXPECT_GT(other, 10);
}

TEST_F(TakeViewTest, narrowOneListHoldsAThreeHundredPixelCanvas) {
    TakeToolModel* tool = showTool(800, 700);
    ASSERT_TRUE(tool);
    sendTake(1, 2.0);
    QQuickItem* list = item("take-report");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(item("take-wide")->isVisible());
    QQuickItem* canvas = nullptr;
    // Several items may carry this name, so the search stays inside the list and settles on a
    // visible one.
    for (QQuickItem* found : list->findChildren<QQuickItem*>(QStringLiteral("take-canvas")))
        if (found->isVisible()) canvas = found;
    ASSERT_TRUE(canvas);
    // In the list the canvas has a fixed height, where the wide layout lets it fill the space
    // left.
    EXPECT_DOUBLE_EQ(canvas->height(), 300);
    EXPECT_TRUE(item("take-report-cards-slot"));
    grab().save(QStringLiteral(ONDREL_BIN_DIR "/voice_take_narrow.png"));
}

TEST_F(TakeViewTest, clearingAsksFirstAndCancelKeepsEverything) {
    TakeToolModel* tool = showTool(1000, 700);
    ASSERT_TRUE(tool);
    sendTake(1, 2.0);
    sendTake(2, 1.5);
    click("take-clear");
    ASSERT_TRUE(item("take-clear-cancel"));
    click("take-clear-cancel");
    // Cancel must leave the rig's takes alone as well as the shown one, so both are checked.
    EXPECT_EQ(rig->sungTakes().size(), 2u);
    EXPECT_TRUE(tool->hasTake());
    click("take-clear");
    click("take-clear-confirm");
    // After the confirmation the takes are gone from the rig itself, and the view falls back to
    // its empty text.
    EXPECT_TRUE(rig->sungTakes().empty());
    EXPECT_FALSE(tool->hasTake());
    EXPECT_TRUE(item("take-empty")->isVisible());
    EXPECT_EQ(item("take-empty")->property("text").toString(),
              QStringLiteral("Record a take: sing, then stop. It is drawn here with its notes, and analysed."));
}

}  // namespace
}  // namespace ondrel::app
