// The lessons section's rules without a window: the catalogue page's views, filters, matching,
// cards, tiles and notices over a real lessons model and practice history; the meta line and
// glyphs of the curriculum; and the hall of fame.
#include "app/engine/tests/qt_app.hpp"
#include "app/l10n/strings.hpp"
#include "app/lessons/tests/catalogue_server.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/server/server.hpp"
#include "app/ui/lessons_page/achievements_page.hpp"
#include "app/ui/lessons_page/catalogue_state.hpp"
#include "app/ui/lessons_page/journey_marks.hpp"
#include "app/ui/lessons_page/lessons_page.hpp"
#include "app/ui/tests/lessons_page_fixture.hpp"

#include <QLocale>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::catalogueOf;
using testing::curriculumNode;
using testing::lessonItem;
using testing::practiceOf;

QString titleOf(const QVariant& entry) { return entry.toMap().value(QStringLiteral("title")).toString(); }

// The order of the entries is kept, so a comparison with an expected list checks the sorting as
// well as the content. An entry without a title adds an empty string instead of being dropped, so
// it still shows up as a difference.
QStringList titles(const QVariantList& list) {
    QStringList out;
    for (const QVariant& entry : list) out << titleOf(entry);
    return out;
}

QStringList ids(const QVariantList& list) {
    QStringList out;
    for (const QVariant& entry : list) out << entry.toMap().value(QStringLiteral("id")).toString();
    return out;
}

// An empty map stands for a filter the state does not offer, which is how the tests check that a
// filter is absent.
QVariantMap filterOf(const CatalogueState& state, const char* key) {
    for (const QVariant& filter : state.filters())
        if (filter.toMap().value(QStringLiteral("key")).toString() == QLatin1String(key)) return filter.toMap();
    return {};
}

class CatalogueStateTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::ensureQtApp(); }
    // A second call in the same test puts a new Lessons in place of the earlier one, then points
    // the state at it. The progress and the stores belong to the harness and live on, so history
    // recorded before the call is still there after it.
    CatalogueState& stateOn(Catalogue catalogue, Server* server = nullptr) {
        area.make(std::move(catalogue), server);
        state.setLessons(area.lessons.get());
        return state;
    }

    // The order of these two members matters: members are destroyed in reverse, so the state goes
    // first, while the Lessons it was pointed at still exists.
    testing::LessonsHarness area;
    CatalogueState state;
};

TEST_F(CatalogueStateTest, TheViewIsTheListWithoutNodesAndTheHomeWithThemUntilOneIsPicked) {
    stateOn(catalogueOf({lessonItem("a", LessonKind::theory, "A")}));
    EXPECT_FALSE(state.home());
    EXPECT_FALSE(state.viewSwitch());
    EXPECT_EQ(titles(state.cards()), QStringList{"A"});

    // The only difference from the first catalogue is one curriculum node, and that alone turns
    // the default view into the home and brings the switch between the views.
    stateOn(catalogueOf({lessonItem("a", LessonKind::theory, "A")}, {curriculumNode("n", "rhythm", "a")}));
    EXPECT_TRUE(state.home());
    EXPECT_TRUE(state.viewSwitch());
    // False picks the list. The pick overrides the default that the node would otherwise give.
    state.pickView(false);
    EXPECT_FALSE(state.home());
    EXPECT_EQ(titles(state.cards()), QStringList{"A"});
}

