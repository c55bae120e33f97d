// The focus map: its columns, cards, notes and links worked out from a curriculum, the links'
// painting, and the page drawn offscreen on the software scene graph over a real lessons model:
// card and arrowhead pixels at their points, recentring with its scroll, the detail panel's
// place and contents, and a centre the curriculum no longer holds.
#include "app/ui/focus_map/focus_map.hpp"
#include "app/ui/tests/program_page_fixture.hpp"
#include "app/ui/theme.hpp"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <set>

namespace ondrel::app {
namespace {

using testing::catalogueOf;
using testing::curriculumNode;
using testing::lessonItem;

// A node with a lesson of the same id (prefixed "l-").
CurriculumNode nodeOf(std::string id, std::vector<std::string> prerequisites = {}, Level level = Level::foundations) {
    // `id` is read by two arguments of one call, whose evaluation order is unspecified, so it is
    // not moved; the prerequisites are read once and can be.
    return curriculumNode(id, "rhythm", "l-" + id, std::move(prerequisites), level);
}

// Derives the lessons from the nodes, so the two always match: node "a" brings "l-a", titled
// "Lesson a", and a node without a lesson adds no item. The loop has to finish before the nodes
// are moved away.
Catalogue catalogueWith(std::vector<CurriculumNode> nodes) {
    std::vector<LessonItem> items;
    for (const CurriculumNode& node : nodes)
        if (node.lesson) items.push_back(lessonItem(*node.lesson, LessonKind::theory, "Lesson " + node.id));
    return catalogueOf(std::move(items), std::move(nodes));
}

// What a layout is worked out from. The Journey lives for one call of layout() and asks `done`
// through a lambda. Cards reach their nodes by pointer, and the tests keep the Mapped in a named
// variable for as long as they read the layout.
struct Mapped {
    Catalogue catalogue;
    std::set<std::string> done;
    FocusMapLayout layout(std::string_view centre) const {
        const Journey journey(catalogue, [this](const std::string& id) { return done.contains(id); });
        return focusMapLayout(catalogue.curriculum, journey, centre);
    }
};

// Keeps the order of layout.cards, so comparing the result with a list checks the sorting as well
// as the membership. A column without cards gives an empty list.
std::vector<std::string> columnOf(const FocusMapLayout& layout, int column) {
    std::vector<std::string> out;
    for (const MapCard& card : layout.cards)
        if (card.column == column) out.push_back(card.node->id);
    return out;
}

// Node b is in the curriculum but has no link to a, so it gets no card. The map still keeps a
// second, empty column beside the lone centre.
TEST(FocusMapLayoutTest, ANodeWithoutLinksShowsTwoColumnsAndNoArrow) {
    const Mapped map{catalogueWith({nodeOf("a"), nodeOf("b")}), {}};
    const FocusMapLayout layout = map.layout("a");
    ASSERT_TRUE(layout.found);
    EXPECT_EQ(layout.columns, 2);
    EXPECT_EQ(layout.centreColumn, 0);
    ASSERT_EQ(layout.cards.size(), 1U);
    EXPECT_TRUE(layout.links.empty());
    EXPECT_EQ(layout.width, 196 * 2 + 56 + 32);
    EXPECT_EQ(layout.height, 70 + 40);
    // A row of 70 is a card of 58 and a gap of 12. The last card needs no gap, so 12 is added
    // back: (110 - 70 + 12) / 2 = 26.
    EXPECT_EQ(layout.cards[0].topLeft, QPointF(16, (110 - 70 + 12) / 2.0));
}

TEST(FocusMapLayoutTest, SevenOpenersShowSixSortedCardsAndAMoreNote) {
    std::vector<CurriculumNode> nodes{nodeOf("c")};
    // Titles "Node o0" … "Node o6"; o6 and o5 stand a level lower, so they sort first.
    for (int i = 0; i < 7; ++i)
        nodes.push_back(nodeOf("o" + std::to_string(i), {"c"}, i >= 5 ? Level::foundations : Level::intermediate));
    const Mapped map{catalogueWith(nodes), {}};
    const FocusMapLayout layout = map.layout("c");
    EXPECT_EQ(layout.columns, 2);
    // Sorted by level, then by title, and cut to six after that: o5 and o6 come last in the input
    // yet lead the column, and o4 is the one left out.
    EXPECT_EQ(columnOf(layout, 1), (std::vector<std::string>{"o5", "o6", "o0", "o1", "o2", "o3"}));
    ASSERT_EQ(layout.notes.size(), 1U);
    EXPECT_EQ(layout.notes[0].column, 1);
    EXPECT_EQ(layout.notes[0].more, 1);
    EXPECT_EQ(layout.notes[0].x, 252 + 16);
    EXPECT_EQ(layout.links.size(), 6U);  // none to the seventh
    // The fullest column sets the height: six rows of 70 plus 40 make 460. The note adds no row.
    EXPECT_EQ(layout.height, 70 * 6 + 40);
    // The longer column has 26 above and below; the centre is centred alone.
    EXPECT_EQ(layout.card("o5")->topLeft, QPointF(268, 26));
    EXPECT_EQ(layout.card("o3")->topLeft, QPointF(268, 26 + 70 * 5));
    EXPECT_EQ(layout.card("c")->topLeft, QPointF(16, (460 - 70 + 12) / 2.0));
}

// Prerequisites are followed two steps back, so x, needed by b, lands two columns left of a. With
// nothing opened by a, no column stands to its right.
TEST(FocusMapLayoutTest, PrerequisitesOnlyPutTheCentreInTheLastColumn) {
    const Mapped map{catalogueWith({nodeOf("x"), nodeOf("b", {"x"}), nodeOf("a", {"b"})}), {}};
    const FocusMapLayout layout = map.layout("a");
    EXPECT_EQ(layout.columns, 3);
    EXPECT_EQ(layout.centreColumn, 2);
    EXPECT_EQ(columnOf(layout, 0), std::vector<std::string>{"x"});
    EXPECT_EQ(columnOf(layout, 1), std::vector<std::string>{"b"});
    EXPECT_EQ(layout.width, 196 * 3 + 56 * 2 + 32);
    for (const MapLink& link : layout.links) EXPECT_FALSE(link.opens);
}

// c is reached from a directly and through b. The shorter way decides, so it stands at depth 1
// beside b, and no column for depth 2 appears.
TEST(FocusMapLayoutTest, ASharedPrerequisiteStandsOnceAtDepthOne) {
    const Mapped map{catalogueWith({nodeOf("c"), nodeOf("b", {"c"}), nodeOf("a", {"b", "c"})}), {}};
    const FocusMapLayout layout = map.layout("a");
    EXPECT_EQ(layout.columns, 2);
    EXPECT_EQ(columnOf(layout, 0), (std::vector<std::string>{"b", "c"}));
    // b → a and c → a; c → b lies inside one column.
    EXPECT_EQ(layout.links.size(), 2U);
}

TEST(FocusMapLayoutTest, LinksJoinOnlyNeighbouringColumnsInTheColourOfTheirSide) {
    // b → a (centre) → d; e needs a and d (depth 1 beside d); f needs d and b (depth 2 on the opens
    // side, b on the needs side).
    const Mapped map{catalogueWith({nodeOf("b"), nodeOf("a", {"b"}), nodeOf("d", {"a"}), nodeOf("e", {"a", "d"}),
                                    nodeOf("f", {"d", "b"})}),
                     {}};
    // The columns come out as b | a | d, e | f. e is at depth 1 because it needs a directly,
    // though it also needs d.
    const FocusMapLayout layout = map.layout("a");
    EXPECT_EQ(layout.columns, 4);
    EXPECT_EQ(layout.centreColumn, 1);
    EXPECT_EQ(columnOf(layout, 2), (std::vector<std::string>{"d", "e"}));
    EXPECT_EQ(columnOf(layout, 3), std::vector<std::string>{"f"});
    // Finds a link by its ends: from the middle of one card's right edge (196 across, 29 being
    // half of 58) to the middle of the other's left edge. Both ids must have a card, as the result
    // of card() is dereferenced. The pointer leads into layout.links; null means no such link.
    const auto linked = [&](const char* from, const char* to) -> const MapLink* {
        const QPointF start = layout.card(from)->topLeft + QPointF(196, 29);
        const QPointF end = layout.card(to)->topLeft + QPointF(0, 29);
        for (const MapLink& link : layout.links)
            if (link.from == start && link.to == end) return &link;
        return nullptr;
    };
    ASSERT_TRUE(linked("b", "a"));
    EXPECT_FALSE(linked("b", "a")->opens);
    ASSERT_TRUE(linked("a", "d"));
    EXPECT_TRUE(linked("a", "d")->opens);
    ASSERT_TRUE(linked("a", "e"));
    ASSERT_TRUE(linked("d", "f"));
    EXPECT_TRUE(linked("d", "f")->opens);
    EXPECT_FALSE(linked("d", "e"));  // inside one column
    EXPECT_FALSE(linked("b", "f"));  // three columns apart
    EXPECT_EQ(layout.links.size(), 4U);
}

// An unknown centre differs from a lone one: no columns here, two there.
TEST(FocusMapLayoutTest, AnUnknownCentreGivesAnEmptyMap) {
    const Mapped map{catalogueWith({nodeOf("a")}), {}};
    const FocusMapLayout layout = map.layout("gone");
    EXPECT_FALSE(layout.found);
    EXPECT_TRUE(layout.cards.empty());
    EXPECT_EQ(layout.columns, 0);
}

TEST(FocusMapLayoutTest, ScrollOffsetsAndTheArrangement) {
    // The point is brought to the middle of the viewport, 600 - 400 / 2 = 400, then held between 0
    // and the largest offset: 100 gives -100 and so 0, 1400 gives 1200 and so 1000.
    EXPECT_EQ(focusMapOffset(600, 400, 1000), 400);
    EXPECT_EQ(focusMapOffset(100, 400, 1000), 0);
    EXPECT_EQ(focusMapOffset(1400, 400, 1000), 1000);
    // Content narrower than its viewport makes the largest offset negative; the lower bound of 0
    // must win then.
    EXPECT_EQ(focusMapOffset(300, 400, -20), 0);
    const FocusMapArrangement upright = focusMapArranged(QSizeF(400, 700), 40, 200, false);
    EXPECT_EQ(upright.map, QRectF(0, 40, 400, 460));
    EXPECT_EQ(upright.panel, QRectF(0, 500, 400, 200));
    // Sideways, the panel takes the right 320 over the full height, so the given panel height of
    // 600 has no effect; legend and map share the remaining 480.
    const FocusMapArrangement sideways = focusMapArranged(QSizeF(800, 340), 40, 600, true);
    EXPECT_EQ(sideways.legend, QRectF(0, 0, 480, 40));
    EXPECT_EQ(sideways.map, QRectF(0, 40, 480, 300));
    EXPECT_EQ(sideways.panel, QRectF(480, 0, 320, 340));
}

TEST(FocusMapLayoutTest, ArrowheadsAreFilledInTheFullColourOfTheirSide) {
    // The ground is transparent so that alpha can be read back; on an opaque one the curve's 80%
    // would not show in it. 80% of 255 is 204.
    QImage image(200, 100, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintMapLinks(painter, {{QPointF(10, 20), QPointF(100, 20), false}, {QPointF(10, 70), QPointF(180, 70), true}});
    }
    // 4 px short of the tip, inside the head. An exact match means that the fainter curve does not
    // show through.
    EXPECT_EQ(image.pixelColor(96, 20), QColor::fromRgba(mapNeedsColour));
    EXPECT_EQ(image.pixelColor(176, 70), QColor::fromRgba(mapOpensColour));
    EXPECT_EQ(image.pixelColor(50, 20).alpha(), 204);  // the curve at 80%
    EXPECT_EQ(image.pixelColor(50, 45).alpha(), 0);
}

// ---- the page ----

class FocusMapPageTest : public testing::LessonsViewTest {
  protected:
    // The model has to be filled before the page is created over it. `centre` is pasted into the
    // QML source as it stands, so it must not hold quotes or backslashes.
    QQuickItem* showMap(Catalogue catalogue, const char* centre, int width = 1000, int height = 800) {
        area.make(std::move(catalogue));
        return showPage(QByteArray("FocusMapPage { objectName: \"page\"; nodeId: \"") + centre + "\" }", width, height);
    }
    FocusMapModel* model() const {
        return root ? qobject_cast<FocusMapModel*>(root->property("model").value<QObject*>()) : nullptr;
    }
    QQuickItem* mapArea() const { return root->property("area").value<QQuickItem*>(); }
    // Turns a layout point into a point of the page through the surface's present place, so the
    // result goes stale once the map scrolls.
    QPointF onSurface(QPointF point) const { return rectOf(item("focus-map-surface")).topLeft() + point; }
};

// b → a (centre) → d, e; then d → f, g; seven … lessons of their own.
Catalogue wideCatalogue() {
    // Five columns with a in the middle: z, b, a, then d and e, then f and g. That is 5 * 196 + 4
    // * 56 + 32 = 1236 wide, which fits a page of 1400 and overflows one of 700.
    return catalogueWith({nodeOf("z"), nodeOf("b", {"z"}), nodeOf("a", {"b"}), nodeOf("d", {"a"}), nodeOf("e", {"a"}),
                          nodeOf("f", {"d"}), nodeOf("g", {"d"})});
}

TEST_F(FocusMapPageTest, CardsAndArrowheadsStandAtTheirPoints) {
    ASSERT_TRUE(showMap(wideCatalogue(), "a", 1400, 900));
    const FocusMapLayout& layout = model()->layout();
    ASSERT_EQ(layout.columns, 5);
    const QImage image = grab();
    for (const MapCard& card : layout.cards) {
        QQuickItem* shown = item(("around-" + card.node->id).c_str());
        ASSERT_TRUE(shown) << card.node->id;
        EXPECT_EQ(rectOf(shown).topLeft(), onSurface(card.topLeft)) << card.node->id;
        EXPECT_EQ(shown->size(), QSizeF(196, 58));
        // The fill, near the card's bottom right corner, away from its texts: raised for the
        // centre, the surface colour for the others.
        QObject* look = qmlAttachedPropertiesObject<Look>(shown, false);
        // The `false` above asks for an existing attached Look without creating one, so null would
        // mean that the card has none. Taking the expected colour from it keeps the test free of
        // the theme's values.
        ASSERT_TRUE(look);
        const QColor fill = look->property(card.side == 0 ? "raised" : "surface").value<QColor>();
        EXPECT_EQ(shown->property("color").value<QColor>(), fill) << card.node->id;
        EXPECT_TRUE(near(image.pixelColor(onSurface(card.topLeft + QPointF(186, 50)).toPoint()), fill, 8)) << card.node->id;
    }
    // Each arrowhead's inside, in the colour of its side.
    for (const MapLink& link : layout.links) {
        // link.to is the arrow's tip, on the card's left edge, so 3 px to its left lies inside the
        // head.
        const QPoint inside = onSurface(link.to + QPointF(-3, 0)).toPoint();
        const QColor colour = QColor::fromRgba(link.opens ? mapOpensColour : mapNeedsColour);
        EXPECT_TRUE(near(image.pixelColor(inside), colour, 30))
            << link.to.x() << "," << link.to.y() << " " << image.pixelColor(inside).name().toStdString();
    }
    // The detail panel describes the centre.
    EXPECT_EQ(textOf("focus-map-detail-title"), QStringLiteral("Lesson a"));
    EXPECT_TRUE(shown("open-lesson"));
}

TEST_F(FocusMapPageTest, TappingAnOpenerRecentresAndScrollsThereIn300ms) {
    ASSERT_TRUE(showMap(wideCatalogue(), "a", 700, 700));
    QQuickItem* flick = mapArea();
    ASSERT_TRUE(flick);
    // The first time jumps: the centre card's middle already stands in the middle of the area.
    const auto target = [&] {
        // 98 and 29 are half a card. The lambda reads the model at each call, so after the tap it
        // gives the offset for the new centre on the new map.
        const QPointF centre = model()->centreTopLeft() + QPointF(98, 29);
        const qreal largest = flick->property("contentWidth").toReal() - flick->width();
        return focusMapOffset(item("focus-map-surface")->x() + centre.x(), flick->width(), largest);
    };
    // An offset above 0 means that the page had to scroll, so the comparison below cannot pass on
    // an unmoved area.
    EXPECT_GT(target(), 0);
    EXPECT_DOUBLE_EQ(flick->property("contentX").toReal(), target());

    click("around-d");
    ASSERT_TRUE(waitFor([&] { return model()->center() == QLatin1String("d"); }));
    QObject* scroll = flick->findChild<QObject*>(QStringLiteral("focus-map-scroll-x"));
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->property("duration").toInt(), 300);
    QObject* scrolling = flick->findChild<QObject*>(QStringLiteral("focus-map-scroll"));
    ASSERT_TRUE(scrolling);
    // Waits for the start before the end: the animation may not run yet, and a wait for "not
    // running" alone would then pass at once.
    ASSERT_TRUE(waitFor([&] { return scrolling->property("running").toBool(); }));
    ASSERT_TRUE(waitFor([&] { return !scrolling->property("running").toBool(); }));
    EXPECT_NEAR(flick->property("contentX").toReal(), target(), 0.5);
    EXPECT_EQ(textOf("focus-map-detail-title"), QStringLiteral("Lesson d"));
    // The new centre does not react to a tap.
    click("around-d");
    settle();
    EXPECT_EQ(model()->center(), QStringLiteral("d"));
}

TEST_F(FocusMapPageTest, ANodeWithoutLessonIsFaintComingSoonAndNotWritten) {
    ASSERT_TRUE(showMap(catalogueOf({}, {curriculumNode("p", "rhythm", std::nullopt)}), "p"));
    EXPECT_TRUE(textOf("focus-map-detail-meta").endsWith(QStringLiteral("Coming soon")))
        << textOf("focus-map-detail-meta").toStdString();
    // Without a lesson to take a title from, the panel shows the node's own.
    EXPECT_EQ(textOf("focus-map-detail-title"), QStringLiteral("Node p"));
    QQuickItem* button = item("open-lesson");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(button->property("text").toString().endsWith(QStringLiteral("Not written yet")));
    EXPECT_FALSE(shown("focus-map-detail-summary"));
    // The card's title in the faint colour.
    std::vector<QQuickItem*> texts;
    // Looks two levels below the card, so the same title in the detail panel is not counted.
    // QQuickText is matched by class name, which needs no private Qt header.
    for (QQuickItem* child : item("around-p")->childItems())
        for (QQuickItem* inner : child->childItems())
            if (inner->inherits("QQuickText") && inner->property("text").toString() == QLatin1String("Node p"))
                texts.push_back(inner);
    ASSERT_EQ(texts.size(), 1U);
    QObject* look = qmlAttachedPropertiesObject<Look>(item("around-p"), false);
    ASSERT_TRUE(look);
    EXPECT_EQ(texts[0]->property("color").value<QColor>(), look->property("faint").value<QColor>());
    EXPECT_EQ(texts[0]->property("textFormat").toInt(), Qt::PlainText);
}

TEST_F(FocusMapPageTest, ADoneNodeOffersDoItAgainAndNoDoFirst) {
    area.make(catalogueWith({nodeOf("b"), nodeOf("a", {"b"})}));
    // The practice names lesson "l-a", the one nodeOf gives to node a, and that makes a done. With
    // the centre done, its prerequisite b is not asked for, although b itself is not done.
    area.practised({testing::practiceOf("l-a", "2024-05-01T10:00", 300)});
    QQuickItem* page = showPage("FocusMapPage { objectName: \"page\"; nodeId: \"a\" }");
    ASSERT_TRUE(page);
    EXPECT_TRUE(textOf("open-lesson").endsWith(QStringLiteral("Do it again")));
    EXPECT_FALSE(shown("focus-map-do-first"));
    // The prerequisite itself is not done and has no prerequisite: it opens its lesson.
    click("around-b");
    ASSERT_TRUE(waitFor([&] { return model()->center() == QLatin1String("b"); }));
    ASSERT_TRUE(waitFor([&] { return textOf("open-lesson").endsWith(QStringLiteral("Open the lesson")); }));
}

TEST_F(FocusMapPageTest, NotDoneWithUnmetPrerequisitesNamesThemFirst) {
    ASSERT_TRUE(showMap(catalogueWith({nodeOf("b"), nodeOf("c"), nodeOf("a", {"b", "c"})}), "a"));
    // Prerequisites are named by their node titles, whereas the panel's heading takes the
    // lesson's.
    EXPECT_EQ(textOf("focus-map-do-first"), QStringLiteral("Do first: Node b, Node c"));
    EXPECT_EQ(textOf("focus-map-detail-meta"), QStringLiteral("Rhythm · Theory · 10 min · Foundations · Later"));
}

TEST_F(FocusMapPageTest, TheDetailPanelStandsAtTheRightOnlyOnAPhoneHeldSideways) {
    struct Case {
        int width, height;
        bool side;
    };
    // 1280 by 800 is wider than tall too, yet keeps the panel below: a wide shape alone does not
    // move it to the side.
    for (const Case c : {Case{800, 400, true}, Case{400, 800, false}, Case{1280, 800, false}}) {
        ASSERT_TRUE(showMap(wideCatalogue(), "a", c.width, c.height)) << c.width;
        QQuickItem* panel = item("focus-map-detail");
        ASSERT_TRUE(panel);
        const QRectF box = rectOf(panel);
        const QRectF map = rectOf(mapArea());
        if (c.side) {
            EXPECT_EQ(box.width(), 320) << c.width;
            EXPECT_EQ(box.right(), c.width);
            EXPECT_LE(map.right(), box.left());
        } else {
            EXPECT_EQ(box.width(), c.width) << c.width;
            EXPECT_GE(box.top(), map.bottom() - 0.5) << c.width;
        }
        // Drops the page before the next size builds its own; this round's item pointers must not
        // be used after it.
        root.reset();
    }
}

// An unknown centre does not stop the page from loading: the model reports it as not found, and
// the panel and a's card stay away.
TEST_F(FocusMapPageTest, ACentreTheCurriculumNoLongerHoldsShowsTheLegendAlone) {
    ASSERT_TRUE(showMap(wideCatalogue(), "gone"));
    EXPECT_TRUE(shown("focus-map-legend"));
    EXPECT_FALSE(shown("focus-map-detail"));
    EXPECT_FALSE(shown("open-lesson"));
    EXPECT_FALSE(shown("around-a"));
    EXPECT_FALSE(model()->found());
}

}  // namespace
}  // namespace ondrel::app
