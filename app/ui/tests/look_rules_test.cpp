// The look's rules without a window: palettes and appearance, canvas sizes, phone text, glass
// uniforms, the meter, the gain text, the movable pane and the pre-alpha texts.
#include "app/engine/tests/qt_app.hpp"
#include "app/l10n/strings.hpp"
#include "app/rig/tests/controller_fixture.hpp"
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/appearance.hpp"
#include "app/ui/brand.hpp"
#include "app/ui/fixed_canvas.hpp"
#include "app/ui/glass.hpp"
#include "app/ui/level.hpp"
#include "app/ui/movable.hpp"
#include "app/ui/phone.hpp"
#include "app/ui/tests/look_fixture.hpp"
#include "app/ui/theme.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace ondrel::app {
namespace {

using testing::MemoryRecords;

std::unique_ptr<Appearance> loaded(MemoryRecords& store) {
    auto outcome = testing::collect(Appearance::load(store));
    EXPECT_TRUE(outcome->done);
    if (!outcome->value) return nullptr;
    return std::move(*outcome->value);
}

class AppearanceTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::ensureQtApp(); }

    // A scope over the appearance, following the test's brightness.
    std::unique_ptr<AppearanceScopeBase> scopeOver(Appearance& appearance) {
        auto scope = std::make_unique<AppearanceScopeBase>();
        scope->setBrightnessSource(&platform);
        scope->setAppearance(&appearance);
        return scope;
    }

    testing::DarkAgain dark;
    MemoryRecords store;
    FixedBrightness platform{false};
};