TEST(CatalogueMatching, ALessonPassesTheListsFiltersInTheirRules) {
    LessonItem picking = lessonItem("p", LessonKind::workout, "Alternate picking", Level::intermediate);
    picking.styles = {"blues"};
    picking.author = "Mia";
    // Names neither an instrument nor a style, and the two filters treat that differently: the
    // lesson stays when an instrument is chosen and drops when a style is chosen.
    LessonItem anyInstrument = lessonItem("q", LessonKind::theory, "Any guitar");
    LessonItem bass = lessonItem("b", LessonKind::theory, "Bass lines");
    bass.instruments = {"bass"};
    struct Case {
        const char* what;
        CatalogueChoices choices;
        bool french;
        const LessonItem* lesson;
        bool passes;
    };
    const auto search = [](const char* text) {
        CatalogueChoices c;
        c.search = QString::fromUtf8(text);
        return c;
    };
    CatalogueChoices guitar;
    guitar.instrument = "guitar";
    CatalogueChoices jazz;
    jazz.style = "jazz";
    CatalogueChoices blues;
    blues.style = "blues";
    // The search text is trimmed and compared without regard to case, so "  ALTERNATE " finds
    // "Alternate picking". Blanks inside it are not folded: "alternate  picking" with two blanks
    // finds nothing. The level is searched by the word on screen, so "intermediate" stops matching
    // once French is shown and "intermédiaire" matches instead.
    const Case cases[] = {
        {"capitals and blanks at the ends", search("  ALTERNATE "), false, &picking, true},
        {"blanks inside count", search("alternate  picking"), false, &picking, false},
        {"the author", search("mia"), false, &picking, true},
        {"no instrument stays", guitar, false, &anyInstrument, true},
        {"another instrument drops", guitar, false, &bass, false},
        {"no style drops once one is chosen", blues, false, &anyInstrument, false},
        {"another style drops", jazz, false, &picking, false},
        {"its style stays", blues, false, &picking, true},
        {"the level in English", search("intermediate"), false, &picking, true},
        {"English level while French shows", search("intermediate"), true, &picking, false},
        {"French level while French shows", search("intermédiaire"), true, &picking, true},
    };
    // The empty third argument means that no lesson language is chosen, so each case depends on
    // its choices and the shown language alone.
    for (const Case& c : cases)
        EXPECT_EQ(lessonPasses(S(c.french), c.choices, std::nullopt, *c.lesson), c.passes) << c.what;
    // The builder sets no language, and the lesson still passes for "en" and drops for "fr": a
    // lesson that names none counts as English.
    EXPECT_FALSE(lessonPasses(S(false), {}, std::string("fr"), picking));
    EXPECT_TRUE(lessonPasses(S(false), {}, std::string("en"), picking));
}

TEST(CatalogueMatching, KeysReadAsWordsAndColumnsFollowTheWidth) {
    // Both the hyphen and the underscore turn into a blank, and each word then gets a capital. In
    // the next case two separators in a row stay two blanks, since they are not merged.
    EXPECT_EQ(keyLabel(QStringLiteral("steel-string_acoustic")), QStringLiteral("Steel String Acoustic"));
    EXPECT_EQ(keyLabel(QStringLiteral("a--b")), QStringLiteral("A  B"));
    struct Case {
        double width, least;
        int n;
        double each;
    };
    // The widths follow from a gap of 10 between columns. For 700 with a least width of 345, two
    // columns need 345 + 10 + 345 = 700, which just fits; at 699 one column takes the whole width.
    // For 1100, three columns share 1100 - 20, so each gets 360. A width of 100 is below the least
    // of 264 and still gives one column, as wide as the space.
    for (const Case& c : {Case{700, 345, 2, 345}, Case{699, 345, 1, 699}, Case{1100, 345, 3, 360},
                          Case{100, 264, 1, 100}, Case{538, 264, 2, 264}})
    {
        EXPECT_EQ(columnCount(c.width, c.least), c.n) << c.width;
        EXPECT_DOUBLE_EQ(columnItemWidth(c.width, c.least), c.each) << c.width;
    }
}

TEST_F(CatalogueStateTest, AChosenLanguageNoLessonHasShowsAllLanguagesAndNoMatch) {
    LessonItem french = lessonItem("f", LessonKind::theory, "F");
    // Set by hand because the builder leaves the language at its default, which the filter lists
    // as "en" for the other lesson.
    french.language = "fr";
    stateOn(catalogueOf({lessonItem("a", LessonKind::theory, "A"), french}));
    EXPECT_EQ(state.languageFilter().value(QStringLiteral("labels")).toStringList(),
              (QStringList{"All languages", "en", "fr"}));
    // The language is set on the model, not through the filter, so it can be one that the
    // catalogue does not have. It has no label to select, so the index falls back to 0, but it
    // still filters: no card is left although the filter reads "All languages".
    testing::awaitTask(area.lessons->setLanguage(std::string("de")));
    EXPECT_EQ(state.languageFilter().value(QStringLiteral("index")).toInt(), 0);
    EXPECT_TRUE(state.cards().isEmpty());
    EXPECT_TRUE(state.noMatch());
    // The index counts the labels, with "All languages" at 0, so 2 is "fr" in the list checked
    // above. The choice is stored on the Lessons and not just in the page's state.
    state.chooseLanguage(2);
    EXPECT_EQ(area.lessons->language(), std::optional<std::string>("fr"));
    EXPECT_EQ(titles(state.cards()), QStringList{"F"});
    EXPECT_EQ(state.languageFilter().value(QStringLiteral("index")).toInt(), 2);
    // Index 0 clears the stored language, so the model holds no value rather than an empty text.
    state.chooseLanguage(0);
    EXPECT_EQ(area.lessons->language(), std::nullopt);
    EXPECT_EQ(state.cards().size(), 2);
}

