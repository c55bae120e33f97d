// The theory body on a real lessons model and practice history over a memory store: the views and
// their buttons, the stored step and the done mark, the choice order and the verdict line.
#include "app/engine/tests/qt_app.hpp"
#include "app/ui/music_tools_page/circle_of_fifths_tool.hpp"
#include "app/ui/tests/lessons_page_fixture.hpp"
#include "app/ui/tests/theory_steps_fixture.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "app/ui/voice/voice_step.hpp"
#include "app/ui/theory_page/theory_page.hpp"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>
#include <set>

namespace ondrel::app {
namespace {

using testing::catalogueOf;
using testing::lessonItem;

TheoryStep textStep(std::string text) {
    TheoryStep step;
    step.type = "text";
    step.text = std::move(text);
    return step;
}

TheoryStep question(std::vector<std::string> choices, std::int64_t answer, std::string explanation) {
    TheoryStep step;
    step.type = "question";
    step.choices = std::move(choices);
    step.answer = answer;
    step.explanation = std::move(explanation);
    return step;
}

LessonItem theoryOf(std::string id, std::vector<TheoryStep> steps, std::string check = "") {
    LessonItem item = lessonItem(std::move(id), LessonKind::theory, "Intervals");
    item.steps = std::move(steps);
    item.check = std::move(check);
    return item;
}

class TheoryBodyTest : public ::testing::Test {
  protected:
    void SetUp() override { testing::ensureQtApp(); }

