// The lesson page: which lessons show together and how it opens, on catalogues made in code; and
// drawn offscreen through the lessons section: a lone theory, a workout among its theory's
// workouts, the title by the tab, "Not yet" closing the page, the setup card's missing gear and a
// song's chord outside the key by their outline colours.
#include "app/ui/lesson_page/lesson_page.hpp"
#include "app/ui/lessons_page/catalogue_state.hpp"
#include "app/ui/tests/lessons_page_fixture.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "app/ui/theory_page/theory_page.hpp"

#include <QQmlComponent>

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::catalogueOf;
using testing::lessonItem;

// The theory is named by its id and nothing here checks that it exists. Tests use that to make
// orphans, with an unknown id or an empty one.
LessonItem workoutFor(std::string id, std::string theory, std::string title) {
    LessonItem item = lessonItem(std::move(id), LessonKind::workout, std::move(title));
    item.theory = std::move(theory);
    item.exercises = {testing::exerciseOf()};
    return item;
}

// One text step is the shortest theory that can be read through. A non-empty check adds a closing
// question after the last step, where "Not yet" is offered.
LessonItem theory(std::string id, std::string title, std::string check = "") {
    LessonItem item = lessonItem(std::move(id), LessonKind::theory, std::move(title));
    TheoryStep step;
    step.type = "text";
    step.text = "Read";
    item.steps = {step};
    item.check = std::move(check);
    return item;
}

TEST(LessonPartners, TheTheoryAndItsWorkoutsShowTogetherAndLoneLessonsAlone) {
    const Catalogue catalogue = catalogueOf({theory("t1", "Shuffle theory"), workoutFor("w1", "t1", "First"),
                                             workoutFor("w2", "t1", "Second"), theory("t2", "Alone"),
                                             workoutFor("w3", "nowhere", "Orphan"), workoutFor("w4", "w1", "Of a workout")});
    // Items go by their place in the catalogue: 3 is t2, which no workout names, 4 is w3, whose
    // theory is missing, and 5 is w4, which names the workout w1.
    const LessonPartners lone = lessonPartners(catalogue, catalogue.items[3]);
    EXPECT_FALSE(lone.tabs());
    EXPECT_FALSE(lessonPartners(catalogue, catalogue.items[4]).tabs());
    EXPECT_FALSE(lessonPartners(catalogue, catalogue.items[5]).tabs()) << "a workout names no theory lesson";
    // Item 2 is w2, the second workout of t1, so it is chosen at index 1 and the page opens on the
    // practice tab, 1. Opened from the theory, it starts on tab 0 with the first workout chosen.
    const LessonPartners second = lessonPartners(catalogue, catalogue.items[2]);
    ASSERT_TRUE(second.tabs());
    EXPECT_EQ(second.workouts.size(), 2u);
    EXPECT_EQ(second.chosen, 1);
    EXPECT_EQ(second.openTab, 1);
    const LessonPartners fromTheory = lessonPartners(catalogue, catalogue.items[0]);
    EXPECT_EQ(fromTheory.openTab, 0);
    EXPECT_EQ(fromTheory.chosen, 0);
    // An item of a catalogue since replaced shows with its theory alone.
    const LessonPartners stale = lessonPartners(catalogue, workoutFor("old", "t1", "Old"));
    // w1 and w2 belong to the same theory but are left out, because the item shown is not among
    // the catalogue's own workouts.
    ASSERT_EQ(stale.workouts.size(), 1u);
    EXPECT_EQ(stale.workouts[0].id, "old");
}

TEST(LessonPageModel, TheTitleFollowsTheTabAndAChipChoosesTheWorkout) {
    testing::ensureQtApp();
    testing::LessonsHarness harness;
    harness.make(catalogueOf({theory("t1", "Shuffle theory"), workoutFor("w1", "t1", "First"), workoutFor("w2", "t1", "Second")}));
    LessonPageModel page;
    page.setLessonsObject(harness.lessons.get());
    // The lessons object is set before the item, since the id means nothing without the catalogue
    // it is looked up in.
    page.setItemValue(QStringLiteral("w2"));
    EXPECT_TRUE(page.tabs());
    EXPECT_EQ(page.tab(), 1);
    EXPECT_EQ(page.chosen(), 1);
    EXPECT_EQ(page.title(), "Second");
    EXPECT_EQ(page.chips(), (QStringList{"First", "Second"}));
    page.setTab(0);
    EXPECT_EQ(page.title(), "Shuffle theory");
    page.setTab(1);
    page.choose(0);
    EXPECT_EQ(page.title(), "First");
    EXPECT_EQ(page.workoutId(), "w1");
    // A later catalogue changes nothing of the page.
    page.setItemValue(QStringLiteral("t1"));
    EXPECT_EQ(page.chips().size(), 2);
    // Opening from t1 would start on tab 0, so a tab still at 1 shows that the page was not built
    // anew.
    EXPECT_EQ(page.tab(), 1);
}

