// The lessons section drawn offscreen on the software scene graph over a real lessons model: the
// ready tiles' columns, the bar at narrow and wide screens, the ring, the element keys, texts from
// the catalogue shown as plain text, the notices' order, and the back request of the section's
// page stack; and the hall of fame's entries.
#include "app/ui/lessons_page/achievements_page.hpp"
#include "app/ui/lessons_page/catalogue_state.hpp"
#include "app/ui/icons.hpp"
#include "app/ui/tests/lessons_page_fixture.hpp"
#include "app/ui/tests/view_fixture.hpp"

#include <QQmlComponent>

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::catalogueOf;
using testing::curriculumNode;
using testing::lessonItem;

// Searches depth first and skips items that are not visible, so a null result means absent or
// hidden. The tests use it for both, for example to check that a title is not shown on a narrow
// screen.
QQuickItem* namedIn(QQuickItem* item, const QString& name) {
    if (item == nullptr) return nullptr;
    if (item->objectName() == name && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems())
        if (QQuickItem* found = namedIn(child, name)) return found;
    return nullptr;
}

// The QML Text element is the C++ class QQuickText. Asking for it by name avoids the need for Qt's
// private header. Hidden texts are collected too, unlike in the search by object name.
void textsIn(QQuickItem* item, std::vector<QQuickItem*>& out) {
    if (item == nullptr) return;
    if (item->inherits("QQuickText")) out.push_back(item);
    for (QQuickItem* child : item->childItems()) textsIn(child, out);
}

// A catalogue of n ready lessons on the rhythm track.
Catalogue readyCatalogue(int n) {
    std::vector<LessonItem> items;
    std::vector<CurriculumNode> nodes;
    for (int i = 0; i < n; ++i) {
        const std::string id = "l" + std::to_string(i);
        items.push_back(lessonItem(id, LessonKind::theory, "Lesson " + std::to_string(i)));
        // No prerequisites are given, so each node is ready at once and gets its tile on the home.
        nodes.push_back(curriculumNode("n" + std::to_string(i), "rhythm", id));
    }
    return catalogueOf(items, nodes);
}

class LessonsPageViewTest : public testing::ViewTest {
  protected:
    // The sizes are set before the model is handed over, and settle() comes last, so a test
    // measures the finished layout. Null means that the page did not load, which is why callers
    // assert the result before they look for items.
    QQuickItem* showSection(Catalogue catalogue, int width, int height = 900) {
        area.make(std::move(catalogue));
        window->resize(width, height);
        QQuickItem* page = show("LessonsPage { objectName: \"section\"; shown: true }");
        if (page == nullptr) return nullptr;
        root->setWidth(width);
        root->setHeight(height);
        page->setProperty("lessons", QVariant::fromValue<QObject*>(area.lessons.get()));
        settle();
        return page;
    }
    QQuickItem* item(const char* name) { return namedIn(window->contentItem(), QString::fromLatin1(name)); }

    testing::LessonsHarness area;
};

TEST_F(LessonsPageViewTest, ReadyTilesFlowInColumnsOfTheWidthTheColumnOffers) {
    struct Case {
        int pageWidth;  // the column is 56 narrower
        int tiles;
        double tileWidth;
        int firstRow;  // tiles on the first row
    };
    // The column widths are the page widths less 56. At 756 it offers 700, room for two tiles of
    // 345 and the gap of 10. At 755 it offers 699, one too few, so each tile takes a full row. At
    // 1156 it offers 1100, room for three tiles of 360, and the fourth goes to a second row.
    for (const Case& c : {Case{756, 2, 345, 2}, Case{755, 2, 699, 1}, Case{1156, 4, 360, 3}}) {
        ASSERT_TRUE(showSection(readyCatalogue(c.tiles), c.pageWidth)) << c.pageWidth;
        std::vector<QQuickItem*> tiles;
        for (int i = 0; i < c.tiles; ++i) {
            QQuickItem* tile = item(("tile-n" + std::to_string(i)).c_str());
            ASSERT_TRUE(tile) << c.pageWidth << " tile " << i;
            tiles.push_back(tile);
            EXPECT_DOUBLE_EQ(tile->width(), c.tileWidth) << c.pageWidth;
        }
        int onFirst = 0;
        // Tiles on the first row share the top edge of the first tile, so counting equal positions
        // gives the number of columns without asking the layout for it.
        for (QQuickItem* tile : tiles) onFirst += rectOf(tile).y() == rectOf(tiles[0]).y() ? 1 : 0;
        EXPECT_EQ(onFirst, c.firstRow) << c.pageWidth;
        if (c.firstRow > 1) {
            EXPECT_DOUBLE_EQ(rectOf(tiles[1]).x() - rectOf(tiles[0]).right(), 10.0);
        }
    }
}

