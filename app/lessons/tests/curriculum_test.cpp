/*
 * Checks how a curriculum is built from nodes, how it is read from JSON, and how a journey turns
 * it into what the learner can do next. The build drops bad links and repeated ids, reports each
 * as a line of text and measures depth over the links that remain. The reader picks titles by
 * language and hands its own complaints on with those of the build. The journey tests build a
 * catalogue in memory and pass a function that says which lessons are done, so no files or stored
 * progress are needed.
 */
#include "app/lessons/catalogue.hpp"
#include "app/lessons/curriculum.hpp"
#include "app/lessons/journey.hpp"

#include <gtest/gtest.h>

#include <set>

namespace ondrel::app {
namespace {

// With the defaults, a node sits in "scales" at the foundations level, has no lesson and takes its
// id as its title, so a test spells out just what it is about.
CurriculumNode node(std::string id, std::vector<std::string> prerequisites = {}, std::optional<std::string> lesson = {},
                    std::string subject = "scales", Level level = Level::foundations, std::string title = "") {
    CurriculumNode n;
    // The title is taken before the id is moved from; swapped, the fallback would copy a
    // moved-from string.
    n.title = title.empty() ? id : title;
    n.id = std::move(id);
    n.subject = std::move(subject);
    n.level = level;
    n.prerequisites = std::move(prerequisites);
    n.lesson = std::move(lesson);
    return n;
}

// A needs B, B needs C and C needs A. The first two links stand and C's link back to A is dropped,
// which leaves C as the root at depth 0, B at 1 and A at 2.
TEST(Curriculum, ALoopIsCutAtTheLinkThatWouldCloseIt) {
    const Curriculum curriculum = Curriculum::build({node("A", {"B"}), node("B", {"C"}), node("C", {"A"})});
    EXPECT_EQ(curriculum.problems(), (std::vector<std::string>{"C: A would make a loop"}));
    EXPECT_EQ(curriculum.depth("A"), 2);
    EXPECT_EQ(curriculum.depth("B"), 1);
    EXPECT_EQ(curriculum.depth("C"), 0);
    EXPECT_TRUE(curriculum.node("C")->prerequisites.empty());
    EXPECT_EQ(curriculum.node("A")->prerequisites, (std::vector<std::string>{"B"}));
    // An unknown id answers 0, the same as a root, so depth alone cannot tell whether a node
    // exists.
    EXPECT_EQ(curriculum.depth("nowhere"), 0);
}

// The first "x" wins and the second is dropped whole, so the empty prerequisites of the second do
// not replace the link to y.
TEST(Curriculum, SelfLinksUnknownPrerequisitesAndRepeatedIdsAreDropped) {
    const Curriculum curriculum = Curriculum::build({node("x", {"x", "y"}), node("y", {"ghost"}), node("x", {}),
                                                     node("z", {"y", "x"})});
    EXPECT_EQ(curriculum.problems(), (std::vector<std::string>{"x: the id is already taken", "x: x would make a loop",
                                                               "y: unknown prerequisite ghost"}));
    ASSERT_EQ(curriculum.nodes().size(), 3u);
    EXPECT_EQ(curriculum.node("x")->prerequisites, (std::vector<std::string>{"y"}));
    EXPECT_EQ(curriculum.depth("y"), 0);  // only the kept links count
    EXPECT_EQ(curriculum.depth("x"), 1);
    // Depth follows the longest chain: z needs y at 0 and x at 1, which makes it 2.
    EXPECT_EQ(curriculum.depth("z"), 2);
}

// Each node needs the next and the last needs n0, a ring of 50,000. A recursive walk would take a
// stack frame per node; cutting the last link leaves n0 at depth 49,999.
TEST(Curriculum, ALongChainIsWalkedWithoutRecursion) {
    std::vector<CurriculumNode> nodes;
    constexpr int count = 50'000;
    for (int i = 0; i < count; ++i)
        nodes.push_back(node("n" + std::to_string(i), i + 1 < count ? std::vector<std::string>{"n" + std::to_string(i + 1)}
                                                                    : std::vector<std::string>{"n0"}));
    const Curriculum curriculum = Curriculum::build(std::move(nodes));
    EXPECT_EQ(curriculum.problems(), (std::vector<std::string>{"n49999: n0 would make a loop"}));
    EXPECT_EQ(curriculum.depth("n0"), count - 1);
}

TEST(Curriculum, ReadingTheCatalogueValue) {
    // A null value counts as having no curriculum and is no problem, while the array below gives
    // an empty curriculum with one problem.
    EXPECT_TRUE(readCurriculum(nullptr, "en").isEmpty());
    EXPECT_TRUE(readCurriculum(nullptr, "en").problems().empty());
    EXPECT_EQ(readCurriculum(Json{{"format", 2}, {"nodes", {{{"id", "a"}, {"title", "A"}, {"subject", "s"}}}}}, "en").problems(),
              (std::vector<std::string>{"curriculum.json: this curriculum is of format 2 and this app reads up to 1"}));
    const Curriculum notObject = readCurriculum(Json::array(), "en");
    EXPECT_TRUE(notObject.isEmpty());
    ASSERT_EQ(notObject.problems().size(), 1u);
    EXPECT_EQ(notObject.problems()[0].rfind("curriculum.json: ", 0), 0u);

    const Json json{{"nodes",
                     {{{"id", "a"}, {"title", "Scales"}, {"subject", "s"}, {"translations", {{"fr", {{"title", "Gammes"}}}}}},
                      {{"id", "b"}, {"title", "Chords"}, {"subject", "s"}, {"translations", {{"fr", Json::object()}}}},
                      {{"id", "c"}, {"subject", "s"}, {"translations", {{"fr", {{"title", "Seulement"}}}}}},
                      {{"id", "d"}, {"subject", "s"}},
                      {{"id", "e"}, {"title", "E"}, {"subject", "s"}, {"level", "expert"}},
                      {{"id", "f"}, {"title", "F"}, {"subject", "s"}, {"prerequisites", {"a", "zz"}}}}}};
    const Curriculum french = readCurriculum(json, "fr");
    // Kept are a, b, c and f. In French, d falls out for want of a title and e for its level,
    // while f loses just the link to zz and stays.
    ASSERT_EQ(french.nodes().size(), 4u);
    EXPECT_EQ(french.node("a")->title, "Gammes");
    // The French entry of b has no title, so its own title is used.
    EXPECT_EQ(french.node("b")->title, "Chords");
    EXPECT_EQ(french.node("c")->title, "Seulement");
    ASSERT_EQ(french.problems().size(), 3u);
    EXPECT_EQ(french.problems()[0].rfind("a node: ", 0), 0u);
    EXPECT_EQ(french.problems()[1], "a node: unknown level `expert`");
    EXPECT_EQ(french.problems()[2], "f: unknown prerequisite zz");
    EXPECT_EQ(readCurriculum(json, "en").node("a")->title, "Scales");
    EXPECT_EQ(readCurriculum(json, "en").problems().size(), 4u);  // c has no title of its own

    // The catalogue appends the curriculum's problems after its lessons'.
    const Catalogue catalogue = readCatalogue(Json{{"format", 1}, {"lessons", {Json::object()}}, {"curriculum", json}}, "fr");
    // One problem comes from the empty lesson and three from the French curriculum, which puts the
    // one about zz last, at index 3.
    ASSERT_EQ(catalogue.problems.size(), 4u);
    EXPECT_EQ(catalogue.problems[0], "lesson 0: a kind of lesson `null`");
    EXPECT_EQ(catalogue.problems[3], "f: unknown prerequisite zz");
}

// Makes lessons that carry nothing but an id, enough for a node's lesson to be found in the
// catalogue or not.
Catalogue curriculumCatalogueOf(std::vector<std::string> lessonIds, std::vector<CurriculumNode> nodes) {
    Catalogue catalogue;
    for (std::string& id : lessonIds) {
        LessonItem lesson;
        lesson.id = std::move(id);
        catalogue.items.push_back(std::move(lesson));
    }
    catalogue.curriculum = Curriculum::build(std::move(nodes));
    return catalogue;
}

std::vector<std::string> idsOf(const std::vector<const CurriculumNode*>& nodes) {
    std::vector<std::string> ids;
    for (const CurriculumNode* n : nodes) ids.push_back(n->id);
    return ids;
}

TEST(Journey, StandingsFollowLessonsAndCompletion) {
    const Catalogue catalogue = curriculumCatalogueOf(
        {"l.a", "l.b", "l.c"},
        {node("a", {}, "l.a"), node("b", {"a"}, "l.b"), node("c", {"planned", "gone"}, "l.c"), node("planned"),
         node("gone", {}, "l.missing")});
    std::set<std::string> done;
    // The set is captured by reference and asked again at each call, so the insert further down
    // changes the standings without a new journey.
    const Journey journey(catalogue, [&](const std::string& id) { return done.contains(id); });
    const Curriculum& c = catalogue.curriculum;
    EXPECT_EQ(journey.standing(*c.node("a")), Standing::ready);
    EXPECT_EQ(journey.standing(*c.node("b")), Standing::later);
    // Prerequisites without a lesson in the catalogue never hold a node back.
    EXPECT_EQ(journey.standing(*c.node("c")), Standing::ready);
    EXPECT_EQ(journey.standing(*c.node("planned")), Standing::planned);
    EXPECT_EQ(journey.standing(*c.node("gone")), Standing::planned);
    EXPECT_FALSE(journey.started());
    // The total counts a, b and c; "planned" has no lesson and the lesson of "gone" is not in the
    // catalogue, so neither counts.
    EXPECT_EQ(journey.progress("scales"), (std::pair<int, int>{0, 3}));

    done.insert("l.a");
    EXPECT_EQ(journey.standing(*c.node("a")), Standing::done);
    EXPECT_EQ(journey.standing(*c.node("b")), Standing::ready);
    EXPECT_TRUE(journey.unmet(*c.node("b")).empty());
    EXPECT_TRUE(journey.started());
    EXPECT_EQ(journey.progress("scales"), (std::pair<int, int>{1, 3}));
}

// Level comes first, so n2 at intermediate falls behind the five foundations nodes and out of the
// four. n7 is held back by n2, which is not done.
TEST(Journey, ReadyNowGivesTheFirstFourByLevelSubjectAndTitle) {
    const Catalogue catalogue = curriculumCatalogueOf(
        {"1", "2", "3", "4", "5", "6", "7"},
        {node("n1", {}, "1", "rhythm", Level::foundations, "Zeta"), node("n2", {}, "2", "scales", Level::intermediate, "Alpha"),
         node("n3", {}, "3", "scales", Level::foundations, "Beta"), node("n4", {}, "4", "rhythm", Level::foundations, "Alpha"),
         node("n5", {}, "5", "scales", Level::foundations, "alpha"), node("n6", {}, "6", "scales", Level::foundations, "Alpha"),
         node("n7", {"n2"}, "7", "scales", Level::foundations, "Waiting")});
    const Journey journey(catalogue, [](const std::string&) { return false; });
    // Subjects rank by their first node: rhythm, then scales; titles by character codes.
    EXPECT_EQ(idsOf(journey.readyNow()), (std::vector<std::string>{"n4", "n1", "n6", "n3"}));
    // The argument is a lesson id, here that of n6. It is left out before the cut to four, so n5
    // moves up and the list stays full.
    EXPECT_EQ(idsOf(journey.readyNow(std::string("6"))), (std::vector<std::string>{"n4", "n1", "n3", "n5"}));
}

// Titles run against depth on purpose: root is "C" and deep is "A", yet root leads. "hard" has
// depth 0 and title "A" but comes last, as level outweighs both.
TEST(Journey, InSubjectSortsByLevelDepthAndTitle) {
    const Catalogue catalogue = curriculumCatalogueOf(
        {}, {node("deep", {"mid"}, {}, "s", Level::foundations, "A"), node("mid", {"root"}, {}, "s", Level::foundations, "B"),
             node("root", {}, {}, "s", Level::foundations, "C"), node("hard", {}, {}, "s", Level::advanced, "A"),
             node("other", {}, {}, "t")});
    const Journey journey(catalogue, [](const std::string&) { return false; });
    EXPECT_EQ(idsOf(journey.inSubject("s")), (std::vector<std::string>{"root", "mid", "deep", "hard"}));
}

TEST(Journey, AroundWalksTwoStepsKeepingTheFirstDistance) {
    const Catalogue catalogue = curriculumCatalogueOf(
        {}, {node("a"), node("b", {"a"}), node("c", {"a", "b"}), node("d", {"c"}), node("e", {"d"}), node("alone")});
    const Journey journey(catalogue, [](const std::string&) { return false; });
    using Around = std::vector<std::pair<std::string, int>>;
    // False walks towards the nodes that build on this one. c is reached directly and again
    // through b, and keeps distance 1; e is three steps away and left out.
    EXPECT_EQ(journey.around("a", false), (Around{{"b", 1}, {"c", 1}, {"d", 2}}));
    // True walks back through the prerequisites: c is one step from d, and a and b are two.
    EXPECT_EQ(journey.around("d", true), (Around{{"c", 1}, {"a", 2}, {"b", 2}}));
    EXPECT_TRUE(journey.around("alone", true).empty());
    EXPECT_TRUE(journey.around("alone", false).empty());
    EXPECT_TRUE(journey.around("nowhere", false).empty());
}

}  // namespace
}  // namespace ondrel::app
