// The studio scene's views: the room box with the shared cache and its first frame, the depth
// blur's weights, the blurs, the lit pixels' haze, the daylight backdrop's veil and the far view.
#include "app/ui/studio_room.hpp"
#include "app/ui/tests/pixels.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QCoreApplication>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace ondrel::app {
namespace {

// Runs several passes because handling one event can post the next. It returns as soon as nothing
// is pending, so it suits only results that reach a room through the event loop without a timed
// wait.
void turn() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// What a room item paints into an image of its size.
QImage painted(StudioRoom& room) {
    QImage image(static_cast<int>(room.width()), static_cast<int>(room.height()), QImage::Format_ARGB32_Premultiplied);
    // Pixels the room leaves unpainted stay at alpha 0, so they cannot pass for the opaque flat
    // fill the tests compare with.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    room.paint(&painter);
    return image;
}

// The horizon and the wall limit both sit at 72% of the height, 288 for a height of 400. The size
// is set last: until then the item has no area, so no half-configured geometry of a real size can
// count as a paint.
std::unique_ptr<StudioRoom> roomOf(QSizeF size, const QString& light = "daylight") {
    auto room = std::make_unique<StudioRoom>();
    room->setLightText(light);
    room->setHorizon(size.height() * 0.72);
    room->setWallLimit(size.height() * 0.72);
    room->setSize(size);
    return room;
}

class StudioRoomTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureQtApp();
        // The cache is shared by the whole process. An entry left by an earlier test would give a
        // room its image at once and throw off the paint counts.
        RoomImageCache::shared().clear();
    }
};

TEST_F(StudioRoomTest, FirstFrameIsTheFlatFillUntilTheImageArrives) {
    auto room = roomOf({640, 400});
    EXPECT_FALSE(room->hasImage());
    const QImage first = painted(*room);
    EXPECT_EQ(first.pixel(10, 10), qRgb(24, 22, 34));
    EXPECT_EQ(first.pixel(600, 380), qRgb(24, 22, 34));
    turn();
    ASSERT_TRUE(room->hasImage());
    EXPECT_NE(painted(*room).pixel(10, 10), qRgb(24, 22, 34));
}

TEST_F(StudioRoomTest, TheSameGeometryPaintsOnceAndTheCacheKeepsTheFourLastUsed) {
    // The count is static and runs on across tests, so only differences from this starting value
    // mean anything.
    const int before = StudioRoom::paintCount();
    auto a = roomOf({640, 400});
    turn();
    auto again = roomOf({640, 400});
    EXPECT_EQ(StudioRoom::paintCount(), before + 1);
    EXPECT_TRUE(again->hasImage());  // from the cache, at once
    const QString keyA = a->key();

    std::vector<std::unique_ptr<StudioRoom>> rooms;
    for (const QSizeF size : {QSizeF(600, 400), QSizeF(560, 400), QSizeF(520, 400)}) rooms.push_back(roomOf(size));
    turn();
    EXPECT_EQ(StudioRoom::paintCount(), before + 4);
    // With 640 × 400 these three sizes fill the cache. Once the first geometry is used again, 600
    // × 400 is the oldest entry and the one the fifth room must push out.
    const QString keyB = rooms[0]->key();
    // Using the first geometry again makes it the most recent; a fifth drops the least recent.
    auto reused = roomOf({640, 400});
    // The keys run from least to most recently used, so a cache hit has to move its key to the
    // back.
    EXPECT_EQ(RoomImageCache::shared().keys().back(), keyA);
    auto fifth = roomOf({480, 400});
    turn();
    // One paint for the first geometry, three for the other sizes and one for the fifth; the reuse
    // adds none.
    EXPECT_EQ(StudioRoom::paintCount(), before + 5);
    const auto keys = RoomImageCache::shared().keys();
    EXPECT_EQ(keys.size(), 4u);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), keyB), 0);
    EXPECT_EQ(std::count(keys.begin(), keys.end(), keyA), 1);
    EXPECT_EQ(keys.back(), fifth->key());
}