    // A fresh body on the lesson of the catalogue, as a new opening makes it.
    std::unique_ptr<TheoryBodyModel> open(const std::string& id) {
        auto body = std::make_unique<TheoryBodyModel>();
        body->setLessons(harness.lessons.get());
        body->setItemValue(QString::fromStdString(id));
        return body;
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    testing::LessonsHarness harness;
};

TEST_F(TheoryBodyTest, ALoneStepHasNoPreviousAndFinishesWithoutACheck) {
    harness.make(catalogueOf({theoryOf("t1", {textStep("Only")})}));
    auto body = open("t1");
    EXPECT_EQ(body->shown(), "intro");
    EXPECT_EQ(body->startText(), "Start");
    body->start();
    EXPECT_EQ(body->shown(), "step");
    EXPECT_FALSE(body->hasPrevious());
    EXPECT_EQ(body->nextText(), "Finish");
    EXPECT_EQ(body->stepLabel(), "Step 1 of 1");
    EXPECT_EQ(harness.lessons->lastItem(), std::optional<std::string>("t1"));
    body->next();
    settle();
    EXPECT_EQ(body->shown(), "completed");
    EXPECT_NE(harness.progress.theoryDone().find("t1"), nullptr);
    EXPECT_EQ(harness.progress.positions().find("t1"), nullptr);
    EXPECT_EQ(open("t1")->startText(), "Start") << "the position was forgotten";
}

TEST_F(TheoryBodyTest, WithACheckFinishAsksAndTheNextOpeningResumesOnTheLastStep) {
    harness.make(catalogueOf({theoryOf("t1", {textStep("One"), textStep("Two"), textStep("Three")}, "You hear it")}));
    auto body = open("t1");
    body->start();
    body->next();
    EXPECT_TRUE(body->hasPrevious());
    body->next();
    EXPECT_EQ(body->step(), 2);
    EXPECT_EQ(body->nextText(), "Finish");
    body->next();
    EXPECT_EQ(body->shown(), "check");
    EXPECT_EQ(body->checkText(), "You hear it");
    settle();
    EXPECT_EQ(harness.progress.theoryDone().find("t1"), nullptr) << "asking marks nothing";
    // "Not yet" closes the page without marking: the next opening offers Resume on the last step.
    auto again = open("t1");
    EXPECT_EQ(again->startText(), "Resume");
    again->start();
    EXPECT_EQ(again->step(), 2);
    again->next();
    again->finish();
    settle();
    EXPECT_EQ(again->shown(), "completed");
    EXPECT_NE(harness.progress.theoryDone().find("t1"), nullptr);
    auto third = open("t1");
    EXPECT_EQ(third->startText(), "Start");
    third->start();
    EXPECT_EQ(third->step(), 0);
}

TEST_F(TheoryBodyTest, TheTimeSpentReadingCountsAsPracticeWhileTheBodyIsInFront) {
    harness.make(catalogueOf({theoryOf("t1", {textStep("One"), textStep("Two")}), theoryOf("t2", {textStep("Only")})}));
    auto body = open("t1");
    harness.clock.advance(Millis(60000));  // the intro is not yet reading
    body->start();
    harness.clock.advance(Millis(8 * 60000));
    body->setInFront(false);  // the page shows its practice tab
    harness.clock.advance(Millis(30 * 60000));
    body->setInFront(true);
    harness.clock.advance(Millis(2 * 60000 + 900));
    body->next();
    body->next();
    settle();
    EXPECT_EQ(body->shown(), "completed");
    EXPECT_EQ(harness.progress.total().count(), 600) << "ten minutes in front, whole seconds";
    ASSERT_EQ(harness.progress.log().size(), 1u);
    EXPECT_FALSE(harness.progress.log()[0].finished) << "the done mark is the theory's own";
    body.reset();
    settle();
    EXPECT_EQ(harness.progress.log().size(), 1u) << "what was kept at Finish is not kept again";

    // A body that goes part-way keeps its time too; a glance of a few seconds leaves no practice.
    auto second = open("t2");
    second->start();
    harness.clock.advance(Millis(3000));
    second.reset();
    settle();
    EXPECT_EQ(harness.progress.log().size(), 1u);
    auto third = open("t1");
    third->start();
    harness.clock.advance(Millis(90000));
    third.reset();
    settle();
    EXPECT_EQ(harness.progress.total().count(), 690);
    EXPECT_EQ(harness.progress.positions().find("t1") != nullptr, true);
}

TEST_F(TheoryBodyTest, AStoredPositionBeyondTheStepsIsClampedAndNoStepsCannotStart) {
    harness.make(catalogueOf({theoryOf("t1", {textStep("One"), textStep("Two")}), theoryOf("empty", {})}));
    testing::awaitTask(harness.progress.setPosition("t1", 9));
    auto body = open("t1");
    body->start();
    EXPECT_EQ(body->step(), 1);
    auto empty = open("empty");
    EXPECT_FALSE(empty->canStart());
    empty->start();
    EXPECT_EQ(empty->shown(), "intro");
}

TEST_F(TheoryBodyTest, TheVerdictFollowsTheLastPickAndAnEmptyExplanationKeepsItsSeparator) {
    harness.make(catalogueOf({theoryOf("t1", {question({"A", "B", "C"}, 1, ""), textStep("After")})}));
    auto body = open("t1");
    body->start();
    EXPECT_EQ(body->verdict(), "");
    EXPECT_EQ(body->nextText(), "Next") << "Next stands without an answer";
    body->pick(0);
    EXPECT_EQ(body->verdict(), "Not quite · ");
    body->pick(1);
    EXPECT_EQ(body->verdict(), "Correct · ");
    body->next();
    body->previous();
    EXPECT_EQ(body->answerIndex(), -1) << "back on the question it is unanswered";
}

TEST_F(TheoryBodyTest, TheChoiceOrderIsStableAndItsSeedTakesEveryCharacterOfTheId) {
    // The seed: step index, then h = h * 31 + c over the id, cut to 31 bits.
    EXPECT_EQ(choiceSeed("", 3), 3u);
    EXPECT_EQ(choiceSeed("a", 0), 97u);
    EXPECT_EQ(choiceSeed("ab", 1), ((1u * 31 + 97) * 31 + 98));
    // Long ids wrap in 32 bits and keep their low 31.
    std::uint32_t h = 2;
    for (char c : std::string("a-rather-long-lesson-identifier")) h = (h * 31u + static_cast<unsigned char>(c)) & 0x7FFFFFFFu;
    EXPECT_EQ(choiceSeed("a-rather-long-lesson-identifier", 2), h);
    const std::string id = "intervals-3";
    std::set<std::uint32_t> seeds{choiceSeed(id, 0)};
    for (std::size_t i = 0; i < id.size(); ++i) {
        std::string other = id;
        other[i] = other[i] == 'x' ? 'y' : 'x';
        seeds.insert(choiceSeed(other, 0));
    }
    EXPECT_EQ(seeds.size(), id.size() + 1) << "every character changes the seed";
    EXPECT_NE(choiceSeed(id, 0), choiceSeed(id, 1));

    std::vector<std::string> choices{"A", "B", "C", "D", "E", "F"};
    harness.make(catalogueOf({theoryOf(id, {question(choices, 0, "x")})}));
    auto body = open(id);
    body->start();
    const QVariantList first = body->choices();
    ASSERT_EQ(first.size(), 6);
    std::set<int> indexes;
    for (const QVariant& choice : first) {
        const QVariantMap map = choice.toMap();
        indexes.insert(map["index"].toInt());
        EXPECT_EQ(map["text"].toString().toStdString(), choices[static_cast<std::size_t>(map["index"].toInt())]);
    }
    EXPECT_EQ(indexes.size(), 6u);
    EXPECT_EQ(body->choices(), first);
    auto rebuilt = open(id);
    rebuilt->start();
    EXPECT_EQ(rebuilt->choices(), first) << "the same order at every showing";
    // Different seeds give different orders often enough to show the order is not fixed.
    std::set<std::vector<int>> orders;
    for (const char* other : {"a", "b", "c", "d", "e", "f"}) orders.insert(choiceOrder(other, 0, 6));
    EXPECT_GT(orders.size(), 1u);
}


TEST(CircleIndexOf, APitchClassGoesSevenTimesRoundTheCircle) {
    // C, G, D, F, B flat, F sharp; and pitch classes outside 0 … 11 fold in.
    const std::vector<std::pair<std::int64_t, int>> cases{{0, 0}, {7, 1}, {2, 2}, {5, 11}, {10, 10}, {6, 6},
                                                          {1, 7}, {11, 5}, {19, 1}, {-5, 1}};
    for (const auto& [pitchClass, index] : cases) EXPECT_EQ(circleIndexOf(pitchClass), index) << pitchClass;
}

// The theory page on the real lessons model, stepped through a lesson of every step kind: each
// step makes its working part (any QML fault fails the test), a text step leaves no room below its
// text, a circle step on G selects G major and a voice step takes its lesson's set-up.
class TheoryStepsViewTest : public testing::ViewTest {
  protected:
    static QQuickItem* inTree(QQuickItem* top, const QString& key) {
        for (QQuickItem* child : top->childItems()) {
            if (child->objectName() == key && child->isVisible()) return child;
            if (QQuickItem* found = inTree(child, key)) return found;
        }
        return nullptr;
    }
    QQuickItem* named(const char* name) const { return inTree(window->contentItem(), QString::fromLatin1(name)); }
    QQuickItem* part() const { return named("theory-part"); }
    void press(const char* name) {
        QQuickItem* button = named(name);
        ASSERT_NE(button, nullptr) << name;
        QMetaObject::invokeMethod(button, "clicked");
        settle();
    }