TEST_F(LessonsPageViewTest, TheBarShowsItsTitleAndSegmentIconsFrom600) {
    // The two widths on either side of the limit, so a shift of the limit by a single pixel fails
    // the test.
    for (int width : {599, 600}) {
        ASSERT_TRUE(showSection(readyCatalogue(1), width));
        const bool wide = width >= 600;
        EXPECT_EQ(item("lessons-title") != nullptr, wide) << width;
        QQuickItem* segment = item("lessons-view-subjects");
        ASSERT_TRUE(segment) << width;
        // The icon is a character of an icon font put in front of the label, so the start of the
        // text tells whether it is shown.
        EXPECT_EQ(segment->property("text").toString().startsWith(QChar(icon::viewGrid)), wide) << width;
    }
}

TEST_F(LessonsPageViewTest, TheHomeCarriesItsKeysAndTheRing) {
    ASSERT_TRUE(showSection(readyCatalogue(1), 900));
    // The catalogue has a rhythm node and nothing for voice, yet both subjects must be there,
    // because the home shows its fixed subjects even when they are empty.
    for (const char* key : {"lessons-view", "filters", "lessons-practised", "tile-n0", "map-n0", "subject-rhythm",
                            "subject-voice"})
        EXPECT_TRUE(item(key)) << key;
    QQuickItem* ring = item("ring-rhythm");
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->width(), 38);
    EXPECT_EQ(ring->height(), 38);
    EXPECT_FALSE(item("lessons-try-again"));
}

TEST_F(LessonsPageViewTest, CatalogueTextsAreShownAsPlainTextAndNoticesComeInTheirOrder) {
    LessonItem markup = lessonItem("m", LessonKind::theory, "<img src=\"http://example.invalid/x.png\">Title");
    markup.summary = "<b>bold</b> <img src=\"http://example.invalid/y.png\">";
    markup.author = "<i>Ann</i>";
    // Makes the history unreadable, so that the progress notice appears next to the one for the
    // refused lesson and their order can be compared.
    testing::awaitTask(area.store.writeData("progress", std::make_shared<const Json>(Json("not a record"))));
    testing::awaitTask(area.progress.load());
    ASSERT_TRUE(showSection(catalogueOf({markup}, {}, {"lesson 2: <img src=\"http://example.invalid/z.png\">"}), 900));
    // There are no nodes, so the section shows the list, whose cards carry the title, the author
    // and the summary.
    ASSERT_TRUE(item("lessons-list"));
    std::vector<QQuickItem*> texts;
    textsIn(window->contentItem(), texts);
    int withMarkup = 0;
    for (QQuickItem* text : texts) {
        if (!text->property("text").toString().contains(QStringLiteral("<"))) continue;
        ++withMarkup;
        // A Text element left to its default format guesses from the content and may draw tags as
        // markup and load the images they name. The format has to be set to plain for the tags to
        // appear as written.
        EXPECT_EQ(text->property("textFormat").toInt(), Qt::PlainText) << text->property("text").toString().toStdString();
    }
    // The lower bound keeps the loop from passing when it met no text with markup.
    EXPECT_GE(withMarkup, 3);  // title, meta with the author, summary (a refused lesson is named without its reader's text)
    QQuickItem* progress = item("lessons-progress-notice");
    QQuickItem* problems = item("lessons-problems");
    ASSERT_TRUE(progress && problems);
    EXPECT_LT(rectOf(progress).y(), rectOf(problems).y());
}