TEST_F(StudioRoomTest, AnImageForAnOlderKeyOnlyEntersTheCache) {
    auto room = roomOf({640, 400});
    const QString first = room->key();
    // No events have run since the room was made, so the image for 640 × 400 is still outstanding
    // when the key changes.
    room->setSize({600, 400});  // wanted before the first image arrived
    turn();
    EXPECT_TRUE(RoomImageCache::shared().contains(first));
    ASSERT_TRUE(room->hasImage());
    // The late 640-wide image must not replace the one that matches the current size.
    EXPECT_EQ(room->shown().width(), 600);
}

TEST_F(StudioRoomTest, ARoomUnderTwelveScenePixelsShowsTheFlatFill) {
    const int before = StudioRoom::paintCount();
    auto room = roomOf({640, 22});
    turn();
    // Checked after the events have run, so an unchanged count means no paint was made, not that
    // one is merely late.
    EXPECT_EQ(StudioRoom::paintCount(), before);
    EXPECT_FALSE(room->hasImage());
    EXPECT_EQ(painted(*room).pixel(300, 10), qRgb(24, 22, 34));
}

TEST(StudioDepthBlur, WeightsFollowTheStops) {
    // The expected pairs fit a blur depth v split in two: the first weight is min(1, 2v), the
    // second max(0, 2v - 1). So v = 0.75 gives 1 and 0.5, v = 0.375 gives 0.75 and 0, and the 0.35
    // at the bottom edge gives 0.7 and 0.
    const double H = 800, horizon = 400;
    const auto noBand = depthStops(horizon, std::nullopt, H);
    const auto at = [&](const auto& stops, double y) { return depthWeights(stops, y, H); };
    EXPECT_EQ(at(noBand, 0), (std::array<double, 2>{1, 1}));
    EXPECT_NEAR(at(noBand, horizon)[0], 1, 1e-9);
    EXPECT_NEAR(at(noBand, horizon)[1], 0.5, 1e-9);  // v = 0.75
    EXPECT_NEAR(at(noBand, 600)[0], 0.75, 1e-9);     // v = 0.375 halfway down the floor
    EXPECT_NEAR(at(noBand, 600)[1], 0, 1e-9);
    EXPECT_NEAR(at(noBand, H)[0], 0.7, 1e-9);        // the last stop sets 0.35
    const auto band = depthStops(horizon, FocusBand{600, 700}, H);
    EXPECT_EQ(at(band, 650), (std::array<double, 2>{0, 0}));
    EXPECT_NEAR(at(band, 500)[0], 0.75, 1e-9);  // rising from 0 at the band's top to 0.75 at the horizon
    EXPECT_NEAR(at(band, 750)[0], 0.35, 1e-9);  // and from 0 at its bottom to 0.35 at the edge
    // A band above the horizon is kept below it.
    EXPECT_EQ(depthStops(horizon, FocusBand{100, 900}, H)[2].first, horizon);
    // Entries 2 and 3 are the band's top and bottom. The bottom of 900 lies past the height of 800
    // and is pulled back to it.
    EXPECT_EQ(depthStops(horizon, FocusBand{100, 900}, H)[3].first, H);
}