TEST_F(CatalogueStateTest, FiltersOfferOnlyWhatTheCatalogueHas) {
    stateOn(catalogueOf({}));
    // Even an empty catalogue keeps the "All" chip, while a filter with nothing to offer is left
    // out altogether.
    ASSERT_EQ(state.kindChips().size(), 1);
    EXPECT_EQ(state.kindChips()[0].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("All"));
    EXPECT_TRUE(filterOf(state, "style").isEmpty());
    EXPECT_TRUE(state.noMatch());

    LessonItem song = lessonItem("s", LessonKind::song, "S");
    song.styles = {"surf_rock"};
    LessonItem workout = lessonItem("w", LessonKind::workout, "W", Level::advanced);
    workout.instruments = {"guitar"};
    stateOn(catalogueOf({song, workout}, {curriculumNode("n", "zeta", std::nullopt)}));
    // The node would make the home the view, and the cards checked below belong to the list.
    state.pickView(false);
    QStringList chips;
    for (const QVariant& chip : state.kindChips()) chips << chip.toMap().value(QStringLiteral("label")).toString();
    // The chips have an order of their own: Workouts comes before Songs although the song is first
    // in the catalogue. Kinds without a lesson get no chip.
    EXPECT_EQ(chips, (QStringList{"All", "Workouts", "Songs"}));
    EXPECT_EQ(filterOf(state, "style").value(QStringLiteral("labels")).toStringList(),
              (QStringList{"All styles", "Surf Rock"}));
    // The song has the builder's default level and the workout is advanced, so the levels between
    // them are not offered.
    EXPECT_EQ(filterOf(state, "level").value(QStringLiteral("labels")).toStringList(),
              (QStringList{"All levels", "Foundations", "Advanced"}));
    // The two labels are the entry for all subjects and the one subject of the node.
    EXPECT_EQ(filterOf(state, "subject").value(QStringLiteral("labels")).toStringList().size(), 2);

    // A kind is chosen by its enum value; -1 further down stands for all kinds.
    state.setKind(static_cast<int>(LessonKind::song));
    EXPECT_EQ(titles(state.cards()), QStringList{"S"});
    // Index 1 is "guitar", the one instrument that the catalogue names, because index 0 stands for
    // all.
    state.chooseFilter(QStringLiteral("instrument"), 1);
    EXPECT_EQ(titles(state.cards()), QStringList{"S"});  // a song naming no instrument stays
    // The instrument filter is still on here. The workout passes because it names the guitar, and
    // the song because it names no instrument.
    state.setKind(-1);
    EXPECT_EQ(titles(state.cards()), (QStringList{"S", "W"}));
}

TEST_F(CatalogueStateTest, TheHomesResultsCountEveryNodeAndFilteringComesAndGoes) {
    LessonItem rhythm = lessonItem("r", LessonKind::theory, "Steady rhythm");
    // Nodes "2" and "3" have no lesson. They are there to show that the results count nodes and
    // not lessons: the total is 3 with just one lesson in the catalogue.
    stateOn(catalogueOf({rhythm}, {curriculumNode("1", "rhythm", "r"), curriculumNode("2", "rhythm", std::nullopt),
                                   curriculumNode("3", "scales", std::nullopt)}));
    EXPECT_FALSE(state.filtering());
    EXPECT_FALSE(state.groups().isEmpty());
    // Blanks alone do not count as a search, so the home stays as it was.
    state.setSearchText(QStringLiteral("   "));
    EXPECT_FALSE(state.filtering());
    state.chooseFilter(QStringLiteral("subject"), 1);  // "rhythm", the first sorted
    EXPECT_TRUE(state.filtering());
    EXPECT_TRUE(state.filtersSelected());
    // Nodes "1" and "2" share the subject, and "2" is counted although no lesson is written for
    // it.
    EXPECT_EQ(state.foundText(), QStringLiteral("2 of 3 lessons"));
    EXPECT_EQ(ids(state.resultTiles()), (QStringList{"1", "2"}));
    // The subject groups give way to the results while a filter is on, and come back once it is
    // cleared.
    EXPECT_TRUE(state.groups().isEmpty());
    // The subject is still chosen, so the text narrows the two rhythm nodes further and leaves
    // none, out of the same total of 3.
    state.setSearchText(QStringLiteral("NOTHING"));
    EXPECT_EQ(state.foundText(), QStringLiteral("0 of 3 lessons"));
    EXPECT_TRUE(state.noMatch());
    EXPECT_FALSE(state.filtersSelected());  // a search text is typed and the panel is closed
    // Both the text and the subject have to be cleared, since either one alone keeps the filtering
    // on.
    state.setSearchText({});
    state.chooseFilter(QStringLiteral("subject"), 0);
    EXPECT_FALSE(state.filtering());
    EXPECT_FALSE(state.groups().isEmpty());
}

