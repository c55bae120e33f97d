// The workout screens drawn offscreen in software: the run page's tab area by its height, its
// controls on a landscape phone, Escape in full-screen mode, the calibration page's tap button,
// the daylight inks of both full-screen pages, and the workout page's cards, texts and session
// settings.
#include "app/ui/cursor_calibration_page/cursor_calibration_page.hpp"
#include "app/ui/glass.hpp"
#include "app/ui/tab_view/tab_view.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "app/ui/theme.hpp"
#include "app/ui/tests/workout_fixture.hpp"
#include "app/ui/workout_page/workout_page.hpp"
#include "app/ui/workout_run_page/workout_run_page.hpp"

#include <QQuickItem>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <tuple>

namespace ondrel::app::testing {
namespace {

const char* const twoSections =
    R"({"tempo":120,"bars":["6.0 6.0 6.0 6.0","6.1 6.1 6.1 6.1","6.2 6.2 6.2 6.2","6.3 6.3 6.3 6.3"],)"
    R"("sections":[{"name":"Verse","bar":1},{"name":"Chorus","bar":3}]})";

class WorkoutViewTest : public ViewTest {
  protected:
    void SetUp() override {
        ViewTest::SetUp();
        rig = std::make_unique<RigController>(engineLine, clock);
        clock.advance(Millis{10});
        ASSERT_TRUE(rig->capabilities());
        models = std::make_unique<WorkoutModels>(*rig);
    }
    void TearDown() override {
        ViewTest::TearDown();
        WorkoutModels::settle();
        models.reset();
        rig.reset();
    }

    // The run page at a window size, opened on a lesson.
    WorkoutRunPage* runPage(int width, int height, LessonItem lesson) {
        window->resize(width, height);
        QQuickItem* page = show(QByteArray("WorkoutRunPage { width: ") + QByteArray::number(width) +
                                "; height: " + QByteArray::number(height) + " }");
        if (page == nullptr) return nullptr;
        auto* model = qobject_cast<WorkoutRunPage*>(page->property("model").value<QObject*>());
        if (model == nullptr) return nullptr;
        model->systemBars = [this](bool hide) { bars.push_back(hide); };
        RunRequest request;
        request.lessons = &models->lessons;
        request.lesson = std::move(lesson);
        model->setRequestValue(QVariant::fromValue(request));
        settle();
        return model;
    }
    void advance(int ms) {
        for (int i = 0; i < ms; ++i) {
            clock.advance(Millis{1});
            if (i % 16 == 0) QCoreApplication::processEvents();
        }
    }
    // Runs the clock on until the condition holds, for at most a minute of it.
    bool runUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 60000 && !done(); ++i) {
            clock.advance(Millis{1});
            if (i % 16 == 0) QCoreApplication::processEvents();
        }
        return done();
    }
    // An item by name anywhere in the item tree (delegates of repeaters and loaders included).
    QQuickItem* item(const char* name) const { return root ? itemIn(root.get(), QString::fromLatin1(name)) : nullptr; }
    static QQuickItem* itemIn(QQuickItem* from, const QString& name) {
        if (from->objectName() == name) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = itemIn(child, name)) return found;
        return nullptr;
    }
    bool visibleItem(const char* name) const {
        const QQuickItem* item = this->item(name);
        return item != nullptr && item->isVisible();
    }

    VirtualClock clock;
    MockEngine engine{clock, demoSeeds()};
    Recording engineLine{engine};
    std::unique_ptr<RigController> rig;
    std::unique_ptr<WorkoutModels> models;
    std::vector<bool> bars;
};

TEST_F(WorkoutViewTest, theTabAreaDrawsNothingBelow110AndNoStaffBelow220) {
    std::set<int> seen;  // 0: nothing, 1: tab only, 2: tab and staff
    for (int height : {300, 330, 360, 400, 440, 480, 560, 700}) {
        SCOPED_TRACE(height);
        WorkoutRunPage* model = runPage(1000, height, workoutOf({exerciseOf(twoSections)}));
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(model->notation());
        const QQuickItem* area = item("run-tab-area");
        ASSERT_NE(area, nullptr);
        const auto* tab = qobject_cast<TabView*>(item("run-tab"));
        const double h = area->height();
        if (h < 110) {
            EXPECT_EQ(tab, nullptr);
            seen.insert(0);
        } else {
            ASSERT_NE(tab, nullptr);
            EXPECT_EQ(tab->notation(), h >= 220);
            ASSERT_NE(tab->tab(), nullptr);
            seen.insert(h >= 220 ? 2 : 1);
            const QImage shot = grab();
            EXPECT_FALSE(shot.isNull());
        }
        root.reset();
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2})) << "every band of heights was drawn";
}