// ---- drawn ----

QQuickItem* inTree(QQuickItem* item, const QString& name) {
    // Accepting null lets a caller pass on whatever it looked up without checking it first.
    if (item == nullptr) return nullptr;
    // A Qt Quick item counts as visible only if its parents are too, so a null result means that
    // nothing of that name is shown. Tests rely on this to prove that a control is absent.
    if (item->objectName() == name && item->isVisible()) return item;
    // Walks the visual children, not the QObject ones, because items made by loaders and repeaters
    // are reached reliably only through the visual tree. The first match in depth-first order
    // wins.
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = inTree(child, name)) return found;
    return nullptr;
}

// Whether a pixel near the colour lies in the rectangle.
bool holdsColour(const QImage& image, QRectF rect, QRgb colour) {
    // Rounds outwards so that an outline on the edge is included, then clips to the image so that
    // no pixel outside is read. A rectangle wholly outside gives an empty area, and the answer is
    // false.
    const QRect area = rect.toAlignedRect().intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const QColor wanted = QColor::fromRgb(colour);
            // Each channel may differ by up to 9, which allows for blending at the edges: for
            // 0xF2605F the red, 242, may be 233 to 251.
            if (std::abs(pixel.red() - wanted.red()) < 10 && std::abs(pixel.green() - wanted.green()) < 10 &&
                std::abs(pixel.blue() - wanted.blue()) < 10)
                return true;
        }
    return false;
}

// Shows QML from a string in the base class's window and feeds it a catalogue from the lessons
// harness. Tests then find items by object name and read their properties, as a user would see
// them.
class LessonPageViewTest : public testing::ViewTest {
  protected:
    QQuickItem* section(Catalogue catalogue) {
        area.make(std::move(catalogue));
        window->resize(900, 900);
        QQuickItem* page = show("LessonsPage { width: 900; height: 900; shown: true }");
        if (page == nullptr) return nullptr;
        // The lessons object lives in C++ and cannot be written in the QML string, so it is set
        // once the page exists. The property is of an object type, hence the cast to QObject*.
        page->setProperty("lessons", QVariant::fromValue<QObject*>(area.lessons.get()));
        settle();
        return page;
    }
    void open(QQuickItem* page, const char* id) {
        // Calls the page's QML function by name. A failed call is not reported here, so tests
        // check the depth or look for an item of the lesson afterwards.
        QMetaObject::invokeMethod(page, "open", Q_ARG(QString, QString::fromLatin1(id)));
        settle();
        settle();
    }
    QQuickItem* named(const char* name) const { return inTree(window->contentItem(), QString::fromLatin1(name)); }
    // 1 is the section's own list and 2 means that a lesson is open on it.
    int depth(QQuickItem* page) const { return page->property("stack").value<QObject*>()->property("depth").toInt(); }
    void press(const char* name) {
        QQuickItem* button = named(name);
        ASSERT_NE(button, nullptr) << name;
        // Emits the button's signal directly, without a mouse. A disabled or covered button would
        // react too, so tests check isEnabled() separately where it matters.
        QMetaObject::invokeMethod(button, "clicked");
        settle();
    }

    testing::LessonsHarness area;
};