TEST_F(CatalogueStateTest, WhereALessonWasLeftAndWhenItWasDone) {
    LessonItem workout = lessonItem("w", LessonKind::workout, "W");
    workout.exercises.assign(5, testing::exerciseOf());
    workout.steps.resize(3);
    LessonItem theory = lessonItem("t", LessonKind::theory, "T");
    theory.steps.resize(4);
    LessonItem done = lessonItem("d", LessonKind::theory, "D");
    stateOn(catalogueOf({workout, theory, done}));
    // The run counts exercises from 0, so index 1 reads as "exercise 2 of 5". The next line also
    // stores a step position for this workout; the run is the one that shows.
    testing::awaitTask(area.progress.setRun("w", RunPosition{1, 0}));
    testing::awaitTask(area.progress.setPosition("w", 2));
    // Steps count from 0 too, so position 1 of 4 steps reads as "step 2 of 4".
    testing::awaitTask(area.progress.setPosition("t", 1));
    area.practised({practiceOf("d", "2026-03-01T10:00", 60)});
    // A position of 0 does not put a finished lesson back in progress: its card still reads "Done"
    // with the date of the practice.
    testing::awaitTask(area.progress.setPosition("d", 0));

    const S en(false);
    EXPECT_EQ(whereOf(area.progress, en, workout), QStringLiteral("exercise 2 of 5"));
    EXPECT_EQ(whereOf(area.progress, en, theory), QStringLiteral("step 2 of 4"));
    ASSERT_EQ(state.cards().size(), 3);
    EXPECT_EQ(state.cards()[0].toMap().value(QStringLiteral("status")).toString(),
              QStringLiteral("In progress · exercise 2 of 5"));
    EXPECT_EQ(state.cards()[2].toMap().value(QStringLiteral("status")).toString(), QStringLiteral("Done · 2026-03-01"));
    EXPECT_TRUE(state.cards()[2].toMap().value(QStringLiteral("completed")).toBool());
    // With no date and no place where it was left, the last argument alone tells a lesson not
    // started from one in progress.
    EXPECT_EQ(cardStatus(en, false, std::nullopt, std::nullopt, false), QStringLiteral("Not started"));
    EXPECT_EQ(cardStatus(en, false, std::nullopt, std::nullopt, true), QStringLiteral("In progress"));
    // The builder gives a program one day, so the line ends in the singular "1 day". The ten
    // minutes that the builder sets do not appear for a program.
    EXPECT_EQ(cardMeta(en, lessonItem("p", LessonKind::program, "P", Level::proficient)),
              QStringLiteral("Program · Proficient · 1 day"));
}

TEST_F(CatalogueStateTest, ALessonDoneIsNoLongerOfferedToContinueUnlessItWasLeftPartWay) {
    LessonItem workout = lessonItem("w", LessonKind::workout, "W");
    workout.exercises.assign(3, testing::exerciseOf());
    stateOn(catalogueOf({workout}, {curriculumNode("n", "rhythm", std::string("w"))}));
    // Starting the lesson is enough to offer it, before any practice is recorded.
    testing::awaitTask(area.lessons->started("w"));
    EXPECT_EQ(state.continueCard().value(QStringLiteral("title")).toString(), QStringLiteral("W"));
    // The practice counts as finished by default, and no run was stored, so nothing is left to go
    // on with.
    area.practised({practiceOf("w", "2026-03-01T10:00", 60)});
    EXPECT_TRUE(state.continueCard().isEmpty()) << "done, and left at no exercise";
    // The earlier practice stays in the history. A run that stands at a later exercise outweighs
    // it and brings the card back.
    testing::awaitTask(area.progress.setRun("w", RunPosition{1, 0}));
    EXPECT_EQ(state.continueCard().value(QStringLiteral("title")).toString(), QStringLiteral("W"))
        << "played again and left at its second exercise";
}

