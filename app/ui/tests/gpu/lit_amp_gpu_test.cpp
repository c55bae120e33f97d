// The lit amplifier shaded by the lit program on a GPU scene graph (run under Xvfb with Mesa): a
// combo's tolex, panel and grille are shaded, not black, where the drawn combo has them.
#include "app/ui/tests/lit_view_fixture.hpp"

#include <QQmlContext>
#include <QSGRendererInterface>

namespace ondrel::app::testing {
namespace {

class LitAmpGpuTest : public LitViewTest {
  protected:
    void SetUp() override {
        LitViewTest::SetUp();
        auto loading = startTask(loadLitProgram());
        ASSERT_TRUE(*loading);
        window->setColor(QColor(255, 0, 255));
        window->resize(700, 520);
    }
};

TEST_F(LitAmpGpuTest, AShaderLitComboIsNotBlack) {
    ASSERT_NE(window->rendererInterface()->graphicsApi(), QSGRendererInterface::Software);
    greet({pedalJson({.name = "Plexi", .form = "combo_2x12", .controls = {"Gain", "Bass", "Treble"},
                      .finish = {{"color", "#D9661F"}}})});
    engine->rootContext()->setContextProperty(QStringLiteral("testRig"), rig.get());
    ASSERT_NE(show(R"(
        Item {
            width: 700; height: 520
            LitAmp { objectName: "amp"; x: 60; y: 60; width: 570; height: 392; controller: testRig; blockId: 1 }
        })"),
              nullptr);
    EXPECT_EQ(itemNamed(QStringLiteral("amp"))->property("lighting").toInt(), static_cast<int>(Lighting::shader));
    const QImage shot = grab();
    saveShot(shot, "lit_amp_shader.png");
    const auto at = [&](double x, double y) { return shot.pixel(qRound(60 + x), qRound(60 + y)); };
    // Tolex: orange, lit.
    const QRgb tolex = at(5, 200);
    EXPECT_GT(qRed(tolex), 90);
    EXPECT_GT(qRed(tolex), qBlue(tolex) + 40);
    // The panel: light cream.
    EXPECT_GT(qGray(at(300, 70)), 120);
    // The grille cloth between the speakers: neither black nor the window's magenta.
    const QRgb cloth = at(285, 370);
    EXPECT_GT(qRed(cloth) + qGreen(cloth) + qBlue(cloth), 90);
    EXPECT_NE(cloth, qRgb(255, 0, 255));
    EXPECT_FALSE(itemsNamed(QStringLiteral("lit-shade")).empty());
    EXPECT_EQ(shot.pixel(5, 5), qRgb(255, 0, 255));
}

}  // namespace
}  // namespace ondrel::app::testing
