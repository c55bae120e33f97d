// A subject's track over a real lessons model: its progress, level groups in their fixed order,
// standings, the rules' geometry and colours (painted and drawn offscreen on the software scene
// graph), and the way in from the catalogue home and on to the focus map on the section's stack.
#include "app/ui/track_page/track_page.hpp"
#include "app/ui/tests/program_page_fixture.hpp"
#include "app/ui/theme.hpp"

#include <QImage>
#include <QPainter>
#include <QQmlComponent>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::catalogueOf;
using testing::curriculumNode;
using testing::lessonItem;

// Takes the heading out of each group's map, in the order the model gives them, so one list
// comparison checks the order, the wording and the counts together.
QStringList headings(const TrackPageModel& model) {
    QStringList out;
    for (const QVariant& group : model.groups()) out << group.toMap().value(QStringLiteral("heading")).toString();
    return out;
}

// Builds the lessons area from a given catalogue and shows one subject's track over it, so the
// page works with the real model instead of prepared values.
class TrackPageTest : public testing::LessonsViewTest {
  protected:
    QQuickItem* showTrack(Catalogue catalogue, const char* subject) {
        // The area must exist before the page is created, as the page takes its lessons from it.
        area.make(std::move(catalogue));
        return showPage(QByteArray("TrackPage { objectName: \"page\"; subject: \"") + subject + "\" }", 900, 1200);
    }
    // Null when nothing is shown or the page carries a model of another type, so tests assert on
    // it before use.
    TrackPageModel* model() const {
        return root ? qobject_cast<TrackPageModel*>(root->property("model").value<QObject*>()) : nullptr;
    }
};

TEST_F(TrackPageTest, ASubjectWithoutLessonsCountsNothingAndRulesInTheOutlineColour) {
    ASSERT_TRUE(showTrack(catalogueOf({}, {curriculumNode("a", "scales", std::nullopt),
                                           curriculumNode("b", "scales", std::nullopt, {"a"})}),
                          "scales"));
    TrackPageModel* track = model();
    ASSERT_TRUE(track);
    EXPECT_EQ(track->doneText(), QStringLiteral("0 of 0 done"));
    EXPECT_EQ(textOf("track-done"), QStringLiteral("0 of 0 done"));
    // With no lesson to count, the share must come out as plain 0 and not as the result of 0 / 0.
    // The heading still counts both nodes, since it counts topics and not lessons.
    EXPECT_EQ(track->value(), 0.0);
    EXPECT_FALSE(shown("track-bar-fill"));
    EXPECT_EQ(track->title(), QStringLiteral("Scales"));
    EXPECT_EQ(headings(*track), QStringList{QStringLiteral("FOUNDATIONS  ·  2")});
    const QImage image = grab();
    for (const char* id : {"a", "b"}) {
        QQuickItem* rule = item((std::string("rule-") + id).c_str());
        ASSERT_TRUE(rule) << id;
        // The outline of the palette in force where the rule stands (the daylight one).
        QObject* look = qmlAttachedPropertiesObject<Look>(rule, true);
        ASSERT_TRUE(look);
        const QColor outline = look->property("outline").value<QColor>();
        EXPECT_EQ(rule->property("outline").value<QColor>(), outline);
        EXPECT_EQ(rule->property("standing").toString(), QStringLiteral("planned"));
        // The dot's centre lies 6 across and 24 down from the rule's corner, whatever the row's
        // height. The colour is compared with a tolerance, not exactly.
        const QPointF dot = rectOf(rule).topLeft() + QPointF(6, 24);
        EXPECT_TRUE(near(image.pixelColor(dot.toPoint()), outline, 24)) << id;
    }
}