TEST_F(CatalogueStateTest, AStartedProgramsListCardReadsInProgressAsItsTodayCardDoes) {
    stateOn(catalogueOf({lessonItem("t", LessonKind::theory, "T"), lessonItem("p", LessonKind::program, "P")}));
    ASSERT_EQ(state.cards().size(), 2);
    EXPECT_EQ(state.cards()[1].toMap().value(QStringLiteral("status")).toString(), QStringLiteral("Not started"));
    // No practice, run or position is recorded for the program; the start alone has to change the
    // card.
    testing::awaitTask(area.progress.startProgram("p"));
    EXPECT_EQ(state.cards()[1].toMap().value(QStringLiteral("status")).toString(), QStringLiteral("In progress"));
}

TEST_F(CatalogueStateTest, ReadyTilesStartHereThenReadyForYouAndNeverTheContinueLesson) {
    std::vector<LessonItem> items;
    std::vector<CurriculumNode> nodes;
    // Three nodes without prerequisites, each with its own lesson, so all three are ready from the
    // beginning.
    for (const char* id : {"a", "b", "c"}) {
        items.push_back(lessonItem(id, LessonKind::theory, std::string("Lesson ") + id));
        nodes.push_back(curriculumNode(std::string("n") + id, "rhythm", std::string(id)));
    }
    // This node needs "na", which nobody has done yet, so it is missing from the ready tiles. It
    // shares lesson "c" with "nc", which shows that a node's own prerequisites decide and not its
    // lesson.
    nodes.push_back(curriculumNode("later", "rhythm", std::string("c"), {"na"}));
    stateOn(catalogueOf(items, nodes));
    // The heading depends on the history: with nothing practised it invites a start, and after the
    // first practice below it changes.
    EXPECT_EQ(state.readyHeading(), QStringLiteral("START HERE"));
    EXPECT_EQ(ids(state.readyTiles()), (QStringList{"na", "nb", "nc"}));
    EXPECT_TRUE(state.continueCard().isEmpty());

    testing::awaitTask(area.lessons->started("b"));
    EXPECT_EQ(state.continueCard().value(QStringLiteral("title")).toString(), QStringLiteral("Lesson b"));
    EXPECT_EQ(state.continueCard().value(QStringLiteral("status")).toString(), QStringLiteral("In progress"));
    // The node is still ready, but its lesson already stands on the continue card, so it is not
    // offered twice.
    EXPECT_FALSE(ids(state.readyTiles()).contains(QStringLiteral("nb")));

    area.practised({practiceOf("a", "2026-01-02T10:00", 60)});
    EXPECT_EQ(state.readyHeading(), QStringLiteral("READY FOR YOU"));
    // The 60 seconds practised make one full minute, which feeds both the long and the short text.
    EXPECT_EQ(state.practisedMinutes(), 1);
    EXPECT_EQ(state.practisedLong(), QStringLiteral("1 min practised"));
    EXPECT_EQ(state.practisedShort(), QStringLiteral("1 min"));

    // The last started id may belong to a lesson that the catalogue does not have. The card is
    // then empty and does not fall back to lesson "b", started before.
    testing::awaitTask(area.lessons->started("gone"));
    EXPECT_TRUE(state.continueCard().isEmpty());
}

