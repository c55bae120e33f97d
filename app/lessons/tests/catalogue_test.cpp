#include "app/lessons/catalogue.hpp"

#include <gtest/gtest.h>

#include <string>

namespace ondrel::app {
namespace {

const char* sha(char digit) {
    static std::string texts[16];
    std::string& text = texts[digit >= 'a' ? digit - 'a' + 10 : digit - '0'];
    text = std::string(64, digit);
    return text.c_str();
}

Json fourBars() { return Json{{"bars", {"6.0 6.0 6.0 6.0", "6.0 6.0 6.0 6.0", "6.0 6.0 6.0 6.0", "6.0 6.0 6.0 6.0"}}}; }

Json theory(const char* id = "t") { return Json{{"id", id}, {"kind", "theory"}, {"title", "A theory"}}; }

Json workout(Json exercise = Json::object()) {
    Json base{{"title", "An exercise"}, {"tab", fourBars()}};
    for (const auto& [key, value] : exercise.items()) base[key] = value;
    return Json{{"id", "w"}, {"kind", "workout"}, {"title", "A workout"}, {"exercises", {base}}};
}

Json withStep(Json step) {
    Json lesson = theory();
    lesson["steps"] = Json::array({std::move(step)});
    return lesson;
}

Catalogue read(Json lessons, const char* language = "en") {
    return readCatalogue(Json{{"format", 1}, {"lessons", std::move(lessons)}}, language);
}

// The problems of a catalogue of the one lesson, joined with "; "; empty when it was accepted.
std::string problemOf(Json lesson) {
    const Catalogue catalogue = read(Json::array({std::move(lesson)}));
    std::string joined;
    for (const std::string& problem : catalogue.problems) joined += (joined.empty() ? "" : "; ") + problem;
    if (joined.empty()) {
        EXPECT_EQ(catalogue.items.size(), 1u);
    }
    return joined;
}

std::string catalogueFailure(const Json& json) {
    try {
        readCatalogue(json, "en");
    } catch (const FormatError& e) {
        return e.what();
    } catch (const TypeError&) {
        return "type error";
    }
    return "read";
}

TEST(Catalogue, OnlyAnUnknownFormatOrLessonsNotAListRefuseTheWholeCatalogue) {
    EXPECT_EQ(catalogueFailure(Json{{"lessons", Json::array()}}),
              "this catalogue is of format null and this app reads up to 1");
    EXPECT_EQ(catalogueFailure(Json{{"format", 2}}), "this catalogue is of format 2 and this app reads up to 1");
    EXPECT_EQ(catalogueFailure(Json{{"format", "1"}}), "this catalogue is of format 1 and this app reads up to 1");
    EXPECT_EQ(catalogueFailure(Json{{"format", 1}, {"lessons", Json::object()}}), "type error");
    EXPECT_EQ(catalogueFailure(Json{{"format", 1}}), "read");
    // A lesson without "format" is of format 1; one of format 2 is refused alone.
    Json newer = theory();
    newer["format"] = 2;
    EXPECT_EQ(problemOf(newer), "t: this lesson is of format 2 and this app reads up to 1");
}

TEST(Catalogue, AFaultyLessonIsLeftOutWithItsLabel) {
    Json second = theory("a");
    Json lessons = Json::array({theory("a"), theory("b"), second, Json::object(), 7});
    const Catalogue catalogue = read(lessons);
    ASSERT_EQ(catalogue.items.size(), 2u);
    EXPECT_EQ(catalogue.items[0].id, "a");
    EXPECT_EQ(catalogue.items[1].id, "b");
    ASSERT_EQ(catalogue.problems.size(), 3u);
    EXPECT_EQ(catalogue.problems[0], "a: the id a is already taken");
    EXPECT_EQ(catalogue.problems[1], "lesson 3: a kind of lesson `null`");
    EXPECT_EQ(catalogue.problems[2].rfind("lesson 4: ", 0), 0u) << catalogue.problems[2];
}

TEST(Catalogue, WorkoutsNamingNoTheoryLessonAreRemovedAfterTheLessons) {
    Json good = workout();
    good["id"] = "w1";
    good["theory"] = "t";
    Json ofWorkout = workout();
    ofWorkout["id"] = "w2";
    ofWorkout["theory"] = "w1";
    Json ofNothing = workout();
    ofNothing["id"] = "w3";
    ofNothing["theory"] = "nowhere";
    Json theoryNamingTheory = theory("t2");
    theoryNamingTheory["theory"] = "t";
    const Catalogue catalogue = read(Json::array({ofWorkout, theory(), good, ofNothing, theoryNamingTheory}));
    ASSERT_EQ(catalogue.items.size(), 2u);
    EXPECT_EQ(catalogue.items[0].id, "t");
    EXPECT_EQ(catalogue.items[1].id, "w1");
    EXPECT_EQ(catalogue.problems, (std::vector<std::string>{"t2: only a workout names its `theory`",
                                                            "w2: its `theory` names no theory lesson `w1`",
                                                            "w3: its `theory` names no theory lesson `nowhere`"}));
    ASSERT_EQ(catalogue.practiceOf("t").size(), 1u);
    EXPECT_EQ(catalogue.theoryOf(catalogue.items[1]), &catalogue.items[0]);
    EXPECT_EQ(catalogue.theoryOf(catalogue.items[0]), nullptr);
    EXPECT_EQ(catalogue.ofKind(LessonKind::workout).size(), 1u);
}

struct ProblemCase {
    const char* name;
    Json lesson;
    std::string problem;  // empty: accepted
};

class LessonProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(LessonProblems, GiveTheirLine) { EXPECT_EQ(problemOf(GetParam().lesson), GetParam().problem); }

Json fretboard(Json more) {
    Json step{{"type", "fretboard"}};
    for (const auto& [key, value] : more.items()) step[key] = value;
    return withStep(step);
}

Json sing(Json more) {
    Json step{{"type", "sing"}, {"notes", {"E2"}}};
    for (const auto& [key, value] : more.items()) step[key] = value;
    return withStep(step);
}

Json voice(Json more) {
    Json step{{"type", "voice"}};
    for (const auto& [key, value] : more.items()) step[key] = value;
    return withStep(step);
}

Json lessonWith(Json base, const char* key, Json value) {
    base[key] = std::move(value);
    return base;
}

const Json twoSetups = Json::array({Json{{"name", "Clean"}}, Json{{"name", "Lead"}}});

INSTANTIATE_TEST_SUITE_P(
    Catalogue, LessonProblems,
    ::testing::Values(
        ProblemCase{"unit_number", workout({{"tempo", {{"unit", 8}}}}), ""},
        ProblemCase{"unit_real", workout({{"tempo", {{"unit", 4.0}}}}), "w: a tempo in `4.0`: 2, 4, 8 or dotted, `4.`"},
        ProblemCase{"unit_unknown", workout({{"tempo", {{"unit", "16"}}}}), "w: a tempo in `16`: 2, 4, 8 or dotted, `4.`"},
        ProblemCase{"bars_one", workout({{"bars", {1}}}), "w: bars played are [first, last], from 1, within the tablature"},
        ProblemCase{"bars_zero", workout({{"bars", {0, 1}}}), "w: bars played are [first, last], from 1, within the tablature"},
        ProblemCase{"bars_past", workout({{"bars", {2, 5}}}), "w: bars played are [first, last], from 1, within the tablature"},
        ProblemCase{"rest_300", workout({{"rest", 300}}), ""},
        ProblemCase{"rest_301", workout({{"rest", 301}}), "w: a rest of 0 to 300 seconds"},
        ProblemCase{"reps_0", workout({{"reps", 0}}), "w: an exercise with no repetition"},
        ProblemCase{"target_below", workout({{"tempo", {{"from", 90}, {"to", 80}}}}), "w: a target tempo below the start"},
        ProblemCase{"frets_24", fretboard({{"frets", {0, 24}}}), ""},
        ProblemCase{"frets_25", fretboard({{"frets", {0, 25}}}), "t: invalid frets or capo"},
        ProblemCase{"frets_equal", fretboard({{"frets", {5, 5}}}), "t: invalid frets or capo"},
        ProblemCase{"capo_13", fretboard({{"capo", 13}}), "t: invalid frets or capo"},
        ProblemCase{"root_12", fretboard({{"root", 12}}), "t: invalid diagram settings"},
        ProblemCase{"pattern_13", fretboard({{"pattern", 13}}), "t: invalid diagram settings"},
        ProblemCase{"caged_position", fretboard({{"system", "caged"}, {"position", 5}}), "t: invalid diagram settings"},
        ProblemCase{"fingering", fretboard({{"system", "4nps"}}), "t: unknown fingering `4nps`"},
        ProblemCase{"tuning", fretboard({{"tuning", {"E2", "A2"}}}), "t: a tuning is 4 to 8 notes such as E2"},
        ProblemCase{"controls_text", withStep({{"type", "text"}, {"controls", {"root"}}}), "t: a `text` step has no controls"},
        ProblemCase{"controls_key", fretboard({{"controls", {"root", "key"}}}), "t: a `fretboard` step has no control `key`"},
        ProblemCase{"circle_key", withStep({{"type", "circle"}, {"controls", {"key"}}}), ""},
        ProblemCase{"step_type", withStep({{"type", "quiz"}}), "t: unsupported theory step `quiz`"},
        ProblemCase{"question_one", withStep({{"type", "question"}, {"choices", {"a"}}, {"answer", 0}}),
                    "t: question must have choices and a valid answer"},
        ProblemCase{"question_answer", withStep({{"type", "question"}, {"choices", {"a", "b"}}, {"answer", 2}}),
                    "t: question must have choices and a valid answer"},
        ProblemCase{"question", withStep({{"type", "question"}, {"choices", {"a", "b"}}, {"answer", 1}}), ""},
        ProblemCase{"listen", withStep({{"type", "listen"}}), "t: a listen step needs a tab"},
        ProblemCase{"cents_5", sing({{"cents", 5}}), ""},
        ProblemCase{"cents_100", sing({{"cents", 100}}), ""},
        ProblemCase{"cents_4.9", sing({{"cents", 4.9}}), "t: a play or sing step asks for notes, within 5 to 100 cents"},
        ProblemCase{"no_notes", sing({{"notes", Json::array()}}), "t: a play or sing step asks for notes, within 5 to 100 cents"},
        ProblemCase{"not_a_note", withStep({{"type", "play"}, {"notes", {"E2", "H2"}}}), "t: `H2` is not a note like E2"},
        ProblemCase{"audio", withStep({{"type", "audio"}}), "t: an audio step names one of the media"},
        ProblemCase{"setup_step", withStep({{"type", "setup"}}), "t: a setup step names one of the setups"},
        ProblemCase{"media_on_text", withStep({{"type", "text"}, {"media", "intro"}}), "t: an audio step names no medium `intro`"},
        ProblemCase{"setup_2_of_2", lessonWith(withStep({{"type", "setup"}, {"setup", 2}}), "setups", twoSetups),
                    "t: a setup step names setup 2, of 2"},
        ProblemCase{"setup_1_of_2", lessonWith(withStep({{"type", "setup"}, {"setup", 1}}), "setups", twoSetups), ""},
        ProblemCase{"medium_name", lessonWith(theory(), "media", {{"intro", {{"sha256", "ABC"}}}}),
                    "t: a medium is named by its sha256, 64 lowercase hexadecimal digits"},
        ProblemCase{"medium_format", lessonWith(theory(), "media", {{"intro", {{"sha256", sha('a')}, {"format", "mp3"}}}}),
                    "t: a medium of format `mp3`, not wav"},
        ProblemCase{"backing_start", lessonWith(workout(), "backing", {{"media", "x"}, {"start", -1}, {"tempo", 90}}),
                    "w: a backing track names a medium, its first click (0 or more) and its tempo (more than 0)"},
        ProblemCase{"backing_medium", lessonWith(workout(), "backing", {{"media", "x"}, {"start", 0}, {"tempo", 90}}),
                    "w: the backing track names no medium `x`"},
        ProblemCase{"song_without", Json{{"id", "s"}, {"kind", "song"}, {"title", "S"}}, "s: a song lesson with no `song` to analyse"},
        ProblemCase{"song_section_practice",
                    Json{{"id", "s"}, {"kind", "song"}, {"title", "S"},
                         {"song", {{"key", "C"},
                                   {"rights", {{"status", "own"}, {"provider", "Ondrel"}}},
                                   {"sections", {{{"bar", 1}, {"title", "Verse"}, {"practice", {{"reps", 0}}}}}},
                                   {"tab", {{"bars", {"6.0 6.0 6.0 6.0"}}}}}}},
                    "s: section `Verse`: an exercise with no repetition"},
        ProblemCase{"level_beginner", lessonWith(theory(), "level", "beginner"), ""},
        ProblemCase{"level_unknown", lessonWith(theory(), "level", "expert"), "t: unknown level `expert`"},
        ProblemCase{"kind_unknown", lessonWith(theory(), "kind", "lecture"), "t: a kind of lesson `lecture`"},
        ProblemCase{"program_no_day", Json{{"id", "p"}, {"kind", "program"}, {"title", "P"}}, "p: a program with no day"},
        ProblemCase{"day_no_step", Json{{"id", "p"}, {"kind", "program"}, {"title", "P"}, {"days", {Json::object()}}},
                    "p: a program day with no step"},
        ProblemCase{"step_no_item",
                    Json{{"id", "p"}, {"kind", "program"}, {"title", "P"}, {"days", {{{"steps", {{{"item", ""}}}}}}}},
                    "p: a program step names no item"},
        ProblemCase{"voice_tool", voice({{"tool", "hum"}}), "t: a voice step has no tool `hum`"},
        ProblemCase{"voice_live_figure", voice({{"tool", "live"}, {"figure", "majorScale"}}), "t: the live tool has no `figure`"},
        ProblemCase{"voice_figure", voice({{"tool", "repeat"}, {"figure", "chromatic"}}), "t: a voice step has no figure `chromatic`"},
        ProblemCase{"voice_interval", voice({{"tool", "intervals"}, {"intervals", {"ninth"}}}),
                    "t: a voice step has no interval `ninth`"},
        ProblemCase{"voice_series", voice({{"tool", "intervals"}, {"intervals", {"fifth", "octave"}}}),
                    "t: the Intervals tool offers no such series of intervals"},
        ProblemCase{"voice_repeat_relative", voice({{"tool", "repeat"}, {"relative", true}}), "t: the repeat tool has no `relative`"},
        ProblemCase{"voice_intervals", voice({{"tool", "intervals"}, {"intervals", {"fourth", "sixth"}}, {"relative", true}}), ""}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '.') c = '_';
        return name;
    });

TEST(Catalogue, TypeFailuresNameTheirLesson) {
    // A missing required key or a value of another kind refuses the lesson too, in words of its own.
    const std::string noTitle = problemOf(Json{{"id", "w"}, {"kind", "workout"}, {"title", "W"},
                                               {"exercises", {{{"tab", fourBars()}}}}});
    EXPECT_EQ(noTitle.rfind("w: ", 0), 0u);
    EXPECT_GT(noTitle.size(), 3u);
    EXPECT_EQ(problemOf(lessonWith(theory(), "tags", {"a", 3})).rfind("t: ", 0), 0u);
    EXPECT_NE(problemOf(lessonWith(theory(), "tags", {"a", 3})), "");
}

TEST(Catalogue, ExerciseTemposAreKeptInQuarterNotes) {
    const Catalogue catalogue = read(Json::array(
        {workout({{"tempo", {{"unit", "8"}, {"from", 120}, {"to", 160}, {"step", 10}}}, {"bars", {2, 2}}})}));
    ASSERT_EQ(catalogue.items.size(), 1u);
    const Exercise& exercise = catalogue.items[0].exercises[0];
    EXPECT_EQ(exercise.unit, "8");
    EXPECT_DOUBLE_EQ(exercise.from, 60);
    EXPECT_DOUBLE_EQ(exercise.to, 80);
    EXPECT_DOUBLE_EQ(exercise.step, 5);
    EXPECT_EQ(exercise.barsPlayed(), (std::vector<std::int64_t>{1}));
    EXPECT_TRUE(exercise.keepOne);
    EXPECT_EQ(exercise.every, 4);
    EXPECT_EQ(exercise.reps, 8);

    // Without "from" the tablature's own tempo is taken as it is, also in another unit.
    const Exercise plain = read(Json::array({workout({{"tempo", {{"unit", 8}}}})})).items[0].exercises[0];
    EXPECT_DOUBLE_EQ(plain.from, 80);
    EXPECT_DOUBLE_EQ(plain.to, 80);
    EXPECT_DOUBLE_EQ(plain.quarters(), 0.5);
    EXPECT_EQ(plain.barsPlayed(), (std::vector<std::int64_t>{0, 1, 2, 3}));
}

TEST(Catalogue, StepDefaults) {
    const Catalogue catalogue = read(Json::array({sing({})}));
    ASSERT_EQ(catalogue.items.size(), 1u);
    const TheoryStep& step = catalogue.items[0].steps[0];
    EXPECT_DOUBLE_EQ(step.cents, 25);
    EXPECT_EQ(step.fretsFrom, 0);
    EXPECT_EQ(step.fretsTo, 17);
    EXPECT_EQ(step.system, FingeringSystem::neck);
    EXPECT_FALSE(step.voice);
    EXPECT_EQ(catalogue.items[0].level, Level::foundations);
    EXPECT_EQ(catalogue.items[0].language, "en");
}

Json translated() {
    Json lesson = theory();
    lesson["summary"] = "Summary";
    lesson["steps"] = {{{"type", "text"}, {"text", "One"}}, {{"type", "text"}, {"text", "Two"}}};
    lesson["media"] = {{"intro", {{"sha256", sha('a')}, {"language", "en"}}}, {"click", {{"sha256", sha('b')}}}};
    lesson["translations"] = {{"fr",
                               {{"title", "Une théorie"},
                                {"summary", 3},
                                {"steps", {nullptr, {{"text", "Deux"}}, {{"text", "Trois"}}}},
                                {"media", {{"intro-fr", {{"sha256", sha('c')}, {"language", "fr"}}}}}}}};
    return lesson;
}

TEST(Catalogue, TheTranslationIsLaidOverTheLesson) {
    const Catalogue french = read(Json::array({translated()}), "fr");
    ASSERT_EQ(french.items.size(), 1u) << french.problems[0];
    const LessonItem& lesson = french.items[0];
    EXPECT_EQ(lesson.language, "fr");
    EXPECT_EQ(lesson.title, "Une théorie");
    EXPECT_EQ(lesson.summary, "Summary");  // not a text in the translation
    ASSERT_EQ(lesson.steps.size(), 2u);   // a translation adds no step
    EXPECT_EQ(lesson.steps[0].text, "One");
    EXPECT_EQ(lesson.steps[1].text, "Deux");
    EXPECT_EQ(lesson.mediaMissing(), (std::vector<std::string>{"intro"}));
    EXPECT_EQ(french.media(), (std::vector<std::string>{sha('b'), sha('c')}));

    const Catalogue english = read(Json::array({translated()}), "en");
    EXPECT_EQ(english.items[0].title, "A theory");
    EXPECT_TRUE(english.items[0].mediaMissing().empty());
    EXPECT_EQ(english.media(), (std::vector<std::string>{sha('a'), sha('b')}));
}

TEST(Catalogue, ProgramDaysTranslateTitlesAndNotesOnly) {
    Json program{{"id", "p"}, {"kind", "program"}, {"title", "P"},
                 {"days", {{{"title", "Day one"}, {"steps", {{{"item", "t"}, {"note", "Slowly"}}, {{"item", "w"}}}}}}},
                 {"translations", {{"fr", {{"days", {{{"title", "Jour un"}, {"steps", {{{"note", "Lentement"}, {"item", "x"}}}}}}}}}}}};
    const LessonItem lesson = LessonItem::fromJson(program, "fr");
    ASSERT_EQ(lesson.days.size(), 1u);
    EXPECT_EQ(lesson.days[0].title, "Jour un");
    EXPECT_EQ(lesson.days[0].steps[0].note, "Lentement");
    EXPECT_EQ(lesson.days[0].steps[0].item, "t");
    EXPECT_EQ(lesson.days[0].steps[1].item, "w");
}

int minutesOf(Json exercise, Json more = Json::object()) {
    Json lesson = workout(std::move(exercise));
    for (const auto& [key, value] : more.items()) lesson[key] = value;
    return LessonItem::fromJson(lesson, "en").minutes();
}

TEST(Catalogue, MinutesEstimateTheExercises) {
    // A pass of four 4/4 bars at 60 quarter notes a minute lasts 16 s.
    EXPECT_EQ(LessonItem::fromJson(theory(), "en").minutes(), 1);
    EXPECT_EQ(minutesOf(Json::object(), {{"duration_minutes", 25}}), 25);
    EXPECT_EQ(minutesOf({{"tempo", {{"from", 60}}}, {"reps", 60}}), 16);  // 960 s
    EXPECT_EQ(minutesOf({{"tempo", {{"from", 80}}}, {"reps", 60}}), 12);  // 720 s
    // 60 to 80 in steps of 10 every 20 repetitions: 20 × 16 + 20 × 13.71 + 20 × 12 = 834 s.
    EXPECT_EQ(minutesOf({{"tempo", {{"from", 60}, {"to", 80}, {"step", 10}, {"every", 20}}}, {"reps", 60}}), 14);
    // An "every" below 1 counts as 1: the tempo steps at every repetition.
    EXPECT_EQ(minutesOf({{"tempo", {{"from", 60}, {"to", 80}, {"step", 10}, {"every", 0}}}, {"reps", 60}}),
              minutesOf({{"tempo", {{"from", 60}, {"to", 80}, {"step", 10}, {"every", 1}}}, {"reps", 60}}));
    EXPECT_EQ(minutesOf({{"tempo", {{"from", 60}, {"to", 80}, {"step", 10}, {"every", -3}}}, {"reps", 60}}), 13);
    // A repetition tempo of 0 or less counts at 20: 48 s a pass.
    EXPECT_EQ(minutesOf({{"tempo", {{"from", 0}}}, {"reps", 10}}), 8);
    EXPECT_EQ(minutesOf({{"tempo", {{"from", -10}, {"to", 0}, {"step", 5}, {"every", 5}}}, {"reps", 10}}), 8);
    // Very long lessons stop at 999, however many repetitions.
    EXPECT_EQ(minutesOf({{"tempo", {{"from", 20}}}, {"reps", 4000}}), 999);
    EXPECT_EQ(minutesOf({{"tempo", {{"from", 60}, {"to", 61}, {"step", 1e-12}, {"every", 1}}},
                         {"reps", std::int64_t{1} << 60}}),
              999);
}

TEST(Catalogue, MinutesAddTheRestBetweenExercises) {
    Json lesson = workout({{"tempo", {{"from", 60}}}, {"reps", 1}, {"rest", 300}});
    lesson["exercises"].push_back(lesson["exercises"][0]);
    // 16 s + 300 s + 16 s: the last exercise's rest is not counted.
    EXPECT_EQ(LessonItem::fromJson(lesson, "en").minutes(), 6);
}

}  // namespace
}  // namespace ondrel::app