TEST_F(LessonPageViewTest, ALoneTheoryOpensItsPageAndNotYetClosesIt) {
    QQuickItem* page = section(catalogueOf({theory("t1", "Alone", "You can say it")}));
    ASSERT_NE(page, nullptr);
    open(page, "t1");
    EXPECT_EQ(depth(page), 2);
    EXPECT_NE(named("lesson-alone"), nullptr);
    EXPECT_EQ(named("lesson-theory"), nullptr) << "no tabs";
    press("theory-start");
    EXPECT_NE(named("theory-step"), nullptr);
    EXPECT_TRUE(named("theory-next")->isEnabled());
    // The theory has a single step, so Next leads straight to its check.
    press("theory-next");
    EXPECT_NE(named("theory-check"), nullptr);
    press("check-not-yet");
    EXPECT_EQ(depth(page), 1);
    // Leaving with "Not yet" closes the page but must not erase how far the reader came.
    EXPECT_NE(area.progress.positions().find("t1"), nullptr) << "the position stays";
}

TEST_F(LessonPageViewTest, AWorkoutOpensOnPracticeWithItsChipAndTheTitleFollowsTheTab) {
    QQuickItem* page = section(catalogueOf({theory("t1", "Shuffle theory"), workoutFor("w1", "t1", "First"),
                                            workoutFor("w2", "t1", "Second"), workoutFor("w9", "nowhere", "Lonely")}));
    ASSERT_NE(page, nullptr);
    open(page, "w2");
    // The lesson page is the stack's top item. Its model is fetched from there so that the tab and
    // the title can be compared with what is drawn.
    auto* top = page->property("stack").value<QObject*>()->property("currentItem").value<QQuickItem*>();
    ASSERT_NE(top, nullptr);
    auto* model = qobject_cast<LessonPageModel*>(top->property("model").value<QObject*>());
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->tab(), 1);
    EXPECT_EQ(model->title(), "Second");
    // Chips are numbered in the order of the theory's workouts, so w2 has chip 1 and w1 chip 0.
    QQuickItem* chip = named("lesson-chip-1");
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->property("checked").toBool());
    EXPECT_FALSE(named("lesson-chip-0")->property("checked").toBool());
    EXPECT_NE(named("lesson-workout-body"), nullptr);
    // The strip's buttons are tapped once the page has slid in on the section's stack.
    QObject* stack = page->property("stack").value<QObject*>();
    // Bounded to 50 turns, so that a transition that never ends makes the test fail instead of
    // hang.
    for (int turn = 0; turn < 50 && stack->property("busy").toBool(); ++turn) settle();
    const auto tapTab = [&](const char* name) {
        QQuickItem* button = named(name);
        ASSERT_NE(button, nullptr) << name;
        // A real click at the button's place in the window, unlike press(). It also proves that
        // nothing lies over the button, and it would miss while the page is still sliding.
        QTest::mouseClick(window.get(), Qt::LeftButton, Qt::NoModifier, rectOf(button).center().toPoint());
        settle();
        settle();
    };
    tapTab("lesson-theory");
    EXPECT_EQ(model->tab(), 0);
    EXPECT_EQ(model->title(), "Shuffle theory");
    tapTab("lesson-practice");
    EXPECT_EQ(model->tab(), 1);
    press("lesson-chip-0");
    EXPECT_EQ(model->title(), "First");
    // Closes the first lesson, so that the names looked up next can belong only to the new page.
    QMetaObject::invokeMethod(page, "back");
    settle();
    open(page, "w9");
    EXPECT_NE(named("lesson-alone"), nullptr) << "a workout without a theory opens its page alone";
    EXPECT_NE(named("workout-body"), nullptr);
}

TEST_F(LessonPageViewTest, EscapeClosesOnlyTheTopPage) {
    // Does not use section(), because the page has to sit inside an outer stack here. It gets that
    // stack as the shell's rootStack and can tell from it whether something covers it.
    area.make(catalogueOf({theory("t1", "Alone")}));
    QQuickItem* top = show(R"(
        Item {
            width: 900; height: 900
            function cover() { appStack.push(covering) }
            function uncover() { appStack.pop() }
            Component { id: covering; Rectangle { color: "black" } }
            StackView {
                id: appStack
                anchors.fill: parent
                initialItem: LessonsPage {
                    objectName: "section"
                    shown: true
                    shell: QtObject { property QtObject lessonsModel: null; property StackView rootStack: appStack }
                }
            }
        })");
    ASSERT_NE(top, nullptr);
    auto* page = top->findChild<QQuickItem*>(QStringLiteral("section"));
    ASSERT_NE(page, nullptr);
    page->setProperty("lessons", QVariant::fromValue<QObject*>(area.lessons.get()));
    window->requestActivate();
    // Key events go to the active window, so the test must not send Escape before the window is
    // active.
    EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
    open(page, "t1");
    ASSERT_EQ(depth(page), 2);
    // A full-screen page over the section takes Escape: the lesson underneath stays.
    QMetaObject::invokeMethod(top, "cover");
    settle();
    // The covering rectangle does not handle the key itself, so an unchanged depth shows that the
    // section ignored it, not that another page used it up.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(depth(page), 2) << "the covered section kept its lesson";
    QMetaObject::invokeMethod(top, "uncover");
    settle();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(depth(page), 1) << "on top again, the section closes its lesson";
}