TEST_F(CatalogueStateTest, TilesNameTheirSubjectWhatComesFirstAndWhatIsNotWrittenYet) {
    LessonItem first = lessonItem("a", LessonKind::workout, "Alpha");
    first.durationMinutes = 12;
    stateOn(catalogueOf({first, lessonItem("b", LessonKind::theory, "Beta")},
                        {curriculumNode("1", "rhythm", "a"), curriculumNode("2", "scales", "b", {"1"}),
                         curriculumNode("3", "scales", std::nullopt)}));
    state.setSearchText(QStringLiteral("a"));  // every node: "Node" … and the subjects hold an "a"
    const QVariantList tiles = state.resultTiles();
    ASSERT_EQ(tiles.size(), 3);
    // The subject comes first, then the kind, the minutes and the level.
    EXPECT_EQ(tiles[0].toMap().value(QStringLiteral("meta")).toString(),
              QStringLiteral("Rhythm · Workout · 12 min · Foundations"));
    EXPECT_EQ(tiles[0].toMap().value(QStringLiteral("standing")).toString(), QStringLiteral("ready"));
    // The tile names the prerequisite by its node's title, "Node 1", and not by its id or by the
    // title of its lesson, "Alpha". As node "1" is not done, the tile stands as "later".
    EXPECT_EQ(tiles[1].toMap().value(QStringLiteral("doFirst")).toString(), QStringLiteral("Do first: Node 1"));
    EXPECT_EQ(tiles[1].toMap().value(QStringLiteral("standing")).toString(), QStringLiteral("later"));
    // A node without a lesson has no lesson title to show, so the tile takes the node's own, and
    // its meta line ends by saying that the lesson is still to come.
    EXPECT_FALSE(tiles[2].toMap().value(QStringLiteral("hasLesson")).toBool());
    EXPECT_EQ(tiles[2].toMap().value(QStringLiteral("title")).toString(), QStringLiteral("Node 3"));
    EXPECT_TRUE(tiles[2].toMap().value(QStringLiteral("meta")).toString().endsWith(QStringLiteral(" · Coming soon")));
    EXPECT_EQ(state.pageOf(QStringLiteral("a")), QStringLiteral("lesson"));
    EXPECT_EQ(pageOfKind(LessonKind::program), QStringLiteral("program"));
    EXPECT_EQ(pageOfKind(LessonKind::song), QStringLiteral("song"));
    // This kind has no page, and the empty name says so.
    EXPECT_EQ(pageOfKind(LessonKind::masterclass), QString());
}

TEST_F(CatalogueStateTest, SubjectGroupsAlwaysShowTheFixedFourAndOtherOnlyWhenNeeded) {
    stateOn(catalogueOf({lessonItem("a", LessonKind::theory, "A")},
                        {curriculumNode("1", "rhythm", "a"), curriculumNode("2", "rhythm", std::nullopt)}));
    // The catalogue uses a single subject, yet all four groups are there, so the home keeps its
    // shape however few nodes there are.
    ASSERT_EQ(state.groups().size(), 4);
    const QVariantMap foundations = state.groups()[0].toMap();
    EXPECT_EQ(foundations.value(QStringLiteral("label")).toString(), QStringLiteral("MUSIC FOUNDATIONS"));
    const QVariantList subjects = foundations.value(QStringLiteral("subjects")).toList();
    // The count covers nodes with a lesson: rhythm has two nodes, but one of them has none, which
    // leaves "0 of 1".
    EXPECT_EQ(subjects[0].toMap().value(QStringLiteral("doneText")).toString(), QStringLiteral("0 of 1 done"));
    EXPECT_EQ(subjects[1].toMap().value(QStringLiteral("doneText")).toString(), QStringLiteral("0 of 0 done"));

    // The subject "zeta" belongs to none of the four fixed groups, so a fifth group is added at
    // the end to hold it.
    stateOn(catalogueOf({}, {curriculumNode("1", "zeta", std::nullopt)}));
    ASSERT_EQ(state.groups().size(), 5);
    EXPECT_EQ(state.groups()[4].toMap().value(QStringLiteral("label")).toString(), QStringLiteral("OTHER"));
}

TEST_F(CatalogueStateTest, NoticesNameAnUnreadableHistoryAndTheRefusedLessons) {
    // A plain text where a record is expected makes the history unreadable. It has to be in the
    // store before load() runs, since that is the read that fails.
    testing::awaitTask(area.store.writeData("progress", std::make_shared<const Json>(Json("not a record"))));
    testing::awaitTask(area.progress.load());
    stateOn(catalogueOf({lessonItem("a", LessonKind::theory, "A")}, {}, {"lesson 2: no title", "lesson 3: bad"}));
    EXPECT_EQ(state.progressNotice(), S(false).lessonsProgressWarning());
    // Each refused lesson is named with the reason it was refused.
    EXPECT_EQ(state.problemsNotice(), QStringLiteral("Not available: lesson 2: no title; lesson 3: bad"));
}

