// The glass program on a GPU scene graph (run under Xvfb with Mesa): a pane over a striped
// backdrop blurs the stripes under it, with the program and, where it is not held, without.
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/glass.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QCoroTask>
#include <QSGRendererInterface>

#include <algorithm>
#include <cstdlib>

namespace ondrel::app {
namespace {

using testing::ViewTest;

// The spread of grey along one row between two columns.
int contrast(const QImage& image, int y, int from, int to) {
    // The bounds start reversed so that the first pixel sets both. The range is half open, and an
    // empty one gives 0 - 255 = -255, so callers need from < to.
    int low = 255;
    int high = 0;
    for (int x = from; x < to; ++x) {
        const int grey = qGray(image.pixel(x, y));
        low = std::min(low, grey);
        high = std::max(high, grey);
    }
    return high - low;
}

// The bool parameter says whether the glass program counts as loaded while the test body runs.
class GlassGpuTest : public ViewTest, public ::testing::WithParamInterface<bool> {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        auto loading = testing::startTask(loadGlassProgram());
        ASSERT_TRUE(*loading);
    }
    // The loaded flag is static and a test body may have cleared it, so the program is loaded
    // again here to keep that from leaking into the next test.
    void TearDown() override {
        ViewTest::TearDown();
        auto loading = testing::startTask(loadGlassProgram());
        ASSERT_TRUE(*loading);
    }
};

// With the glass program, and without it (a failed load): the plain blur stands in.
TEST_P(GlassGpuTest, PaneLowersTheContrastOfTheStripesUnderIt) {
    // Qt's software renderer does not run shader effects, so the pixel checks below would mean
    // nothing on it.
    ASSERT_NE(QQuickWindow::graphicsApi(), QSGRendererInterface::Software);
    ASSERT_TRUE(GlassProgram::loaded());
    const bool program = GetParam();
    // Set before the view is built, so the pane is created with this variant in force.
    GlassProgram::setLoaded(program);
    QQuickItem* view = show(R"(
        Item {
            width: 480; height: 240
            Row {
                id: stripes
                anchors.fill: parent
                Repeater {
                    model: 120
                    Rectangle { width: 4; height: 240; color: index % 2 ? "white" : "black" }
                }
            }
            Glass {
                x: 240; y: 40; width: 200; height: 160; radius: 24
                backdrop: stripes
            }
        })");
    ASSERT_NE(view, nullptr);
    auto* refraction = view->findChild<QQuickItem*>("glass-refraction");
    EXPECT_TRUE(refraction->property("active").toBool());
    auto* filter = qvariant_cast<QQuickItem*>(refraction->property("item"));
    ASSERT_NE(filter, nullptr);
    // The leading slash makes the whole file name count, so neither variant can pass for the
    // other.
    EXPECT_EQ(filter->property("fragmentShader").toUrl().toString().endsWith(
                  program ? "/glass.frag.qsb" : "/glass_blur.frag.qsb"),
              true);
    const QImage image = grab();
    // The directory must already exist, as QImage::save creates none. Separate names keep the two
    // parameter runs from overwriting each other.
    if (const char* out = std::getenv("ONDREL_SHOTS"))
        image.save(QString::fromLocal8Bit(out) + (program ? "/glass_gpu.png" : "/glass_gpu_blur.png"));
    const int beside = contrast(image, 120, 40, 200);
    // The pane spans columns 240 to 440 and rows 40 to 200. Sampling 290 to 390 on its middle row
    // stays 50 pixels clear of the sides, beyond the 24 pixel corners.
    const int under = contrast(image, 120, 290, 390);
    EXPECT_GT(beside, 200);
    // With full contrast beside the pane, 255 / 4 is 63 in integers, so at most 62 may remain
    // under it.
    EXPECT_LT(under, beside / 4) << "beside " << beside << ", under " << under;
}

// GoogleTest expands parameters at run time, so this also covers the TEST_P that follows.
INSTANTIATE_TEST_SUITE_P(WithAndWithoutTheProgram, GlassGpuTest, ::testing::Bool());

TEST_P(GlassGpuTest, PanesShareOneBackdropCapture) {
    GlassProgram::setLoaded(GetParam());
    QQuickItem* view = show(R"(
        Item {
            width: 480; height: 240
            Row {
                id: stripes
                anchors.fill: parent
                Repeater {
                    model: 120
                    Rectangle { width: 4; height: 240; color: index % 2 ? "white" : "black" }
                }
            }
            BackdropGroup { id: group; sourceItem: stripes }
            Glass { x: 20; y: 40; width: 180; height: 160; radius: 24; capture: group }
            Glass { x: 260; y: 40; width: 180; height: 160; radius: 24; capture: group }
        })");
    ASSERT_NE(view, nullptr);
    const QImage image = grab();
    // The gap between the panes runs from 200 to 260. A blank image cannot pass, since 0 < 0 / 4
    // is false.
    const int between = contrast(image, 120, 205, 255);
    EXPECT_LT(contrast(image, 120, 60, 160), between / 4);
    EXPECT_LT(contrast(image, 120, 300, 400), between / 4);
}

}  // namespace
}  // namespace ondrel::app
