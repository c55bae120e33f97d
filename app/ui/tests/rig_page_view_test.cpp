// The rig page and the gear library page drawn offscreen: the room with three pedals (the island
// and the chain bar 10 inside the insets), the rack on a tall screen, and the library at three
// widths with its panes, chips and tiles.
#include "app/rig/library_item.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/rig_page/rig_page.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QDir>
#include <QQmlContext>

namespace ondrel::app::testing {
namespace {

Json threePedals() {
    Json state = stateJson(1);
    for (std::int64_t id = 1; id <= 3; ++id) state["rig"]["blocks"].push_back(blockJson(BlockOf{.id = id}));
    return state;
}

class RigPageViewTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        setBlockSizer([](Format, Form) { return QSizeF(172, 256); });
        rig = std::make_unique<RigController>(transport, clock);
        std::vector<LibraryItem> items;
        for (const char* name : {"Tumnus", "Big Muff Pi", "Chorus", "Analog Delay", "Swell"}) {
            LibraryItem::Details d;
            d.category = Category::drive;
            d.description = std::string("The ") + name + ".";
            items.emplace_back(Form::pedal, Format::netlist, name, std::string("* ") + name, d);
        }
        gear = std::make_unique<GearList>(std::move(items));
        engine->rootContext()->setContextProperty(QStringLiteral("testRig"), rig.get());
        engine->rootContext()->setContextProperty(QStringLiteral("testGear"), gear.get());
    }
    void TearDown() override {
        ViewTest::TearDown();
        setBlockSizer(nullptr);
        rig.reset();
    }
    QQuickItem* named(const QString& name) const {
        std::vector<QQuickItem*> open{root.get()};
        while (!open.empty()) {
            QQuickItem* item = open.back();
            open.pop_back();
            if (item == nullptr) continue;
            if (item->objectName() == name && item->isVisible()) return item;
            for (QQuickItem* child : item->childItems()) open.push_back(child);
        }
        return nullptr;
    }
    void keep(const QImage& image, const QString& name) {
        const QString path = QDir::temp().filePath(name);
        image.save(path);
        std::cout << "screenshot: " << path.toStdString() << "\n";
    }

    FakeTransport transport;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
    std::unique_ptr<GearList> gear;
};

TEST_F(RigPageViewTest, TheRoomWithThreePedalsKeepsItsBarsTenInsideTheInsets) {
    transport.deliver(welcomeLine({}, threePedals()));
    transport.deliver(doneLine(1));
    window->resize(1280, 800);
    ASSERT_NE(show("RigPage { width: 1280; height: 800; rig: testRig; library: testGear;"
                   " safeLeft: 24; safeTop: 12; safeRight: 24; safeBottom: 16 }"),
              nullptr);
    settle();
    ASSERT_NE(named("room"), nullptr);
    EXPECT_EQ(named("rack"), nullptr);
    QQuickItem* island = named("island");
    QQuickItem* chainBar = named("chain-bar");
    ASSERT_NE(island, nullptr);
    ASSERT_NE(chainBar, nullptr);
    const QRectF i = rectOf(island);
    const QRectF c = rectOf(chainBar);
    EXPECT_DOUBLE_EQ(i.top(), 12 + 10);
    EXPECT_GE(i.left(), 24 + 10);
    EXPECT_LE(i.right(), 1280 - 24 - 10);
    EXPECT_DOUBLE_EQ(c.bottom(), 800 - 16 - 10);
    EXPECT_GE(c.left(), 24 + 10);
    EXPECT_LE(c.right(), 1280 - 24 - 10);
    // The page measured them: the scene keeps out of their way.
    auto* model = root->property("model").value<RigPageModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_DOUBLE_EQ(model->islandHeight(), island->implicitHeight());
    EXPECT_DOUBLE_EQ(model->chainHeight(), chainBar->height());
    for (int id = 1; id <= 3; ++id) {
        QQuickItem* pedal = named(QStringLiteral("pedal-%1").arg(id));
        ASSERT_NE(pedal, nullptr) << id;
        const QRectF p = rectOf(pedal);
        EXPECT_GE(p.top(), i.bottom());
        EXPECT_LE(p.bottom(), c.top());
    }
    EXPECT_EQ(named("add-label")->property("text").toString(), "ADD BLOCK");
    keep(grab(), "rig-room-1280x800.png");
}

TEST_F(RigPageViewTest, ATallScreenShowsTheRack) {
    transport.deliver(welcomeLine({}, threePedals()));
    transport.deliver(doneLine(1));
    window->resize(800, 1280);
    ASSERT_NE(show("RigPage { width: 800; height: 1280; rig: testRig; library: testGear }"), nullptr);
    EXPECT_NE(named("rack"), nullptr);
    EXPECT_EQ(named("room"), nullptr);
    EXPECT_NE(named("island"), nullptr);
    EXPECT_EQ(named("chain-bar"), nullptr);
    keep(grab(), "rig-rack-800x1280.png");
}

TEST_F(RigPageViewTest, TheLibraryAtThreeWidths) {
    transport.deliver(welcomeLine({}, stateJson(1)));
    transport.deliver(doneLine(1));
    struct Case {
        int width;
        bool pane;
        bool details;
        bool chips;
    };
    for (const Case& c : {Case{1400, true, true, false}, Case{1000, true, false, false}, Case{600, false, false, true}}) {
        window->resize(c.width, 800);
        ASSERT_NE(show(QStringLiteral("LibraryPage { width: %1; height: 800; controller: testRig; library: testGear }")
                           .arg(c.width)
                           .toUtf8()),
                  nullptr);
        QQuickItem* pane = named("library-shelves");
        QQuickItem* details = named("library-details");
        QQuickItem* chips = named("library-chips");
        EXPECT_EQ(pane != nullptr, c.pane) << c.width;
        EXPECT_EQ(details != nullptr, c.details) << c.width;
        EXPECT_EQ(chips != nullptr, c.chips) << c.width;
        if (pane) {
            EXPECT_DOUBLE_EQ(pane->width(), 220);
        }
        if (details) {
            EXPECT_DOUBLE_EQ(details->width(), 360);
        }
        if (chips) {
            EXPECT_DOUBLE_EQ(chips->height(), 48);
        }
        QQuickItem* first = named(QStringLiteral("tile-") + QString::fromStdString(gear->items()[0].asset));
        QQuickItem* second = named(QStringLiteral("tile-") + QString::fromStdString(gear->items()[1].asset));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_DOUBLE_EQ(first->width(), 190);
        EXPECT_DOUBLE_EQ(first->height(), 236);
        EXPECT_DOUBLE_EQ(rectOf(second).left() - rectOf(first).left(), 190 + 14) << c.width;
        keep(grab(), QStringLiteral("library-%1.png").arg(c.width));
        root.reset();
    }
}

TEST_F(RigPageViewTest, TheLibrarySaysWhenNothingMatches) {
    window->resize(1000, 800);
    ASSERT_NE(show("LibraryPage { width: 1000; height: 800; controller: testRig; library: testGear }"), nullptr);
    EXPECT_EQ(named("library-nothing"), nullptr);
    auto* model = root->property("model").value<QObject*>();
    ASSERT_NE(model, nullptr);
    model->setProperty("query", QStringLiteral("no such gear"));
    settle();
    QQuickItem* nothing = named("library-nothing");
    ASSERT_NE(nothing, nullptr);
    EXPECT_EQ(nothing->property("text").toString(), "Nothing by that name.");
}

}  // namespace
}  // namespace ondrel::app::testing