TEST_F(TrackPageTest, RuleSpansJoinTheDotsOfAGroup) {
    // The arguments are first, last and the row's height; the result is where the line starts and
    // ends. A first row starts at its dot and a last row ends there, so a row that is both gets an
    // empty span from 24 to 24.
    EXPECT_EQ(trackRuleSpan(true, true, 80), std::make_pair(24.0, 24.0));
    EXPECT_EQ(trackRuleSpan(true, false, 80), std::make_pair(24.0, 80.0));
    EXPECT_EQ(trackRuleSpan(false, false, 80), std::make_pair(0.0, 80.0));
    EXPECT_EQ(trackRuleSpan(false, true, 80), std::make_pair(0.0, 24.0));

    // A group of one: the dot alone; a done row is green.
    QImage image(22, 80, QImage::Format_ARGB32);
    for (const bool done : {false, true}) {
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block so that it has finished with the image before the
            // pixels are read.
            QPainter painter(&image);
            paintTrackRule(painter, true, true, done, 80, QColor(0x80, 0x80, 0x80));
        }
        EXPECT_EQ(image.pixelColor(6, 24), done ? QColor(0x59, 0xC7, 0x9E) : QColor(0x80, 0x80, 0x80));
        // Above and below the dot nothing may be painted, since a lone row has no neighbour to be
        // joined to.
        EXPECT_EQ(image.pixelColor(6, 10).alpha(), 0);
        EXPECT_EQ(image.pixelColor(6, 60).alpha(), 0);
    }
    // A middle row: the line from top to bottom.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintTrackRule(painter, false, false, false, 80, Qt::black);
    }
    EXPECT_EQ(image.pixelColor(6, 2).alpha(), 255);
    EXPECT_EQ(image.pixelColor(6, 78).alpha(), 255);
    // Six pixels to the right of the line the image is still clear, so the line stays narrow.
    EXPECT_EQ(image.pixelColor(12, 60).alpha(), 0);
}

TEST_F(TrackPageTest, LevelsKeepTheirOrderAndStandingsFollowTheProgress) {
    // Given advanced first; b needs a (done), c needs a missing-lesson node, d needs b (not done).
    Catalogue catalogue = catalogueOf(
        {lessonItem("la", LessonKind::theory, "A"), lessonItem("lb", LessonKind::theory, "B"),
         lessonItem("lc", LessonKind::theory, "C"), lessonItem("ld", LessonKind::workout, "D")},
        {curriculumNode("d", "rhythm", "ld", {"b"}, Level::advanced), curriculumNode("a", "rhythm", "la"),
         curriculumNode("p", "rhythm", std::nullopt), curriculumNode("c", "rhythm", "lc", {"p"}, Level::intermediate),
         curriculumNode("b", "rhythm", "lb", {"a"}, Level::intermediate), curriculumNode("x", "scales", "la")});
    area.make(std::move(catalogue));
    // One practice of la makes node a done, and the standings of the others follow from that.
    area.practised({testing::practiceOf("la", "2024-05-01T10:00", 300)});
    ASSERT_TRUE(showPage("TrackPage { objectName: \"page\"; subject: \"rhythm\" }", 900, 1200));
    TrackPageModel* track = model();
    EXPECT_EQ(headings(*track), (QStringList{QStringLiteral("FOUNDATIONS  ·  2"), QStringLiteral("INTERMEDIATE  ·  2"),
                                             QStringLiteral("ADVANCED  ·  1")}));
    // Four of the five rhythm nodes have a lesson. Node p has none, so it counts in its group's
    // heading but not here, and x belongs to another subject: 1 / 4 = 0.25.
    EXPECT_EQ(track->doneText(), QStringLiteral("1 of 4 done"));
    EXPECT_DOUBLE_EQ(track->value(), 0.25);
    const auto rule = [&](const char* id) { return item((std::string("rule-") + id).c_str()); };
    EXPECT_EQ(rule("a")->property("standing").toString(), QStringLiteral("done"));
    EXPECT_EQ(rule("p")->property("standing").toString(), QStringLiteral("planned"));
    EXPECT_EQ(rule("b")->property("standing").toString(), QStringLiteral("ready"));
    EXPECT_EQ(rule("c")->property("standing").toString(), QStringLiteral("ready"));  // p has no lesson
    // Its prerequisite b is ready but not done, and that is not enough to open d.
    EXPECT_EQ(rule("d")->property("standing").toString(), QStringLiteral("later"));
    // Groups: the first and last flags; the headings stand in level order down the page.
    EXPECT_TRUE(rule("d")->property("first").toBool());
    EXPECT_TRUE(rule("d")->property("last").toBool());
    EXPECT_LT(rectOf(item("track-heading-0")).top(), rectOf(item("track-heading-1")).top());
    EXPECT_LT(rectOf(item("track-heading-1")).top(), rectOf(item("track-heading-3")).top());
    // The headings shown are numbered 0, 1 and 3, so the number is not the group's place in the
    // list: 2 has no node in this subject and stays hidden.
    EXPECT_FALSE(shown("track-heading-2"));
    // Node x shares its lesson with a but is of the subject scales, so it gets no tile here.
    EXPECT_FALSE(shown("tile-x"));
    // The rule runs as tall as its row, beside the tile, with a gap of 10 below the tile.
    QQuickItem* tile = item("tile-a");
    ASSERT_TRUE(tile);
    EXPECT_EQ(rule("a")->height(), tile->height() + 10);
    EXPECT_EQ(rectOf(rule("a")).width(), 22);

    // Progress made elsewhere shows at once.
    area.practised({testing::practiceOf("lb", "2024-05-02T10:00", 300)});
    // Practising lb completes b, which is the only thing d was waiting for, so one change moves
    // two standings.
    ASSERT_TRUE(waitFor([&] { return track->doneText() == QLatin1String("2 of 4 done"); }));
    EXPECT_EQ(rule("b")->property("standing").toString(), QStringLiteral("done"));
    EXPECT_EQ(rule("d")->property("standing").toString(), QStringLiteral("ready"));
}