TEST(StudioBlur, KeepsFlatImagesFadesDecalEdgesAndBlursAStepLikeAGaussian) {
    // The sigmas lie on both sides of 3, where directBlur below changes from Gaussian taps to
    // three boxes.
    for (const double sigma : {1.2, 2.4, 9.0}) {
        QImage flat(60, 40, QImage::Format_ARGB32_Premultiplied);
        flat.fill(qRgb(200, 100, 50));
        // Clamping repeats the border pixel outside the image and the weights add up to 1, so a
        // flat colour must come back exactly, corners included.
        gaussianBlur(flat, sigma, BlurEdge::clamp);
        EXPECT_EQ(flat.pixel(0, 0), qRgb(200, 100, 50)) << sigma;
        EXPECT_EQ(flat.pixel(59, 39), qRgb(200, 100, 50)) << sigma;
        QImage decal(60, 40, QImage::Format_ARGB32_Premultiplied);
        decal.fill(qRgb(200, 100, 50));
        gaussianBlur(decal, sigma, BlurEdge::decal);
        // Taps beyond the left edge add nothing. For sigma 1.2 the centre tap weighs about 0.33,
        // so about 0.67 of the weight remains and alpha falls to about 170.
        EXPECT_LT(qAlpha(decal.pixel(0, 20)), 200) << sigma;
        // Not exactly 255: at sigma 9 three boxes of 17 reach 24 pixels, a little past the 20 rows
        // above this one.
        EXPECT_GT(qAlpha(decal.pixel(30, 20)), 250) << sigma;
    }
    // A black-to-white step: the blurred value at distance x is 255 Φ(x / σ).
    for (const double sigma : {1.8, 9.0}) {
        QImage step(200, 4, QImage::Format_ARGB32_Premultiplied);
        for (int x = 0; x < 200; ++x)
            for (int y = 0; y < 4; ++y) step.setPixel(x, y, x < 100 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
        gaussianBlur(step, sigma, BlurEdge::clamp);
        for (int x = 80; x < 120; ++x) {
            // Distances run from the pixel's centre to the step, which lies between pixels 99 and
            // 100; those two get -0.5 and 0.5 and so mirror each other around half brightness.
            const double d = (x + 0.5) - 100;
            const double expected = 255 * 0.5 * std::erfc(-d / (sigma * std::sqrt(2.0)));
            EXPECT_NEAR(qRed(step.pixel(x, 2)), expected, 4) << sigma << " at " << x;
        }
    }
}

// The blur worked out directly, in doubles, one pixel at a time: the Gaussian taps along each
// axis, or for a larger sigma the three boxes one after the other, the edge rule beyond the
// image at every pass.
QImage directBlur(const QImage& image, double sigma, BlurEdge edge) {
    // Each pass: its taps and the offset of the first.
    std::vector<std::pair<std::vector<double>, int>> passes;
    if (sigma <= 3) {
        // Taps reach three sigmas each way, rounded up: sigma 1.2 gives a radius of 4 and nine
        // taps. Dividing by the sum makes up for the cut tails.
        const int radius = static_cast<int>(std::ceil(3 * sigma));
        std::vector<double> kernel;
        double sum = 0;
        for (int k = -radius; k <= radius; ++k) sum += std::exp(-k * k / (2 * sigma * sigma));
        for (int k = -radius; k <= radius; ++k) kernel.push_back(std::exp(-k * k / (2 * sigma * sigma)) / sum);
        passes.emplace_back(kernel, -radius);
    } else {
        // The box width whose threefold use comes close to the Gaussian: 4.8 gives 9 and 9.0 gives
        // 17.
        const int d = static_cast<int>(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5));
        // Box [-left, size - left).
        const std::vector<std::pair<int, int>> boxes = d % 2 == 1
                                                           ? std::vector<std::pair<int, int>>{{d, d / 2}, {d, d / 2}, {d, d / 2}}
                                                           : std::vector<std::pair<int, int>>{{d, d / 2}, {d, d / 2 - 1}, {d + 1, d / 2}};
        for (const auto& [size, left] : boxes)
            passes.emplace_back(std::vector<double>(static_cast<std::size_t>(size), 1.0 / size), -left);
    }
    const int w = image.width(), h = image.height();
    std::vector<double> a(static_cast<std::size_t>(w) * h * 4), b(a.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For this format pixel() returns the stored, premultiplied channels, so averaging
            // them separately gives transparent pixels no colour influence.
            const QRgb p = image.pixel(x, y);
            const double c[4] = {double(qRed(p)), double(qGreen(p)), double(qBlue(p)), double(qAlpha(p))};
            std::copy_n(c, 4, &a[(static_cast<std::size_t>(y) * w + x) * 4]);
        }
    // Reads a and writes b, so no tap sees a value already blurred in the same pass; the swap then
    // makes the result the next pass's input, and after the last pass a holds the final values.
    const auto pass = [&](const std::vector<double>& kernel, int first, bool rows) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c) {
                    double v = 0;
                    for (std::size_t t = 0; t < kernel.size(); ++t) {
                        const int k = first + static_cast<int>(t);
                        int xx = rows ? x + k : x, yy = rows ? y : y + k;
                        if (xx < 0 || xx >= w || yy < 0 || yy >= h) {
                            // The skipped weight is not shared among the other taps; that loss is
                            // what fades the edge.
                            if (edge == BlurEdge::decal) continue;
                            xx = std::clamp(xx, 0, w - 1);
                            yy = std::clamp(yy, 0, h - 1);
                        }
                        v += kernel[t] * a[(static_cast<std::size_t>(yy) * w + xx) * 4 + c];
                    }
                    b[(static_cast<std::size_t>(y) * w + x) * 4 + c] = v;
                }
        a.swap(b);
    };
    for (const bool rows : {true, false})
        for (const auto& [kernel, first] : passes) pass(kernel, first, rows);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double* p = &a[(static_cast<std::size_t>(y) * w + x) * 4];
            // Rounding happens only here, after all passes, so the reference gathers no error from
            // pass to pass.
            const auto ch = [&](int c) { return std::clamp(static_cast<int>(std::lround(p[c])), 0, 255); };
            // In a premultiplied image no colour may exceed its alpha, hence the cap on each
            // colour.
            out.setPixel(x, y, qRgba(std::min(ch(0), ch(3)), std::min(ch(1), ch(3)), std::min(ch(2), ch(3)), ch(3)));
        }
    return out;
}