TEST_F(WorkoutViewTest, onALandscapePhoneTheIconControlsStandBesideTheChips) {
    WorkoutRunPage* model = runPage(800, 400, workoutOf({exerciseOf(twoSections)}));
    ASSERT_NE(model, nullptr);
    advance(3000);
    settle();
    EXPECT_TRUE(visibleItem("run-icon-controls"));
    EXPECT_FALSE(visibleItem("run-centred")) << "no centred controls on a landscape phone";
    EXPECT_FALSE(visibleItem("run-exercise-of"));
    const QQuickItem* icons = item("run-icon-controls");
    const QQuickItem* chips = item("section-2");
    ASSERT_NE(icons, nullptr);
    ASSERT_NE(chips, nullptr);
    const QRectF iconRect = rectOf(icons);
    const QRectF chipRect = rectOf(chips);
    EXPECT_GT(iconRect.left(), chipRect.left());
    EXPECT_LT(iconRect.top(), chipRect.bottom());
    EXPECT_GT(iconRect.bottom(), chipRect.top()) << "on one row";
    root.reset();

    // Elsewhere the controls are centred under the chips.
    model = runPage(1280, 800, workoutOf({exerciseOf(twoSections)}));
    ASSERT_NE(model, nullptr);
    settle();
    EXPECT_FALSE(visibleItem("run-icon-controls"));
    EXPECT_TRUE(visibleItem("run-centred"));
    EXPECT_TRUE(visibleItem("run-pause"));
}

// Every button of the run page stands where it stood while the run goes from phase to phase and
// its texts, chips and lines change around it: counting in, playing, paused (the bar buttons come
// in), playing again, a loop chosen and set, listening off, resting between exercises; centred on
// a desktop window, in one row beside the chips on a landscape phone.
TEST_F(WorkoutViewTest, everyButtonKeepsItsPlaceThroughThePhases) {
    const QStringList names{"run-close",      "run-fullscreen", "run-listen",       "run-notation",   "run-slot-restart",
                            "run-slot-back",  "run-slot-main",  "run-slot-forward", "run-slot-stop",  "run-restart",
                            "run-back",       "run-pause",      "run-forward",      "run-skip-rest",  "run-stop",
                            "loop-delete"};
    for (const QSize size : {QSize(1280, 800), QSize(800, 400)}) {
        SCOPED_TRACE(size.width());
        // One rep of the four bars at 120 and a rest of 30 s before the second exercise.
        WorkoutRunPage* model =
            runPage(size.width(), size.height(), workoutOf({exerciseOf(twoSections, {}, 1, 30), exerciseOf(twoSections)}));
        ASSERT_NE(model, nullptr);
        std::map<QString, std::set<std::tuple<int, int, int, int>>> seen;
        std::set<QString> phases;
        auto look = [&](const char* when) {
            settle();
            phases.insert(model->phaseName());
            for (const QString& name : names) {
                const QQuickItem* found = item(name.toLatin1().constData());
                if (found == nullptr || !found->isVisible()) continue;
                const QRect at = rectOf(found).toRect();
                if (seen[name].insert({at.x(), at.y(), at.width(), at.height()}).second && seen[name].size() > 1)
                    ADD_FAILURE() << name.toStdString() << " moved when " << when << " to " << at.x() << "," << at.y()
                                  << " " << at.width() << "x" << at.height();
            }
        };
        look("opened");
        advance(1500);
        look("counting in");
        ASSERT_TRUE(runUntil([&] { return model->phaseName() == "playing"; }));
        look("playing");
        model->act("pause");
        look("paused");
        model->act("forward");
        look("a bar on, paused");
        model->act("play");
        advance(2500);
        look("playing again");
        model->tapped(0.5);
        look("choosing a loop");
        model->tapped(0.5);
        look("looping");
        model->deleteLoopChip();
        model->setListening(false);
        look("no loop, not listening");
        ASSERT_TRUE(runUntil([&] { return model->phaseName() == "resting"; }));
        look("resting");
        EXPECT_EQ(phases, (std::set<QString>{"starting", "countIn", "playing", "paused", "resting"}));
        for (const char* name : {"run-restart", "run-back", "run-pause", "run-forward", "run-skip-rest"})
            EXPECT_TRUE(seen.contains(QString::fromLatin1(name))) << name << " never shown";
        root.reset();
    }
}

