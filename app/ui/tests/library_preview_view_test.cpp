// The gear library page's previews on the real engine host (--silent), drawn offscreen: each tile
// and the details pane show the gear the engine builds from the item as the rig page draws it, as
// a still picture (no block menu, no input), where they showed an empty outline before.
#include "app/engine/process_transport.hpp"
#include "app/protocol/json.hpp"
#include "app/rig/library.hpp"
#include "app/rig/library_item.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/lit/lit_look.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "test_build.hpp"

#include <QDir>
#include <QFile>
#include <QQmlContext>

#include <iostream>

namespace ondrel::app::testing {
namespace {

class LibraryPreviewTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
        rig = std::make_unique<RigController>(*transport, clock);
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
        gear = std::make_unique<GearList>(readLibrary());
        engine->rootContext()->setContextProperty(QStringLiteral("testRig"), rig.get());
        engine->rootContext()->setContextProperty(QStringLiteral("testGear"), gear.get());
    }
    void TearDown() override {
        ViewTest::TearDown();
        rig.reset();
        transport.reset();
    }
    const LibraryItem& named(const std::string& name) const {
        for (const LibraryItem& item : gear->items()) {
            if (item.name == name) return item;
        }
        throw std::runtime_error("no " + name);
    }
    QQuickItem* item(const QString& name, QQuickItem* under = nullptr) const {
        std::vector<QQuickItem*> open{under != nullptr ? under : root.get()};
        while (!open.empty()) {
            QQuickItem* at = open.back();
            open.pop_back();
            if (at == nullptr) continue;
            if (at->objectName() == name && at->isVisible()) return at;
            for (QQuickItem* child : at->childItems()) open.push_back(child);
        }
        return nullptr;
    }
    QQuickItem* tile(const LibraryItem& gearItem) const {
        return item(QStringLiteral("tile-") + QString::fromStdString(gearItem.asset));
    }
    // The drawn gear of a preview (its slot's loaded item), or null while it shows the outline.
    QQuickItem* drawn(QQuickItem* preview) const {
        QQuickItem* slot = item(QStringLiteral("preview-slot"), preview);
        return slot == nullptr ? nullptr : slot->property("item").value<QQuickItem*>();
    }
    // The share of the pixels in the rectangle within 40 of the colour on every channel.
    static double shareNear(const QImage& image, const QRectF& rect, const QColor& colour) {
        int near = 0;
        int all = 0;
        const QRect pixels = rect.toAlignedRect().intersected(image.rect());
        for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
            for (int x = pixels.left(); x <= pixels.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                ++all;
                if (std::abs(c.red() - colour.red()) <= 40 && std::abs(c.green() - colour.green()) <= 40 &&
                    std::abs(c.blue() - colour.blue()) <= 40)
                    ++near;
            }
        }
        return all == 0 ? 0 : static_cast<double>(near) / all;
    }
    std::size_t sentOf(const std::string& type) const {
        std::size_t n = 0;
        for (const LogEntry& entry : rig->log()) {
            if (entry.outgoing && Json::parse(entry.line).value("type", "") == type) ++n;
        }
        return n;
    }

    QtClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<RigController> rig;
    std::unique_ptr<GearList> gear;
};

TEST_F(LibraryPreviewTest, TilesAndDetailsShowTheDrawnGearAsAStillPicture) {
    window->resize(1400, 900);
    ASSERT_NE(show("LibraryPage { width: 1400; height: 900; controller: testRig; library: testGear }"), nullptr);
    const LibraryItem& swell = named("Swell");
    const LibraryItem& head = named("ODS 1997");
    const LibraryItem& looper = named("Looper");
    ASSERT_TRUE(waitUntil([&] {
        for (const LibraryItem* wanted : {&swell, &head, &looper}) {
            if (!rig->inspected().contains(wanted->asset)) return false;
        }
        return true;
    }));
    settle();

    // The pedal: drawn in its paint, scaled into the tile's preview area, with no menu.
    QQuickItem* swellTile = tile(swell);
    ASSERT_NE(swellTile, nullptr);
    QQuickItem* preview = item(QStringLiteral("preview"), swellTile);
    ASSERT_NE(preview, nullptr);
    QQuickItem* pedal = drawn(preview);
    ASSERT_NE(pedal, nullptr);
    EXPECT_NE(item(QStringLiteral("gear-pedal"), pedal), nullptr);
    EXPECT_EQ(item(QStringLiteral("block-menu"), pedal), nullptr);
    EXPECT_NE(item(QStringLiteral("block-menu-space"), pedal), nullptr);
    EXPECT_EQ(item(QStringLiteral("preview-outline"), preview), nullptr);
    const QRectF area = rectOf(preview);
    const QRectF shown = rectOf(pedal);
    EXPECT_LE(shown.width(), area.width() + 0.5);
    EXPECT_LE(shown.height(), area.height() + 0.5);
    EXPECT_TRUE(qFuzzyCompare(shown.width(), area.width()) || qFuzzyCompare(shown.height(), area.height()));
    EXPECT_NEAR(shown.width() / shown.height(), 122.0 / 226.0, 1e-9);  // pedal_mini
    const QImage picture = grab();
    const QColor paint = pedalPaint(rig->inspected().at(swell.asset));
    EXPECT_GT(shareNear(picture, shown, paint), 0.3) << "the pedal is not drawn in its paint";

    // The amplifier and the looper get their own drawings.
    QQuickItem* amp = drawn(item(QStringLiteral("preview"), tile(head)));
    ASSERT_NE(amp, nullptr);
    EXPECT_NE(item(QStringLiteral("gear-amp"), amp), nullptr);
    EXPECT_EQ(item(QStringLiteral("block-menu"), amp), nullptr);
    QQuickItem* loop = drawn(item(QStringLiteral("preview"), tile(looper)));
    ASSERT_NE(loop, nullptr);
    EXPECT_NE(item(QStringLiteral("looper-view"), loop), nullptr);
    EXPECT_EQ(item(QStringLiteral("block-menu"), loop), nullptr);

    // A press on the drawn pedal's footswitch selects the tile and reaches no control.
    const std::size_t bypasses = sentOf("set_bypass");
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, shown.center().toPoint() + QPoint(0, qRound(shown.height() * 0.35)));
    settle();
    EXPECT_EQ(sentOf("set_bypass"), bypasses);
    EXPECT_EQ(root->property("model").value<QObject*>()->property("selected").toString(),
              QString::fromStdString(swell.asset));

    // The details pane shows it too, never scaled up.
    QQuickItem* details = item(QStringLiteral("details-preview"));
    ASSERT_NE(details, nullptr);
    QQuickItem* large = drawn(details);
    ASSERT_NE(large, nullptr);
    const QRectF big = rectOf(large);
    EXPECT_LE(big.width(), 122.0 + 0.01);
    EXPECT_GT(big.width(), shown.width());
    settle();
    const QImage again = grab();
    EXPECT_GT(shareNear(again, big, paint), 0.3);
    const QString path = QDir::temp().filePath(QStringLiteral("library-previews-1400.png"));
    again.save(path);
    std::cout << "screenshot: " << path.toStdString() << "\n";
}

}  // namespace
}  // namespace ondrel::app::testing