// Gives the worst difference in any single channel, alpha included. It walks the size of the first
// image, so the second must be at least as large.
int largestDifference(const QImage& a, const QImage& b) {
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

TEST(StudioBlur, LargeImagesSplitIntoBandsBlurAsTheDirectSum) {
    // Large enough that the rows and the columns are shared out between threads; the noise
    // makes a misplaced or missing band boundary show.
    QImage noise(300, 260, QImage::Format_ARGB32_Premultiplied);
    std::uint32_t seed = 7;
    // The arithmetic wraps at 32 bits by design, and the top eight bits give a value from 0 to
    // 255. The fixed seed makes the noise repeatable.
    const auto next = [&] { return (seed = seed * 1664525U + 1013904223U) >> 24; };
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            // Alpha is drawn first because each colour is scaled by it to stay a valid
            // premultiplied value. The order in which the three colour draws are evaluated is left
            // to the compiler, which does no harm, since both blurs start from the same image.
            const int a = static_cast<int>(next());
            noise.setPixel(x, y, qRgba(static_cast<int>(next()) * a / 255, static_cast<int>(next()) * a / 255,
                                       static_cast<int>(next()) * a / 255, a));
        }
    for (const double sigma : {1.2, 2.4, 4.8, 9.0})
        for (const BlurEdge edge : {BlurEdge::clamp, BlurEdge::decal}) {
            QImage blurred = noise;
            gaussianBlur(blurred, sigma, edge);
            EXPECT_LE(largestDifference(blurred, directBlur(noise, sigma, edge)), 1) << sigma;
        }
    // A plane blurred into another leaves its source as it was and agrees with the in-place blur.
    const PixelPlane source = PixelPlane::of(noise);
    PixelPlane inPlace = PixelPlane::of(noise), target(300, 260), scratch(300, 260);
    for (const double sigma : {1.2, 4.8}) {
        blurPlaneInto(source, target, scratch, sigma, BlurEdge::clamp);
        blurPlane(inPlace, scratch, sigma, BlurEdge::clamp);
        EXPECT_EQ(source.toImage(), noise);
        EXPECT_EQ(target.toImage(), inPlace.toImage()) << sigma;
        // The in-place blur has overwritten its plane. Without a fresh copy the next sigma would
        // blur it a second time, while the target again starts from the untouched source.
        inPlace = PixelPlane::of(noise);
    }
}