TEST_F(WorkoutViewTest, escapeLeavesFullScreen) {
    WorkoutRunPage* model = runPage(1000, 700, workoutOf({exerciseOf(twoSections)}));
    ASSERT_NE(model, nullptr);
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    model->setFullScreen(true);
    settle();
    EXPECT_TRUE(visibleItem("run-play-mode"));
    EXPECT_FALSE(visibleItem("run-page"));
    const QQuickItem* big = item("run-play-pause");
    ASSERT_NE(big, nullptr);
    EXPECT_GE(big->width(), 220);
    EXPECT_GE(big->height(), 64);
    QTest::keyClick(window.get(), Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model->fullScreen());
    EXPECT_TRUE(visibleItem("run-page"));
    EXPECT_EQ(bars, (std::vector<bool>{true, false}));
}

TEST_F(WorkoutViewTest, theCalibrationTapButtonIsLarge) {
    window->resize(900, 800);
    QQuickItem* page = show("CursorCalibrationPage { width: 900; height: 800 }");
    ASSERT_NE(page, nullptr);
    page->setProperty("lessons", QVariant::fromValue<QObject*>(&models->lessons));
    settle();
    const QQuickItem* tap = item("calibration-tap");
    ASSERT_NE(tap, nullptr);
    EXPECT_GE(tap->width(), 240);
    EXPECT_GE(tap->height(), 64);
    EXPECT_NEAR(rectOf(tap).center().x(), 450, 2) << "centred";
    EXPECT_NE(item("calibration-tab"), nullptr);
}

TEST_F(WorkoutViewTest, theRunAndCalibrationPagesTakeTheDaylightInksInTheDarkAppearance) {
    ASSERT_EQ(palette(), darkPalette);
    // Their title on the bar's light glass, and their texts in the light palette's inks.
    auto expectDaylight = [&](const char* page, const char* faintText) {
        SCOPED_TRACE(page);
        const QQuickItem* title = item("glass-bar-title-text");
        ASSERT_NE(title, nullptr);
        EXPECT_FALSE(title->property("text").toString().isEmpty());
        EXPECT_TRUE(overDaylight(title));
        const QColor ink = title->property("color").value<QColor>();
        EXPECT_EQ(ink.rgba(), onGlassOf(title));
        EXPECT_LT(qGray(ink.rgba()), 0x60) << "dark ink on light glass";
        const QQuickItem* faint = item(faintText);
        ASSERT_NE(faint, nullptr);
        EXPECT_EQ(paletteOf(faint), lightPalette);
        EXPECT_EQ(faint->property("color").value<QColor>().rgba(), lightPalette.faint);
    };
    ASSERT_NE(runPage(1000, 700, workoutOf({exerciseOf(twoSections)})), nullptr);
    expectDaylight("run", "run-exercise-of");
    root.reset();

    window->resize(900, 800);
    QQuickItem* page = show("CursorCalibrationPage { width: 900; height: 800 }");
    ASSERT_NE(page, nullptr);
    page->setProperty("lessons", QVariant::fromValue<QObject*>(&models->lessons));
    settle();
    expectDaylight("calibration", "calibration-delay-text");
}

TEST_F(WorkoutViewTest, theWorkoutPageDrawsItsCardsAndCatalogueTextsPlain) {
    Exercise exercise = exerciseOf(twoSections, {120, 160});
    exercise.title = "<b>Shuffle</b>";
    exercise.unit = "8";
    LessonItem lesson = workoutOf({exercise});
    lesson.summary = "<i>plain</i>";
    window->resize(900, 900);
    QQuickItem* page = show("WorkoutPage { width: 900; height: 900 }");
    ASSERT_NE(page, nullptr);
    page->setProperty("lessons", QVariant::fromValue<QObject*>(&models->lessons));
    page->setProperty("item", QVariant::fromValue(lesson));
    settle();
    const QQuickItem* summary = item("workout-summary");
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->property("text").toString(), "<i>plain</i>");
    EXPECT_EQ(summary->property("textFormat").toInt(), Qt::PlainText);
    const QQuickItem* tempo = item("tempo-0");
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->property("text").toString(), "240 to 320 bpm · 8 times (♪)");
    const auto* tab = qobject_cast<TabView*>(item("exercise-tab-0"));
    ASSERT_NE(tab, nullptr);
    EXPECT_NE(tab->tab(), nullptr);
    EXPECT_EQ(tab->height(), 260);
    EXPECT_TRUE(visibleItem("run-start"));
    EXPECT_TRUE(item("run-start")->isEnabled());
    EXPECT_NE(item("listen-<b>Shuffle</b>"), nullptr);
    EXPECT_FALSE(visibleItem("session-settings-body")) << "the settings tile is closed at first";
}

}  // namespace
}  // namespace ondrel::app::testing