// ---- through the lessons section ----

TEST_F(TrackPageTest, TheHomeOpensTheTrackAndTheTrackOpensTheMapOnTheSectionsStack) {
    area.make(catalogueOf({lessonItem("la", LessonKind::theory, "A"), lessonItem("lb", LessonKind::theory, "B")},
                          {curriculumNode("a", "rhythm", "la"), curriculumNode("b", "rhythm", "lb", {"a"})}));
    QQmlComponent lessonPage(engine.get());
    // A minimal lesson page whose object name carries the id it was given, so the test can see
    // which lesson was opened.
    lessonPage.setData("import QtQuick\nItem { property QtObject lessons; property string lessonId; "
                       "objectName: \"opened-\" + lessonId }",
                       QUrl(QStringLiteral("qrc:/test/Lesson.qml")));
    ASSERT_TRUE(lessonPage.isReady());
    ASSERT_TRUE(showPage("LessonsPage { objectName: \"section\"; shown: true }", 1000, 1200));
    root->setProperty("lessonPage", QVariant::fromValue(&lessonPage));
    QObject* stack = item("lessons-stack");
    ASSERT_TRUE(stack);
    ASSERT_TRUE(waitFor([&] { return shown("subject-rhythm"); }));
    click("subject-rhythm");
    // The stack is busy while a page slides in or out. Clicks are aimed at an item's present
    // place, so the test waits for the end of the transition before the next one.
    const auto idle = [&] { return !stack->property("busy").toBool(); };
    // Depth counts the pages on the stack: 1 is the home, 2 the track, 3 the map and 4 the lesson.
    ASSERT_TRUE(waitFor([&] { return stack->property("depth").toInt() == 2 && shown("rule-b") && idle(); }));
    settle();
    click("map-b");
    ASSERT_TRUE(waitFor([&] { return stack->property("depth").toInt() == 3 && shown("around-b") && idle(); }));
    settle();
    EXPECT_TRUE(shown("around-a"));
    // Choosing a neighbour on the map moves the details to it, so the lesson opened next is la and
    // not lb.
    click("around-a");
    ASSERT_TRUE(waitFor([&] { return textOf("focus-map-detail-title") == QLatin1String("A"); }));
    settle();
    click("open-lesson");
    ASSERT_TRUE(waitFor([&] { return stack->property("depth").toInt() == 4; }));
    EXPECT_TRUE(waitFor([&] { return shown("opened-la"); }));

    // The home's own map button opens the map too.
    for (int depth = 4; depth > 1; --depth) QMetaObject::invokeMethod(root.get(), "back");
    ASSERT_TRUE(waitFor([&] { return stack->property("depth").toInt() == 1 && idle(); }));
    settle();
    ASSERT_TRUE(waitFor([&] { return shown("map-a"); }));
    click("map-a");
    // Depth 2 shows that the map was put straight on the home, with no track between them.
    ASSERT_TRUE(waitFor([&] { return stack->property("depth").toInt() == 2 && shown("around-a"); }));
}

}  // namespace
}  // namespace ondrel::app