TEST_F(AppearanceTest, FirstStartFollowsThePlatform) {
    for (const bool light : {false, true}) {
        platform.set(light);
        const auto appearance = loaded(store);
        ASSERT_TRUE(appearance);
        EXPECT_EQ(appearance->mode(), Appearance::Mode::system);
        const auto scope = scopeOver(*appearance);
        EXPECT_EQ(palette(), light ? lightPalette : darkPalette);
        EXPECT_EQ(scope->shown(), palette());
    }
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(AppearanceTest, BrightnessFlipSwitchesOnlyInSystemMode) {
    const auto appearance = loaded(store);
    const auto scope = scopeOver(*appearance);
    ThemeSingleton& theme = ThemeSingleton::instance();
    QSignalSpy rebuilt(&theme, &ThemeSingleton::changed);

    platform.set(true);
    EXPECT_EQ(palette(), lightPalette);
    EXPECT_EQ(ink(), 0xFF1B1D22u);
    EXPECT_EQ(theme.ink(), QColor::fromRgba(0xFF1B1D22));
    EXPECT_EQ(rebuilt.count(), 1);

    appearance->setMode(Appearance::Mode::light);
    EXPECT_EQ(rebuilt.count(), 1);  // already light: no rebuild
    platform.set(false);
    platform.set(true);
    EXPECT_EQ(palette(), lightPalette);
    EXPECT_EQ(rebuilt.count(), 1);
}

TEST_F(AppearanceTest, SettingTheCurrentModeWritesAndNotifiesNothing) {
    const auto appearance = loaded(store);
    QSignalSpy notified(appearance.get(), &Appearance::changed);
    appearance->setMode(Appearance::Mode::system);
    EXPECT_EQ(notified.count(), 0);
    EXPECT_TRUE(store.writes.empty());
}

TEST_F(AppearanceTest, DarkOnADarkPlatformChangesTheRecordOnly) {
    const auto appearance = loaded(store);
    const auto scope = scopeOver(*appearance);
    const int replaced = CurrentPalette::instance().replacements();
    QSignalSpy notified(appearance.get(), &Appearance::changed);

    appearance->setMode(Appearance::Mode::dark);
    EXPECT_EQ(notified.count(), 1);
    ASSERT_EQ(store.writes.size(), 1u);
    EXPECT_EQ(store.writes[0].first, "appearance");
    EXPECT_EQ(store.writes[0].second.dump(), R"({"mode":"dark"})");
    EXPECT_EQ(palette(), darkPalette);
    EXPECT_EQ(CurrentPalette::instance().replacements(), replaced);

    // A new start reads it back.
    EXPECT_EQ(loaded(store)->mode(), Appearance::Mode::dark);
}

TEST_F(AppearanceTest, RecordsThatNameNoModeLoadAsSystem) {
    const std::vector<std::optional<Json>> records = {
        std::nullopt,          Json::object(),        Json{{"mode", "sepia"}}, Json{{"mode", 3}},
        Json{{"mode", nullptr}}, Json{{"mode", "Light"}}, Json::array({"light"}),
    };
    for (const auto& record : records) {
        EXPECT_EQ(Appearance::modeOf(record), Appearance::Mode::system) << (record ? record->dump() : "none");
    }
    EXPECT_EQ(Appearance::modeOf(Json{{"mode", "light"}}), Appearance::Mode::light);
    store.failReads = true;
    EXPECT_EQ(loaded(store)->mode(), Appearance::Mode::system);
}

TEST_F(AppearanceTest, OfFindsTheScopeAbove) {
    const auto appearance = loaded(store);
    const auto scope = scopeOver(*appearance);
    QQuickItem page(scope.get());
    QQuickItem button(&page);
    EXPECT_EQ(Appearance::of(&button), appearance.get());
    QQuickItem loose;
    EXPECT_EQ(Appearance::of(&loose), nullptr);
}

TEST(Palette, LabelOfALightSubtreeInADarkApp) {
    testing::ensureQtApp();
    testing::DarkAgain dark;
    QQuickItem app;
    QQuickItem page(&app);
    QQuickItem text(&page);
    Look::of(&page, true)->setDark(false);

    EXPECT_EQ(labelOf(&text).colour, 0xFF495058u);
    EXPECT_EQ(label().colour, 0xFF8D93A0u);
    EXPECT_EQ(label().pointSize, 11);
    EXPECT_EQ(label().letterSpacing, 0.6);
    EXPECT_EQ(paletteOf(&app), darkPalette);
    EXPECT_TRUE(Look::of(&text, true)->dark() == false);

    // The subtree follows its re-theming, the rest the app.
    CurrentPalette::instance().set(lightPalette);
    Look::of(&page)->setDark(true);
    EXPECT_EQ(paletteOf(&text), darkPalette);
    EXPECT_EQ(paletteOf(&app), lightPalette);
}

TEST(Palette, ToolkitThemeOverrides) {
    const ToolkitTheme dark = ondrelTheme(darkPalette);
    EXPECT_EQ(dark.surface, 0xFF1D2026u);
    EXPECT_EQ(dark.primary, 0xFFFFB84Au);
    EXPECT_EQ(dark.error, 0xFFF2605Fu);
    EXPECT_EQ(dark.pageBackground, 0xFF14161Au);
    EXPECT_EQ(dark.divider, 0xFF363B45u);
    EXPECT_EQ(dark.sliderTrackHeight, 3);
    EXPECT_FALSE(dark.buttonForeground);
    EXPECT_FALSE(dark.dialogBackground);

    const ToolkitTheme light = ondrelTheme(lightPalette);
    EXPECT_EQ(light.onPrimary, 0xFF1B1D22u);
    EXPECT_EQ(light.buttonForeground, 0xFF6E4100u);
    EXPECT_EQ(light.buttonForegroundDisabled, 0x611B1D22u);  // ink at 38 %
    EXPECT_EQ(light.tabIndicator, 0xFF6E4100u);
    EXPECT_EQ(light.dialogBackground, 0xFFFFFFFFu);
    EXPECT_EQ(light.toolkitPalette().color(QPalette::Window), QColor::fromRgba(0xFFF4F1EB));
}

// ---- the fixed canvas and phone text ----

TEST(FixedCanvas, CanvasSizesAndPhones) {
    struct Case {
        QSizeF window;
        QSizeF canvas;
        double scale;
    };
    const Case cases[] = {
        {{1920, 1080}, {1422.2, 800}, 1.35},
        {{1280, 1024}, {1280, 1024}, 1},
        {{600, 1200}, {600, 1200}, 1},
        {{1280, 800}, {1280, 800}, 1},
        {{800, 1600}, {600, 1200}, 800.0 / 600},
    };
    for (const Case& c : cases) {
        const CanvasLayout layout = canvasLayout(c.window, 1, {});
        EXPECT_EQ(layout.kind, CanvasLayout::Kind::canvas) << c.window.width();
        EXPECT_NEAR(layout.canvas.width(), c.canvas.width(), 0.05) << c.window.width();
        EXPECT_NEAR(layout.canvas.height(), c.canvas.height(), 0.05) << c.window.width();
        EXPECT_NEAR(layout.scale, c.scale, 1e-9) << c.window.width();
    }
    EXPECT_FALSE(isPhone({600, 1200}));
    EXPECT_TRUE(isPhone({599, 1200}));
    EXPECT_EQ(canvasLayout({599, 1200}, 2, {}).kind, CanvasLayout::Kind::phone);
    EXPECT_EQ(canvasLayout({599, 1200}, 2, {}).canvas, QSizeF(599, 1200));
    for (const QSizeF size : {QSizeF(0, 300), QSizeF(300, 0), QSizeF(-5, 300), QSizeF(0, 0)}) {
        EXPECT_FALSE(isPhone(size));
        EXPECT_EQ(canvasLayout(size, 1, {}).kind, CanvasLayout::Kind::empty);
    }
}

TEST(FixedCanvas, SafeAreaMapsIntoTheCanvas) {
    const CanvasLayout layout = canvasLayout({1920, 1080}, 2, {.left = 0, .top = 30, .right = 0, .bottom = 0});
    EXPECT_NEAR(layout.padding.top, 22.2, 0.05);
    EXPECT_EQ(layout.padding.left, 0);
    EXPECT_NEAR(layout.pixelRatio, 2.7, 1e-9);
    // A window wider than its canvas's aspect leaves no margin; padding inside a margin vanishes.
    const CanvasLayout tall = canvasLayout({1280, 1024}, 1, {.left = 0, .top = 0, .right = 0, .bottom = 20});
    EXPECT_EQ(tall.padding.bottom, 20);
}

TEST(PhoneText, RaisesOnlySmallText) {
    const PhoneText text;
    EXPECT_EQ(text.scale(10), 12);
    EXPECT_EQ(text.scale(11.5), 12);
    EXPECT_EQ(text.scale(9), 9);
    EXPECT_EQ(text.scale(12), 12);
    EXPECT_EQ(text.scale(14), 14);
    const PhoneText doubled(LinearScaler{2});
    EXPECT_EQ(doubled.scale(10), 24);
    EXPECT_EQ(doubled.factor(), 2);
    EXPECT_EQ(doubled.clamp(1, 1.5).factor(), 1.5);
    EXPECT_EQ(PhoneText(LinearScaler{2}), doubled);
    EXPECT_EQ(hashOf(PhoneText(LinearScaler{2})), hashOf(doubled));
    EXPECT_NE(PhoneText(), doubled);
    const PhoneRules rules;
    EXPECT_EQ(rules.textSize(10, true), 12);
    EXPECT_EQ(rules.textSize(10, false), 10);
}

// ---- glass ----

TEST(Glass, UniformsOfAPane) {
    const auto u = glassUniforms({4, 6}, {100, 40}, 8, 1.5);
    EXPECT_EQ(u[0], 0);
    EXPECT_EQ(u[1], 0);
    EXPECT_EQ(u[2], 6);
    EXPECT_EQ(u[3], 9);
    EXPECT_EQ(u[4], 150);
    EXPECT_EQ(u[5], 60);
    EXPECT_EQ(u[6], 12);
    EXPECT_EQ(u[7], 15);  // 10 × 1.5 is more than 0.9 × 12
    EXPECT_EQ(u[8], 5);
    EXPECT_EQ(u[9], 0);
    const auto round = glassUniforms({0, 0}, {100, 100}, 24, 2);
    EXPECT_NEAR(round[7], 0.9 * 48, 1e-9);
}

TEST(Glass, ColoursFollowTheGlassNotTheAppearance) {
    testing::ensureQtApp();
    testing::DarkAgain dark;
    CurrentPalette::instance().set(lightPalette);
    QQuickItem root;
    QQuickItem daylight(&root);
    QQuickItem inDaylight(&daylight);
    QQuickItem elsewhere(&root);
    Look::of(&daylight, true)->setDaylight(true);

    EXPECT_TRUE(overDaylight(&inDaylight));
    EXPECT_FALSE(overDaylight(&elsewhere));
    EXPECT_EQ(onGlassOf(&inDaylight), withOpacity(0xFF1B1D22, 0.95));
    EXPECT_EQ(onGlassOf(&elsewhere), withOpacity(0xFFE2E4E9, 0.92));
    EXPECT_EQ(onGlassDimOf(&inDaylight), 0xFF495058u);
    EXPECT_EQ(onGlassDimOf(&elsewhere), withOpacity(0xFFE2E4E9, 0.85));
    EXPECT_EQ(backdropLabelOf(&elsewhere).colour, 0xFF8D93A0u);
    EXPECT_EQ(backdropLabelOf(&inDaylight).colour, 0xFF495058u);
    EXPECT_EQ(glassTintOf(&elsewhere), withOpacity(0xFF14161A, 0.16));
    EXPECT_EQ(glassTintOf(&inDaylight), withOpacity(0xFFF4F1EB, 0.16));
    EXPECT_EQ(glassBrightnessOf(&elsewhere), Brightness::dark);  // dark although the app is light
    EXPECT_EQ(glassEdge, withOpacity(0xFFE2E4E9, 0.18));
}

TEST(Glass, ShadowStaysOutsideThePane) {
    const QImage shadow = GlassShadow::render({100, 60}, 16);
    EXPECT_EQ(shadow.size(), QSize(220, 180));
    EXPECT_EQ(qAlpha(shadow.pixel(110, 90)), 0);          // inside the pane
    EXPECT_GT(qAlpha(shadow.pixel(110, 60 + 60 + 8)), 8); // below it, where the shadow falls
    EXPECT_EQ(qAlpha(shadow.pixel(2, 2)), 0);
}

TEST(Glass, ShadowIsTheDirectBlurOfThePaneOutsideItAndIsKept) {
    // The pane moved down by 8, its alpha blurred with sigma 11 by the direct sum (nothing
    // beyond the image), then the pane cleared: what the skipping blur must give.
    const auto direct = [](QSizeF pane, double radius) {
        const double margin = GlassShadow::shadowMargin;
        const QSize size(static_cast<int>(std::ceil(pane.width() + 2 * margin)),
                         static_cast<int>(std::ceil(pane.height() + 2 * margin)));
        QImage shape(size, QImage::Format_ARGB32);
        shape.fill(Qt::transparent);
        const QRectF rect(margin, margin, pane.width(), pane.height());
        {
            QPainter painter(&shape);
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(rect.translated(0, 8), radius, radius);
            painter.fillPath(path, QColor::fromRgba(0x40000000));
        }
        const int reach = 33;
        std::vector<double> kernel;
        double sum = 0;
        for (int k = -reach; k <= reach; ++k) sum += std::exp(-(k * k) / (2 * 11.0 * 11.0));
        for (int k = -reach; k <= reach; ++k) kernel.push_back(std::exp(-(k * k) / (2 * 11.0 * 11.0)) / sum);
        const int w = size.width(), h = size.height();
        std::vector<double> rows(static_cast<std::size_t>(w) * h, 0.0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int k = -reach; k <= reach; ++k)
                    if (x + k >= 0 && x + k < w)
                        rows[static_cast<std::size_t>(y) * w + x] += kernel[static_cast<std::size_t>(k + reach)] * qAlpha(shape.pixel(x + k, y));
        QImage out(size, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double v = 0;
                for (int k = -reach; k <= reach; ++k)
                    if (y + k >= 0 && y + k < h) v += kernel[static_cast<std::size_t>(k + reach)] * rows[static_cast<std::size_t>(y + k) * w + x];
                out.setPixel(x, y, qRgba(0, 0, 0, std::clamp(static_cast<int>(std::lround(v)), 0, 255)));
            }
        QPainter painter(&out);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        painter.fillPath(path, Qt::black);
        return out;
    };
    for (const auto& [pane, radius] : {std::pair{QSizeF(240, 90), 16.0}, std::pair{QSizeF(70.5, 130.25), 0.0},
                                       std::pair{QSizeF(12, 6), 8.0}}) {
        const QImage shadow = GlassShadow::render(pane, radius);
        const QImage expected = direct(pane, radius);
        ASSERT_EQ(shadow.size(), expected.size());
        int largest = 0;
        for (int y = 0; y < shadow.height(); ++y)
            for (int x = 0; x < shadow.width(); ++x)
                largest = std::max(largest, std::abs(qAlpha(shadow.pixel(x, y)) - qAlpha(expected.pixel(x, y))));
        EXPECT_LE(largest, 1) << pane.width() << " x " << pane.height();
        // Kept: the same pixels, made once for every pane of that size and radius.
        const QImage kept = GlassShadow::kept(pane, radius);
        EXPECT_EQ(kept.convertToFormat(QImage::Format_ARGB32), shadow);
        EXPECT_EQ(GlassShadow::kept(pane, radius).constBits(), kept.constBits());
    }
    EXPECT_NE(GlassShadow::kept({240, 90}, 12).constBits(), GlassShadow::kept({240, 90}, 16).constBits());
}

// ---- the level tile ----

TEST(LevelTile, MeterTable) {
    testing::DarkAgain dark;
    struct Case {
        double level;
        double fraction;
        QRgb colour;
    };
    const Case cases[] = {
        {1, 60.0 / 66, 0xFFFFB84A},
        {0.5, (20 * std::log10(0.5) + 60) / 66, 0xFF59C79E},
        {1.2, (20 * std::log10(1.2) + 60) / 66, 0xFFF2605F},
        {2, 1, 0xFFF2605F},
        {0.001, 0, 0xFF59C79E},
        {0, 0, 0xFF59C79E},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(meterFraction(c.level), c.fraction, 1e-9) << c.level;
        EXPECT_EQ(meterColour(c.level), c.colour) << c.level;
    }
    EXPECT_NEAR(meterFraction(1.2), 0.93, 0.005);
    EXPECT_EQ(levelDb(0), -120);
}

TEST(LevelTile, GainTextAndSlider) {
    EXPECT_EQ(decibels(0), "+0 dB");
    EXPECT_EQ(decibels(-7), "-7 dB");
    EXPECT_EQ(decibels(3), "+3 dB");
    EXPECT_EQ(decibels(-12), "-12 dB");
    EXPECT_EQ(decibels(-0.4), "+0 dB");  // the sign of the rounded number
    EXPECT_EQ(decibels(-0.5), "-1 dB");
    EXPECT_EQ(decibels(2.5), "+3 dB");
    EXPECT_EQ(sliderGain(3.4), 3);
    EXPECT_EQ(sliderGain(-0.6), -1);
    EXPECT_EQ(sliderGain(-0.5), -1);
    EXPECT_FALSE(std::signbit(sliderGain(-0.2)));
    EXPECT_EQ(sliderValue(-50, -36, 24), -36);  // the slider stops at its minimum
    EXPECT_EQ(sliderValue(6, -36, 24), 6);
}

TEST(LevelTile, TheMeterHoldsAPeakAndLetsItFall) {
    // A peak read in one meters message of six stays in sight between them...
    double shown = heldLevel(0, 0.2, 0);
    EXPECT_EQ(shown, 0.2);
    for (int frame = 1; frame < 6; ++frame) {
        shown = heldLevel(shown, 0, 1.0 / 30);
        EXPECT_GT(meterFraction(shown), 0.5 * meterFraction(0.2)) << frame;
    }
    // ...falls by 24 dB a second, never below the new peak...
    EXPECT_NEAR(levelDb(heldLevel(0.5, 0, 0.5)), levelDb(0.5) - 12, 1e-9);
    EXPECT_EQ(heldLevel(0.1, 0.4, 0.2), 0.4);
    // ...and is gone two seconds after the sound stopped.
    EXPECT_EQ(meterFraction(heldLevel(1, 0, 3)), 0);
}

TEST(LevelTile, ThePopUpOpensBelowTheTileOrAboveItAtTheWindowsBottom) {
    EXPECT_EQ(popupY(100, 152, 40, 800), 58);   // 6 below the tile's bottom
    EXPECT_EQ(popupY(700, 752, 40, 800), -46);  // 752 + 6 + 40 + 8 > 800: 6 above the tile
    EXPECT_EQ(popupY(700, 752, 34, 800), 58);   // just fits
}

// ---- the movable pane ----

class MovableTest : public testing::ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        greet({}, testing::stateJson(1, {{.id = 5}, {.id = 6}, {.id = 7}}));
    }
};