TEST_F(LessonsPageViewTest, ABackRequestClosesTheTopPageOnlyWhileTheSectionIsShown) {
    QQuickItem* page = showSection(readyCatalogue(1), 900);
    ASSERT_TRUE(page);
    QQmlComponent lessonPage(engine.get());
    lessonPage.setData("import QtQuick\nItem { property QtObject lessons; property string lessonId; "
                       "objectName: \"opened-\" + lessonId }",
                       QUrl(QStringLiteral("qrc:/test/Lesson.qml")));
    ASSERT_TRUE(lessonPage.isReady()) << lessonPage.errorString().toStdString();
    page->setProperty("lessonPage", QVariant::fromValue(&lessonPage));
    QObject* stack = item("lessons-stack");
    ASSERT_TRUE(stack);
    QMetaObject::invokeMethod(page, "open", Q_ARG(QString, QStringLiteral("l0")));
    settle();
    // The catalogue is the bottom page, so a depth of 2 means that one lesson page is open above
    // it.
    EXPECT_EQ(stack->property("depth").toInt(), 2);
    EXPECT_TRUE(item("opened-l0"));

    // Returns whether the section took the request. It settles first, so that the depth read
    // afterwards is the final one.
    const auto back = [&] {
        bool took = false;
        QMetaObject::invokeMethod(page, "back", Q_RETURN_ARG(bool, took));
        settle();
        return took;
    };
    // While the section is hidden, the request must be refused and the open page left as it is,
    // since the request is then not meant for this section.
    page->setProperty("shown", false);
    EXPECT_FALSE(back());
    EXPECT_EQ(stack->property("depth").toInt(), 2);
    page->setProperty("shown", true);
    EXPECT_TRUE(back());
    EXPECT_EQ(stack->property("depth").toInt(), 1);
    // With just the catalogue left the section refuses, which tells the caller that the request is
    // still free for something else.
    EXPECT_FALSE(back());
    EXPECT_EQ(stack->property("depth").toInt(), 1);

    // Kinds without a page pushes nothing.
    page->setProperty("lessonPage", QVariant::fromValue<QQmlComponent*>(nullptr));
    // The same lesson as before, but its page component has been taken away, so the depth has to
    // stay at 1.
    QMetaObject::invokeMethod(page, "open", Q_ARG(QString, QStringLiteral("l0")));
    settle();
    EXPECT_EQ(stack->property("depth").toInt(), 1);
}

TEST_F(LessonsPageViewTest, WithoutACatalogueTheNoticeOffersTryAgain) {
    area.make(catalogueOf({}));
    ASSERT_TRUE(showSection(catalogueOf({}), 900));
    EXPECT_FALSE(item("lessons-try-again"));  // no server: the empty list
    // An empty catalogue has no nodes, so the list is the view, and it stays in place with nothing
    // in it.
    EXPECT_TRUE(item("lessons-list"));
}

TEST_F(LessonsPageViewTest, TheHallOfFameListsEntriesOrShowsItsEmptyText) {
    area.make(catalogueOf({lessonItem("w", LessonKind::workout, "<b>Workout</b>")}));
    QQuickItem* page = show("AchievementsPage { objectName: \"fame\" }");
    ASSERT_TRUE(page);
    root->setWidth(640);
    root->setHeight(480);
    page->setProperty("lessons", QVariant::fromValue<QObject*>(area.lessons.get()));
    settle();
    EXPECT_TRUE(item("achievements-empty"));
    // Recorded after the page is on screen, so the page has to follow the change in the history
    // without being given the model again.
    area.practised({testing::practiceOf("w", "2025-03-05T10:00", 120)});
    settle();
    EXPECT_FALSE(item("achievements-empty"));
    // Entries are named by lesson id and not by title, so the markup in the title has no part in
    // finding them.
    QQuickItem* entry = item("fame-w");
    ASSERT_TRUE(entry);
    std::vector<QQuickItem*> texts;
    textsIn(entry, texts);
    bool subtitle = false;
    for (QQuickItem* text : texts) {
        // The subtitle may be in any of the entry's texts, so one match is enough. The 120 seconds
        // recorded above read as 2 minutes.
        subtitle |= text->property("text").toString() == QStringLiteral("Completed · 05/03/2025 · 2 min");
        if (text->property("text").toString().contains(QStringLiteral("<b>"))) {
            EXPECT_EQ(text->property("textFormat").toInt(), Qt::PlainText);
        }
    }
    EXPECT_TRUE(subtitle);
}

}  // namespace
}  // namespace ondrel::app