    testing::LessonsHarness harness;
};

TEST_F(TheoryStepsViewTest, EveryStepKindShowsItsWorkingPart) {
    const std::string digest(64, 'a');
    harness.make(catalogueOf({LessonItem::fromJson(testing::everyStepLesson("every", digest), "en")}));
    window->resize(800, 1000);
    QQuickItem* page = show("TheoryPage { width: 800; height: 1000 }");
    ASSERT_NE(page, nullptr);
    page->setProperty("lessons", QVariant::fromValue<QObject*>(harness.lessons.get()));
    page->setProperty("item", QStringLiteral("every"));
    settle();
    press("theory-start");

    // The text step: nothing below its text but the buttons.
    EXPECT_EQ(part(), nullptr);
    QQuickItem* text = named("theory-step-text");
    ASSERT_NE(text, nullptr);
    const double below = rectOf(named("theory-next")).top() - rectOf(text).bottom();
    EXPECT_LT(below, 40) << "an empty part keeps no height";

    // What each later step shows inside its part.
    const std::vector<const char*> keys{"choice-1", "listen", "", "fretboard-list", "circle-of-fifths",
                                        "setup-card-0", "pitch-unavailable", "pitch-unavailable",
                                        "voice-step-where"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        SCOPED_TRACE(i + 1);
        press("theory-next");
        QQuickItem* made = part();
        ASSERT_NE(made, nullptr);
        QQuickItem* item = made->property("item").value<QQuickItem*>();
        ASSERT_NE(item, nullptr) << "the step made no part";
        EXPECT_GT(made->height(), 0) << "the part takes room";  // a medium not kept: its one line
        if (*keys[i] != 0) {
            EXPECT_NE(named(keys[i]), nullptr) << keys[i];
        }
        EXPECT_GT(rectOf(named("theory-next")).top(), rectOf(made).bottom() - 1) << "the buttons stand below the part";
        if (i == 0) {
            press("choice-1");
            EXPECT_EQ(named("theory-verdict")->property("text").toString(), "Correct · Seven semitones.");
        }
        if (i == 4) {
            auto* circle = qobject_cast<CircleOfFifthsToolModel*>(item->property("model").value<QObject*>());
            ASSERT_NE(circle, nullptr);
            EXPECT_EQ(circle->selected(), 1);
            EXPECT_TRUE(circle->centreText().startsWith("G major")) << circle->centreText().toStdString();
        }
        if (i == 8) {
            auto* voice = qobject_cast<VoiceStep*>(item->property("model").value<QObject*>());
            ASSERT_NE(voice, nullptr);
            EXPECT_EQ(voice->setup().tool, VoiceTool::intervals);
            EXPECT_TRUE(named("voice-step-where")->property("text").toString().contains("Intervals"));
        }
    }
    EXPECT_EQ(named("theory-next")->property("text").toString(), "Finish");
}

}  // namespace
}  // namespace ondrel::app