TEST_F(CatalogueStateTest, WithoutACatalogueFetchingAndFailuresShowTheirTextsAndTryAgainRefreshes) {
    testing::CatalogueServer http;
    // Stopped before the first try, so that the request finds nothing listening at the address and
    // ends as a failed connection.
    http.stop();
    std::unique_ptr<Server> server = Server::at(http.base());
    stateOn(catalogueOf({}), server.get());
    EXPECT_FALSE(state.unavailable());  // never fetched: the empty list
    state.tryAgain();
    // The refresh runs on after tryAgain() returns, so the fetching state can be checked here,
    // before the wait below lets it end.
    EXPECT_TRUE(area.lessons->refreshing());
    EXPECT_TRUE(state.unavailable());
    EXPECT_TRUE(state.fetching());
    EXPECT_EQ(state.unavailableText(), QStringLiteral("Getting the lessons…"));
    ASSERT_TRUE(testing::waitUntil([&] { return !area.lessons->refreshing(); }));
    EXPECT_TRUE(state.unavailable());
    EXPECT_FALSE(state.fetching());
    // A failed connection gets the text about needing one. The failing answer further down gets a
    // different text, so the reader can tell the two apart.
    EXPECT_EQ(state.unavailableText(), S(false).lessonsNeedConnection());
    EXPECT_TRUE(state.canTryAgain());

    // The server listens again, so this time the request gets an answer and the failure comes from
    // its status of 500, not from the connection.
    http.listen();
    http.catalogue(QByteArray("{\"format\": 1}"), std::nullopt, 500);
    state.tryAgain();
    EXPECT_TRUE(state.fetching());
    ASSERT_TRUE(testing::waitUntil([&] { return !area.lessons->refreshing(); }));
    EXPECT_EQ(state.unavailableText(), S(false).lessonsServerTrouble());
}

TEST_F(CatalogueStateTest, ABuildWithoutAnAccountServerSaysSoAndOffersNoNewTry) {
    stateOn(catalogueOf({}));
    // No server was passed to stateOn, so the refresh fails for want of one. Before a refresh is
    // asked for, an empty catalogue is just an empty list.
    testing::awaitTask(area.lessons->refreshCatalogue());
    EXPECT_TRUE(state.unavailable());
    EXPECT_EQ(state.unavailableText(), S(false).lessonsNoServer());
    // A better connection would not help here, so the text must not send the reader to check it.
    // For the same reason no new try is offered.
    EXPECT_FALSE(state.unavailableText().contains(QStringLiteral("internet")));
    EXPECT_FALSE(state.canTryAgain());
}

// A node's subject stands before its meta line, unless it reads as the lesson's kind does.
TEST(JourneyMarks, TheSubjectStandsBeforeTheMetaLineUnlessItReadsAsTheKind) {
    LessonItem theory = lessonItem("t", LessonKind::theory, "T");
    theory.durationMinutes = 5;
    LessonItem workout = lessonItem("w", LessonKind::workout, "W");
    workout.durationMinutes = 12;
    struct Case {
        const char* subject;
        const LessonItem* lesson;
        bool french;
        QString meta;
    };
    // The subject is left out when its shown word equals the kind's. That holds in French too,
    // where both read "Théorie". Before a workout "Theory" says something new and stays, and
    // without a lesson there is no kind to repeat, so the subject stands before the level.
    const Case cases[] = {
        {"theory", &theory, false, QStringLiteral("Theory · 5 min · Foundations")},
        {"theory", &theory, true, QStringLiteral("Théorie · 5 min · Bases")},
        {"theory", &workout, false, QStringLiteral("Theory · Workout · 12 min · Foundations")},
        {"rhythm", &theory, false, QStringLiteral("Rhythm · Theory · 5 min · Foundations")},
        {"theory", nullptr, false, QStringLiteral("Theory · Foundations")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.meta.toStdString());
        const CurriculumNode node = curriculumNode("n", c.subject, c.lesson ? std::optional<std::string>(c.lesson->id) : std::nullopt);
        EXPECT_EQ(subjectAndMeta(S(c.french), c.lesson, node), c.meta);
    }
}

