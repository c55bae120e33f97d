// The rig page and the gear library page drawn offscreen: the room with three pedals (the island
// and the chain bar 10 inside the insets), the rack on a tall screen, and the library at three
// widths with its panes, chips and tiles.
#include "app/rig/library_item.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/rack_view/rack_view.hpp"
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

TEST_F(RigPageViewTest, TheRacksModulesGetTheirVersionsAndADownloadedCapturesLine) {
    // A circuit in two versions and a capture from TONE3000, both in the rig.
    LibraryItem::Details nexperia;
    nexperia.version = "Nexperia";
    LibraryItem::Details generic;
    generic.version = "Generic";
    generic.versions.emplace_back(Form::pedal, Format::netlist, "Fuzz", "* fuzz, nexperia", nexperia);
    LibraryItem fuzz(Form::pedal, Format::netlist, "Fuzz", "* fuzz, generic", generic);
    LibraryItem::Details downloaded;
    downloaded.external = true;
    downloaded.toneReference = ToneReference{.toneId = 12, .modelId = 34, .creator = "Ana", .license = "CC-BY"};
    LibraryItem capture(Form::pedal, Format::nam, "Plexi : Crunch", "{\"capture\": 1}", downloaded);
    const std::string nexperiaAsset = fuzz.versions[0].asset;
    gear = std::make_unique<GearList>(std::vector<LibraryItem>{fuzz, capture});
    engine->rootContext()->setContextProperty(QStringLiteral("testGear"), gear.get());
    Json state = stateJson(1);
    state["rig"]["blocks"].push_back(blockJson(BlockOf{.id = 1, .asset = nexperiaAsset}));
    Json captureBlock = blockJson(BlockOf{.id = 2, .asset = capture.asset});
    captureBlock["format"] = "nam";
    state["rig"]["blocks"].push_back(captureBlock);
    transport.deliver(welcomeLine({}, state));
    transport.deliver(doneLine(1));
    window->resize(800, 1280);
    ASSERT_NE(show("RigPage { width: 800; height: 1280; rig: testRig; library: testGear }"), nullptr);
    QQuickItem* rack = named("rack");
    ASSERT_NE(rack, nullptr);
    const auto menuOf = [&](int id) -> QVariantList {
        QQuickItem* module = named(QStringLiteral("rack-module-%1").arg(id));
        if (module == nullptr) return {};
        auto* menu = module->findChild<QQuickItem*>(QStringLiteral("block-menu"));
        if (menu == nullptr) return {};
        return menu->property("model").value<QObject*>()->property("entries").toList();
    };
    const auto keys = [](const QVariantList& entries) {
        QStringList out;
        for (const QVariant& entry : entries) out << entry.toMap()["key"].toString();
        return out;
    };
    // The fuzz: both versions, the one running ticked; no capture choice.
    const QVariantList fuzzMenu = menuOf(1);
    ASSERT_GE(fuzzMenu.size(), 2);
    EXPECT_EQ(keys(fuzzMenu).mid(0, 2), (QStringList{"version-Generic", "version-Nexperia"}));
    EXPECT_FALSE(fuzzMenu[0].toMap()["ticked"].toBool());
    EXPECT_TRUE(fuzzMenu[1].toMap()["ticked"].toBool());
    EXPECT_FALSE(keys(fuzzMenu).contains("capture"));
    // The capture: one version (no entries), and the choice of another capture.
    const QStringList captureKeys = keys(menuOf(2));
    EXPECT_EQ(captureKeys.first(), "capture");
    EXPECT_FALSE(captureKeys.join(',').contains("version-"));

    auto* rackModel = root->findChild<RackModel*>();
    ASSERT_NE(rackModel, nullptr);
    QMetaObject::invokeMethod(rackModel, "toggle", Q_ARG(qint64, 2));
    settle();
    // Open, the capture's module shows its capture line rather than the text button.
    QQuickItem* line = named(QStringLiteral("capture-2"));
    ASSERT_NE(line, nullptr);
    auto* lineModel = line->parentItem()->property("model").value<QObject*>();
    ASSERT_NE(lineModel, nullptr);
    EXPECT_TRUE(lineModel->property("label").toString().endsWith("Crunch")) << lineModel->property("label").toString().toStdString();
    EXPECT_EQ(lineModel->property("attribution").toString().contains("Ana"), true);
    EXPECT_EQ(named("rack-choose-capture"), nullptr);
    QMetaObject::invokeMethod(rackModel, "toggle", Q_ARG(qint64, 1));
    settle();
    // The fuzz came from no capture service: neither a line nor a button.
    EXPECT_EQ(named(QStringLiteral("capture-1")), nullptr);
    EXPECT_EQ(named("rack-choose-capture"), nullptr);
    keep(grab(), "rig-rack-versions-800x1280.png");
}

}  // namespace
}  // namespace ondrel::app::testing