TEST_F(MovableTest, FirstBlockDroppedOnTheThird) {
    MovableModel third;
    third.setController(rig.get());
    third.setBlockId(7);
    EXPECT_EQ(third.position(), 2);
    EXPECT_EQ(third.lineFor(5), 2);  // right edge: the hovering block stands before
    EXPECT_EQ(third.lineFor(7), 0);  // its own block
    EXPECT_EQ(third.lineFor(42), 0); // not in the chain
    MovableModel first;
    first.setController(rig.get());
    first.setBlockId(5);
    EXPECT_EQ(first.lineFor(7), 1);  // left edge: the hovering block stands after

    const std::size_t before = transport.sent.size();
    third.drop(7);  // onto itself: nothing
    EXPECT_EQ(transport.sent.size(), before);
    third.drop(5);
    ASSERT_EQ(transport.sent.size(), before + 1);
    const Json move = transport.last();
    EXPECT_EQ(move["type"], "move_block");
    EXPECT_EQ(move["block"], 5);
    EXPECT_EQ(move["to"], 2);
}

TEST_F(MovableTest, NamelessBlockIsCarriedByItsId) {
    Block block;
    block.id = 7;
    EXPECT_EQ(heldName(block, S(false)), "Block 7");
    EXPECT_EQ(heldName(block, S(true)), "Bloc 7");
    block.name = "Fuzz";
    EXPECT_EQ(heldName(block, S(false)), "Fuzz");
    MovableModel pane;
    pane.setController(rig.get());
    pane.setBlockId(6);
    EXPECT_EQ(pane.name(), "Block 6");  // the engine's name for it
}

// ---- the pre-alpha mark ----

TEST(PreAlphaTag, Texts) {
    EXPECT_EQ(preAlphaText(S(false)), "PRE-ALPHA");
    EXPECT_EQ(preAlphaText(S(true)), QString::fromUtf8("PRÉ-ALPHA"));
    EXPECT_EQ(preAlphaReading(S(false)), S(false).preAlpha() + ". " + S(false).preAlphaNote());
    EXPECT_TRUE(preAlphaReading(S(false)).startsWith("Pre-alpha. "));
}

}  // namespace
}  // namespace ondrel::app