TEST(JourneyMarks, TheMetaLineAndTheSubjectGlyphs) {
    LessonItem workout = lessonItem("w", LessonKind::workout, "W");
    workout.durationMinutes = 12;
    const CurriculumNode node = curriculumNode("n", "rhythm", "w", {}, Level::intermediate);
    // The level comes from the node, not from the lesson: the workout has the builder's default of
    // foundations, and the line reads "Intermediate".
    EXPECT_EQ(lessonMeta(S(false), &workout, node), QStringLiteral("Workout · 12 min · Intermediate"));
    EXPECT_EQ(lessonMeta(S(false), nullptr, node), QStringLiteral("Intermediate"));
    EXPECT_EQ(subjectIcon(QStringLiteral("rhythm")), QStringLiteral("stopwatch"));
    // The keys are compared with their case, so "Rhythm" is not "rhythm" and gets the general
    // glyph instead of the stopwatch.
    EXPECT_EQ(subjectIcon(QStringLiteral("Rhythm")), QStringLiteral("people"));
    EXPECT_EQ(subjectIcon(QStringLiteral("combined")), QStringLiteral("people"));
    EXPECT_EQ(subjectIcon(QStringLiteral("voice")), QStringLiteral("microphone"));
    EXPECT_EQ(JourneyMarks::standingGlyph(standingName(Standing::later)), QStringLiteral("ring"));
    EXPECT_EQ(JourneyMarks::standingGlyph(standingName(Standing::planned)), QStringLiteral("clock"));
}

TEST(LessonsSectionRules, TheSectionTakesBackOnlyWhileShownAndAbovetheCatalogue) {
    // The second argument is the depth of the page stack. At 1 just the catalogue is left, so
    // there is nothing to close and the request is not taken.
    EXPECT_TRUE(LessonsSection::takesBack(true, 2));
    EXPECT_FALSE(LessonsSection::takesBack(true, 1));
    EXPECT_FALSE(LessonsSection::takesBack(false, 2));
}

class AchievementsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::ensureQtApp();
        area.make(catalogueOf({lessonItem("t", LessonKind::theory, "Theory read"),
                               lessonItem("w", LessonKind::workout, "Workout twice")}));
        model.setLessons(area.lessons.get());
    }
    // Declared before the model, so that the model is destroyed first, while the Lessons it was
    // given still exists.
    testing::LessonsHarness area;
    AchievementsModel model;
};

TEST_F(AchievementsTest, CompletedLessonsOnceNewestFirstWithTheirMinutes) {
    EXPECT_TRUE(model.entries().isEmpty());
    EXPECT_EQ(model.emptyText(), QStringLiteral("Your completed lessons will earn their place here."));
    InsertionMap<std::string, Moment> read;
    // A theory lesson can be done by being read, with a time but no practice, so this entry has no
    // minutes to show.
    read.put("t", *Moment::parse("2025-03-04T09:00"));
    // The two finished practices of "w" add up to 70 + 50 = 120 seconds, or 2 minutes, and the
    // later one gives the date. The unfinished one counts for neither, although it is newer and
    // longer. The 59 seconds of "gone" are rounded down to 0 minutes.
    area.practised({practiceOf("w", "2025-03-01T10:00", 70), practiceOf("w", "2025-03-05T10:00", 50),
                    practiceOf("w", "2025-03-06T10:00", 600, false), practiceOf("gone", "2025-02-01T10:00", 59)},
                   read);
    const QVariantList entries = model.entries();
    ASSERT_EQ(entries.size(), 3);
    // "Workout twice" appears once, under its latest finished day. "gone" is not in the catalogue,
    // so its id stands in for the title and the achievement is kept.
    EXPECT_EQ(titles(entries), (QStringList{"Workout twice", "Theory read", "gone"}));
    EXPECT_EQ(entries[0].toMap().value(QStringLiteral("subtitle")).toString(),
              QStringLiteral("Completed · 05/03/2025 · 2 min"));
    EXPECT_EQ(entries[1].toMap().value(QStringLiteral("subtitle")).toString(), QStringLiteral("Completed · 04/03/2025"));
    EXPECT_EQ(entries[2].toMap().value(QStringLiteral("subtitle")).toString(),
              QStringLiteral("Completed · 01/02/2025 · 0 min"));

    // The entries are built from the current language on the next call, so the same history reads
    // in French without being recorded again.
    model.setFrench(true);
    EXPECT_EQ(model.entries()[1].toMap().value(QStringLiteral("subtitle")).toString(),
              QStringLiteral("Réussie · 04/03/2025"));
    EXPECT_EQ(model.emptyText(), QStringLiteral("Tes leçons réussies gagneront leur place ici."));
    EXPECT_EQ(AchievementsModel::title(), QStringLiteral("Hall of Fame"));
}

}  // namespace
}  // namespace ondrel::app