TEST_F(LessonPageViewTest, MissingGearIsOutlinedRed) {
    LessonItem workout = workoutFor("w1", "", "Lead");
    // No gear of this name is expected in the rig, so the card has to mark it as missing. The
    // workout needs no theory, as the card is shown on its own without the lesson page.
    workout.setups = {SetupSpec::fromJson(Json{{"name", "Lead"}, {"gear", {{{"name", "Nowhere fuzz"}}}}})};
    area.make(catalogueOf({workout}));
    window->resize(600, 400);
    QQuickItem* card = show("SetupCard { x: 20; y: 20; width: 500; index: 0 }");
    ASSERT_NE(card, nullptr);
    card->setProperty("lessons", QVariant::fromValue<QObject*>(area.lessons.get()));
    card->setProperty("item", QStringLiteral("w1"));
    settle();
    QQuickItem* chip = named("setup-gear-0");
    ASSERT_NE(chip, nullptr);
    EXPECT_TRUE(chip->property("missing").toBool());
    // The property above proves the decision and the pixels prove the drawing. Either could be
    // right while the other is wrong.
    EXPECT_TRUE(holdsColour(grab(), rectOf(chip), 0xF2605F));
    EXPECT_FALSE(named("setup-apply")->isEnabled()) << "nothing stands in for it";
    EXPECT_EQ(named("setup-missing")->property("text").toString(), "Missing: Nowhere fuzz");
}

TEST_F(LessonPageViewTest, ASongChordOutsideTheKeyIsOutlinedAmber) {
    LessonItem song = lessonItem("s1", LessonKind::song, "Song");
    // The song is in C, and F# major lies outside that key while the C chord belongs to it. The
    // chips are named by section and chord, both from 0, so F# is song-chord-0-1.
    song.song = SongAnalysis::fromJson(Json::parse(R"({"key": "C", "rights": {"status": "own", "provider": "Ondrel"},
        "sections": [{"bar": 1, "title": "All", "chords": ["C", "F#"]}],
        "tab": {"bars": ["6.0 6.0 6.0 6.0"]}})"),
                                       song.title);
    QQuickItem* page = section(catalogueOf({song}));
    ASSERT_NE(page, nullptr);
    open(page, "s1");
    QQuickItem* outside = named("song-chord-0-1");
    QQuickItem* inside = named("song-chord-0-0");
    ASSERT_NE(outside, nullptr);
    ASSERT_NE(inside, nullptr);
    EXPECT_TRUE(outside->property("outside").toBool());
    // The page slides in on the section's stack: the grab waits for it to stand still.
    QObject* stack = page->property("stack").value<QObject*>();
    for (int turn = 0; turn < 50 && stack->property("busy").toBool(); ++turn) settle();
    // Bring the chip into view before the grab.
    auto* scroller = qobject_cast<QQuickItem*>(named("song-page"));
    ASSERT_NE(scroller, nullptr);
    // The chip's place is measured in the scrolled content, so it does not depend on the present
    // scroll. It ends up 100 pixels below the top: at 700 the page scrolls to 600, while at 60 the
    // maximum keeps it at 0.
    scroller->setProperty("contentY", std::max(0.0, outside->mapToItem(scroller->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y() - 100));
    settle();
    const QImage image = grab();
    EXPECT_TRUE(holdsColour(image, rectOf(outside), 0xFFB84A));
    // The counterpart to the check above: without it, an amber used for all the chips would pass.
    EXPECT_FALSE(holdsColour(image, rectOf(inside), 0xFFB84A));
}

}  // namespace
}  // namespace ondrel::app
