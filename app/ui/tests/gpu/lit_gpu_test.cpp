// The lit pedal shaded by the lit program on a GPU scene graph (run under Xvfb with Mesa): its
// parts are shaded, not black, transparent outside their shapes, and where the drawn pedal has them.
#include "app/ui/tests/lit_view_fixture.hpp"

#include <QQuickItemGrabResult>
#include <QSGRendererInterface>
#include <QSignalSpy>

namespace ondrel::app::testing {
namespace {

class LitGpuTest : public LitViewTest {
  protected:
    void SetUp() override {
        LitViewTest::SetUp();
        auto loading = startTask(loadLitProgram());
        ASSERT_TRUE(*loading);
        window->setColor(QColor(255, 0, 255));
    }

    QImage grabItem(QQuickItem* item) {
        QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
        if (!result) return {};
        QSignalSpy ready(result.data(), &QQuickItemGrabResult::ready);
        if (!ready.wait(5000)) return {};
        return result->image();
    }
};

TEST_F(LitGpuTest, TheShadedPedalKeepsTheDrawnGeometry) {
    ASSERT_NE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    ASSERT_TRUE(LitProgram::loaded());
    greet({pedalJson({.finish = {{"color", "#3F7CAC"}}})});
    ASSERT_NE(showPedal(), nullptr);
    EXPECT_EQ(itemNamed(QStringLiteral("pedal"))->property("lighting").toInt(), static_cast<int>(Lighting::shader));
    const QImage shot = grab();
    saveShot(shot, "lit_pedal_shader.png");
    const auto at = [&](double x, double y) {
        return shot.pixel(qRound(pedalAt.x() + x), qRound(pedalAt.y() + y));
    };

    // The enclosure in its paint, knobs dark but lit, the footswitch bright chrome, the lamp red.
    const QRgb face = at(20, 120);
    EXPECT_GT(qBlue(face), qRed(face) + 30);
    EXPECT_GT(qGray(face), 40);
    for (int i = 1; i <= 3; ++i) {
        const QRgb knob = at(172.0 / 4 * i, 47);
        EXPECT_GT(qRed(knob) + qGreen(knob) + qBlue(knob), 30) << "knob " << i;
        EXPECT_LT(qGray(knob), 110) << "knob " << i;
        EXPECT_NE(knob, qRgb(255, 0, 255));
    }
    EXPECT_GT(qGray(at(86, 256 - 8 - 24)), 110);
    EXPECT_GT(qRed(at(87, 188)), qGreen(at(87, 188)) + 50);
    EXPECT_EQ(shot.pixel(5, 5), qRgb(255, 0, 255));

    // Every shaded part: its shape inside the rectangle, transparent at the corners outside it.
    const std::vector<QQuickItem*> shades = itemsNamed(QStringLiteral("lit-shade"));
    // One for the enclosure, one per plain knob, four for the footswitch.
    ASSERT_EQ(shades.size(), 1u + 3u + 4u);
    for (QQuickItem* shade : shades) {
        const QImage image = grabItem(shade);
        ASSERT_FALSE(image.isNull());
        const int w = image.width();
        const int h = image.height();
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << shade->width();
        EXPECT_EQ(qAlpha(image.pixel(w - 1, h - 1)), 0) << shade->width();
        const QRgb middle = image.pixel(w / 2, h / 2);
        EXPECT_EQ(qAlpha(middle), 255) << shade->width();
        EXPECT_GT(qRed(middle) + qGreen(middle) + qBlue(middle), 30) << shade->width();
    }
    // The first knob's body is shaded over the knob's own square.
    QQuickItem* knob = itemNamed(QStringLiteral("lit-control-0"));
    ASSERT_NE(knob, nullptr);
    const QRectF square = rectOf(knob);
    EXPECT_EQ(square, QRectF(pedalAt + QPointF(43 - 21, 47 - 21), QSizeF(42, 42)));
    bool covered = false;
    for (QQuickItem* shade : shades) covered = covered || rectOf(shade) == square;
    EXPECT_TRUE(covered);
}

}  // namespace
}  // namespace ondrel::app::testing