TEST(StudioRoomLight, LitPixelsTakeLessHazeAndNoVignette) {
    // The evening star at (0.8, 0.06) of the window: haze 0.42 × 0.3 without darkening, the glow,
    // and no vignette.
    const int W = 640, H = 400, n = 288;
    // 288 is 72% of the 400 height, the same proportion roomOf uses.
    const auto layout = roomLayout(W, n, n);
    const int x = layout.window.x + static_cast<int>(std::lround(layout.window.width * 0.8));
    const int y = layout.window.y + static_cast<int>(std::lround(layout.window.height * 0.06));
    const auto bytes = paintRoom(W, H, n, n, {}, StudioLight::evening);
    const double c[3] = {240, 230, 255};
    const double Y = 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
    const double h = 0.42 * 0.3, haze[3] = {24, 22, 34};
    // The glow fades linearly with distance from (0.32 W, 0.2 n), vertical distance counting 1.3
    // times, and ends at 0.85 W. At its strongest it adds 0.035 × 255, about 9 levels, to red.
    const double g = std::max(0.0, 1 - std::hypot(x - 0.32 * W, (y - 0.2 * n) * 1.3) / (0.85 * W)) * 0.035;
    const double glow[3] = {255 * g, 220 * g, 180 * g};
    for (int k = 0; k < 3; ++k) {
        // The colour first moves towards its own grey, then towards the haze. For red, Y is 235.75
        // and h is 0.126, so 240 becomes about 239.6 and then about 212.5 before the glow is
        // added.
        const double c1 = c[k] + (Y - c[k]) * h * 0.7;
        const double expected = c1 + (haze[k] - c1) * h + glow[k];
        EXPECT_NEAR(bytes[(static_cast<std::size_t>(y) * W + x) * 4 + k], std::min(255.0, expected), 1) << k;
    }
}

TEST(StudioSceneSwitch, StartsOffInTestMode) {
    const QByteArray before = qgetenv("ONDREL_TEST_MODE");
    // Kept apart from the value, since qgetenv returns an empty array both for an unset variable
    // and for an empty one.
    const bool wasSet = qEnvironmentVariableIsSet("ONDREL_TEST_MODE");
    qputenv("ONDREL_TEST_MODE", "1");
    EXPECT_FALSE(studioSceneDefault());
    qunsetenv("ONDREL_TEST_MODE");
    EXPECT_TRUE(studioSceneDefault());
    if (wasSet) qputenv("ONDREL_TEST_MODE", before);
    // The variable is put back first, because this may be the first use of the instance and it is
    // expected to match the setting the process started with.
    EXPECT_EQ(StudioScene::instance().on(), !wasSet);
}

// ---- in a window ----

using testing::ViewTest;

// Ordinary source-over with a top colour that is not premultiplied and an opaque result: red 200
// at alpha 51 over red 100 gives 120.
QRgb over(QRgb top, QRgb under) {
    const double a = qAlpha(top) / 255.0;
    return qRgb(static_cast<int>(std::lround(qRed(top) * a + qRed(under) * (1 - a))),
                static_cast<int>(std::lround(qGreen(top) * a + qGreen(under) * (1 - a))),
                static_cast<int>(std::lround(qBlue(top) * a + qBlue(under) * (1 - a))));
}

// Expects t from 0 at the top to 1 at the bottom. Only the middle stop's position is read; the
// outer two are taken to lie at 0 and 1. Both branches give the middle colour where they meet.
QRgb veilAt(double t) {
    const auto lerp = [](QRgb a, QRgb b, double f) {
        const auto ch = [&](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * f)); };
        return qRgba(ch(qRed(a), qRed(b)), ch(qGreen(a), qGreen(b)), ch(qBlue(a), qBlue(b)), ch(qAlpha(a), qAlpha(b)));
    };
    if (t <= veilStops[1].first) return lerp(veilStops[0].second, veilStops[1].second, t / veilStops[1].first);
    return lerp(veilStops[1].second, veilStops[2].second, (t - veilStops[1].first) / (1 - veilStops[1].first));
}

TEST_F(ViewTest, StudioBackdropVeilsTheBlurredRoom) {
    // This fixture is not StudioRoomTest, whose setup clears the cache, so it is done here.
    RoomImageCache::shared().clear();
    window->resize(1280, 800);
    QQuickItem* view = show("StudioBackdrop { width: 1280; height: 800 }");
    ASSERT_NE(view, nullptr);
    auto* room = find<StudioRoom>("studio-room");
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return room->hasImage(); }, 10000));
    settle();
    const QImage image = grab();
    if (const char* out = std::getenv("ONDREL_SHOTS")) image.save(QString::fromLocal8Bit(out) + "/studio_backdrop.png");
    const QImage blurred = room->shown();
    // The same pixel coordinates are used in the grab and in the room's image below, which works
    // only if the two correspond one to one.
    ASSERT_EQ(blurred.size(), QSize(1280, 800));
    for (const int y : {1, 440, 798})
        for (const int x : {40, 640, 1200}) {
            // The veil is sampled at the pixel's centre, so row 440 gives t = 0.550625.
            const QRgb expected = over(veilAt((y + 0.5) / 800), blurred.pixel(x, y));
            EXPECT_LE(testing::colourDistance(image.pixel(x, y), expected), 3) << x << ", " << y;
        }
    // The blur leaves no hard pixel edges: neighbours differ by a few levels at most.
    int largest = 0;
    for (int x = 100; x < 1200; ++x) largest = std::max(largest, testing::colourDistance(blurred.pixel(x, 300), blurred.pixel(x + 1, 300)));
    EXPECT_LT(largest, 12);
}

TEST_F(ViewTest, DistantCapturesOncePerConfigurationAndDropsAStaleCapture) {
    QQuickItem* view = show(R"(
        Item {
            width: 400; height: 300
            property alias far: far
            Distant {
                id: far
                objectName: "far"
                token: 1
                size: Qt.size(200, 100)
                viewScale: 0.5
                child: Rectangle { color: "#c04040" }
            }
        })");
    ASSERT_NE(view, nullptr);
    auto* far = find<DistantBase>("far");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->width(), 100);
    EXPECT_EQ(far->height(), 50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return far->hasImage(); }, 5000));
    EXPECT_EQ(far->captures(), 1);
    ASSERT_EQ(far->image()->size(), QSize(100, 50));
    // The middle of the capture is the hazed colour: 0.6 × 0.88 × (0.55 c + 0.45 Y) + 0.4 haze.
    const QRgb middle = far->image()->pixel(50, 25);
    // For this red Y is about 91.2, which makes the expected red about 87 and green about 49. The
    // haze terms are 0.4 × 24 and 0.4 × 22.
    const double Y = 0.2126 * 0xC0 + 0.7152 * 0x40 + 0.0722 * 0x40;
    EXPECT_NEAR(qRed(middle), 0.528 * (0.55 * 0xC0 + 0.45 * Y) + 9.6, 2);
    EXPECT_NEAR(qGreen(middle), 0.528 * (0.55 * 0x40 + 0.45 * Y) + 8.8, 2);
    // The same configuration again: no capture.
    far->setToken(1);
    far->setViewScale(0.5);
    settle();
    EXPECT_EQ(far->captures(), 1);
    // A new token while its capture is under way: that result is dropped, the newest is captured.
    bool changedOnce = false;
    // Changes the token from inside the start of the capture for token 2, so that capture is
    // already out of date when it finishes. The guard is needed because the capture for token 3
    // emits the signal too. The lambda refers to a local, so no capture may start after the test
    // returns.
    QObject::connect(far, &DistantBase::captureStarted, far, [&] {
        if (changedOnce) return;
        changedOnce = true;
        far->setToken(3);
    });
    far->setToken(2);
    // The old image goes as soon as the token changes, not when its successor arrives.
    EXPECT_FALSE(far->hasImage());
    ASSERT_TRUE(QTest::qWaitFor([&] { return far->hasImage(); }, 5000));
    EXPECT_EQ(far->token(), QVariant(3));
    // One capture for token 1, the dropped one for 2 and the one for 3: a dropped capture still
    // counts.
    EXPECT_EQ(far->captures(), 3);
    settle();
    EXPECT_EQ(far->captures(), 3);
}

}  // namespace
}  // namespace ondrel::app
