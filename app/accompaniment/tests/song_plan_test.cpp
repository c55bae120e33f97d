/*
 * Feeds JSON song plans to Arrangement::fromJson and checks what comes back: the parsed
 * arrangement, or the problems with their places, in order. Plans are put together by small
 * helpers that start from a valid section and then add, replace or remove keys. Further tests
 * cover the chord text, the default patterns, the JSON written by toJson and read again, and the
 * English and French texts made from problems. The table of plans also holds the rule that a value
 * is present exactly when there are no problems.
 */
#include "app/accompaniment/song_plan.hpp"

#include "app/l10n/strings.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app::accompaniment {
namespace {

// Style, pattern, subdivision, tempo and meter are left out, so the defaults and the plan's own
// tempo and meter hold. The default chords fill the default four bars; a case that lowers the bars
// alone would put chords outside them.
Json strum(Json chords = "Am | F | C | G", int bars = 4) {
    return Json{{"name", "Verse"}, {"bars", bars}, {"chords", std::move(chords)}};
}

Json songPlanOf(Json sections) {
    return Json{{"version", 1}, {"tempo", 96}, {"sections", std::move(sections)}};
}

Json planOf1(Json section) { return songPlanOf(Json::array({std::move(section)})); }

// Works on a copy, adding the key or replacing its value, so that calls nest and a shared plan
// stays as it was.
Json withKey(Json object, const std::string& key, Json value) {
    object[key] = std::move(value);
    return object;
}

Json without(Json object, const std::string& key) {
    object.erase(key);
    return object;
}

// A problem reads "place: issue arguments"; one about the whole plan has an empty place and starts
// with the colon.
std::vector<std::string> keysOf(const Checked<Arrangement>& checked) {
    std::vector<std::string> keys;
    for (const PlanProblem& problem : checked.problems) keys.push_back(problem.toString().toStdString());
    return keys;
}

Json songPlanRiff(int bars, Json tab) {
    return Json{{"name", "Riff"}, {"style", "riff"}, {"bars", bars}, {"tab", std::move(tab)}};
}

struct Case {
    const char* what;
    Json plan;
    std::vector<std::string> problems;  // place, code and arguments of each, in order
};

// Each case lists its full set of problems in order, which also shows where checking goes on: JSON
// that is no object stops at once, while a bad section value lets the checks after it run.
TEST(SongPlanChecks, TableOfPlans) {
    // 64 bars played twice count as 128, so four of these make 512, the longest plan allowed; one
    // more bar gives 513.
    const Json sixty4 = withKey(strum("C", 64), "repeats", 2);
    // Arithmetic behind some cases: a 4/4 bar at subdivision 2 needs 8 strokes. Its fourth slot is
    // beat 2.5 (1, 1.5, 2, 2.5), where the X is reported, the space in the pattern not counted.
    // Beat 1.25 lies between two such slots, so that chord is refused and the bar is also reported
    // as having none at its start. Three chords in four beats fall on 1, 2.33 and 3.67, which fit
    // a grid of thirds. Version 1.0 passes as 1, but a tempo of 96.0 is refused.
    const Case cases[] = {
        {"a list", Json::array({1, 2}), {": notAPlan"}},
        {"a text", "plan", {": notAPlan"}},
        {"no version and no tempo", Json{{"sections", Json::array({strum()})}},
         {"version: version null", "tempo: tempo null"}},
        {"version 2", withKey(planOf1(strum()), "version", 2), {"version: version 2"}},
        {"version 1.0 is 1", withKey(planOf1(strum()), "version", 1.0), {}},
        {"tempo as a real", withKey(planOf1(strum()), "tempo", 96.0), {"tempo: tempo 96.0"}},
        {"another instrument", withKey(planOf1(strum()), "instrument", "bass"), {"instrument: instrument bass"}},
        {"five names, the sections still checked",
         withKey(planOf1(withKey(strum(), "repeats", 0)), "tuning", Json::array({"E2", "A2", "D3", "G3", "B3"})),
         {"tuning: tuning [\"E2\",\"A2\",\"D3\",\"G3\",\"B3\"]", "section 1 (Verse), repeats: repeats 0"}},
        {"bars out of range still bound the chords", planOf1(strum("C | G", 0)),
         {"section 1 (Verse), bars: bars 0", "section 1 (Verse), bar 1, beat 1: chordOutside C 0 4",
          "section 1 (Verse), bar 2, beat 1: chordOutside G 0 4"}},
        {"a tuning name that is no note", withKey(planOf1(strum()), "tuning", Json::array({"E2", "A2", "D3", "G3", "B3", "H4"})),
         {"tuning: tuning [\"E2\",\"A2\",\"D3\",\"G3\",\"B3\",\"H4\"]"}},
        {"a plan meter without unit, then 4/4 for the sections", withKey(planOf1(strum()), "meter", Json{{"beats", 5}}),
         {"meter: meter 5/null"}},
        {"a feel out of range", withKey(planOf1(strum()), "feel", Json{{"timing", 41}}), {"feel: feel"}},
        {"a feel with a real seed", withKey(planOf1(strum()), "feel", Json{{"seed", 1.5}}), {"feel: feel"}},
        {"no section", songPlanOf(Json::array()), {"sections: sections 0"}},
        {"sections not a list", songPlanOf(Json{{"a", 1}}), {"sections: sections 0"}},
        {"33 sections", songPlanOf(Json(std::vector<Json>(33, strum()))), {"sections: sections 33"}},
        {"a section that is no object", songPlanOf(Json::array({strum(), 7})), {"section 2: section"}},
        {"a nameless section runs all its checks",
         planOf1(withKey(withKey(without(strum("Hm"), "name"), "repeats", 0), "mute", "yes")),
         {"section 1, name: sectionName", "section 1, repeats: repeats 0", "section 1, mute: section",
          "section 1, bar 1, beat 1: chordUnsupported Hm"}},
        {"a blank name keeps its text in the place", planOf1(withKey(strum(), "name", "  ")),
         {"section 1 (  ), name: sectionName"}},
        {"section tempo, meter, style and subdivision",
         planOf1(withKey(withKey(withKey(withKey(strum(), "tempo", 401), "meter", Json{{"beats", 17}, {"unit", 4}}), "style", "funk"),
                      "subdivision", 5)),
         {"section 1 (Verse), tempo: tempo 401", "section 1 (Verse), meter: meter 17/4",
          "section 1 (Verse), style: style funk", "section 1 (Verse), subdivision: subdivision 5"}},
        {"seven strokes", planOf1(withKey(strum(), "pattern", "D_DU_UD")),
         {"section 1 (Verse), pattern: patternLength 7 8 4/4 2"}},
        {"an X in fourth place", planOf1(withKey(strum(), "pattern", "D_DX _UDU")),
         {"section 1 (Verse), bar 1, beat 2.5, pattern: patternSymbol X"}},
        {"a pattern that is no text", planOf1(withKey(strum(), "pattern", 8)), {"section 1 (Verse), pattern: pattern 8"}},
        {"the section's own meter sizes the default pattern", planOf1(withKey(strum("C", 1), "meter", Json{{"beats", 3}, {"unit", 4}})), {}},
        {"accents of the wrong length", planOf1(withKey(strum(), "accents", ">...")), {"section 1 (Verse), accents: accents 8"}},
        {"accents of another sign", planOf1(withKey(strum(), "accents", ">... ...!")), {"section 1 (Verse), accents: accents 8"}},
        {"a chord after the last bar", planOf1(strum("C | G", 1)),
         {"section 1 (Verse), bar 2, beat 1: chordOutside G 1 4"}},
        {"a chord between slots",
         planOf1(strum(Json::array({Json{{"bar", 1}, {"beat", 1.25}, {"chord", "C"}}}))),
         {"section 1 (Verse), bar 1, beat 1.25: chordOffGrid C 2", "section 1 (Verse), bar 1: noChordAtStart"}},
        {"chords out of order",
         planOf1(strum(Json::array({Json{{"bar", 1}, {"beat", 3}, {"chord", "C"}}, Json{{"bar", 1}, {"chord", "G"}}}))),
         {"section 1 (Verse), bar 1, beat 1: chordOrder G", "section 1 (Verse), bar 1: noChordAtStart"}},
        {"a chord change without a chord",
         planOf1(strum(Json::array({Json{{"bar", 1}, {"chord", "C"}}, Json{{"bar", 2}, {"beat", "3"}}}))),
         {"section 1 (Verse), chords: chordChange {\"bar\":2,\"beat\":\"3\"}"}},
        {"no chords", planOf1(without(strum(), "chords")), {"section 1 (Verse), bar 1: noChordAtStart"}},
        {"chords that are a number", planOf1(strum(5)),
         {"section 1 (Verse), bar 1: noChordAtStart", "section 1 (Verse), bar 1: noChordAtStart"}},
        {"three chords a bar at three slots a beat", planOf1(withKey(strum("C G Am", 1), "subdivision", 3)), {}},
        {"a riff with three lines for four bars", planOf1(songPlanRiff(4, Json::array({"6.0 6.2 6.3 6.5", "-*4", "-*4"}))),
         {"section 1 (Riff), tab: tabBars 3 4"}},
        {"a riff with chords and a pattern",
         planOf1(withKey(withKey(songPlanRiff(1, Json::array({"-*4"})), "chords", "C"), "pattern", "DDDD")),
         {"section 1 (Riff): riffChords"}},
        {"a riff whose tab holds a number", planOf1(songPlanRiff(2, Json::array({"-*4", 3}))),
         {"section 1 (Riff), tab: tabBars 2 2"}},
        {"a riff without tab and with bars a text", planOf1(withKey(without(songPlanRiff(2, {}), "tab"), "bars", "2")),
         {"section 1 (Riff), bars: bars 2", "section 1 (Riff), tab: tabBars 0 0"}},
        {"512 bars", songPlanOf(Json::array({sixty4, sixty4, sixty4, sixty4})), {}},
        {"513 bars", songPlanOf(Json::array({sixty4, sixty4, sixty4, sixty4, strum("C", 1)})), {": tooLong 513 512"}},
    };
    for (const Case& c : cases) {
        const Checked<Arrangement> checked = Arrangement::fromJson(c.plan);
        EXPECT_EQ(keysOf(checked), c.problems) << c.what;
        // A value beside problems, or neither of the two, is a failure too.
        EXPECT_EQ(checked.value.has_value(), c.problems.empty()) << c.what;
    }
}

TEST(SongPlanChecks, ProblemsCarryTypedArguments) {
    const Checked<Arrangement> outside = Arrangement::fromJson(planOf1(strum("C | G", 1)));
    ASSERT_EQ(outside.problems.size(), 1u);
    const PlanProblem& problem = outside.problems[0];
    EXPECT_EQ(problem.issue, Issue::chordOutside);
    // Place counts sections from 0 but bars and beats from 1, so the 0 here is printed as "section
    // 1" in the text form.
    EXPECT_EQ(problem.place, (Place{0, QStringLiteral("Verse"), 2, 1.0, std::nullopt}));
    // The chord, the section's bars and the beats of a bar, the last two as integers and not as
    // text.
    EXPECT_EQ(problem.arguments, (QVariantList{QStringLiteral("G"), qint64{1}, qint64{4}}));

    const Checked<Arrangement> symbol = Arrangement::fromJson(planOf1(withKey(strum(), "pattern", "D_DX_UDU")));
    ASSERT_EQ(symbol.problems.size(), 1u);
    // Slot 3, counted from 0, at two slots a beat: 3 / 2 + 1.
    EXPECT_EQ(symbol.problems[0].place.beat, 2.5);
    EXPECT_EQ(symbol.problems[0].place.key, QStringLiteral("pattern"));
}

TEST(SongPlan, ReadsDefaultsAndChordText) {
    Json section = strum("Am | F C | G . . D | C");
    section["pattern"] = "D_DU _UDU";
    const Checked<Arrangement> checked = Arrangement::fromJson(planOf1(section));
    ASSERT_TRUE(checked.value) << keysOf(checked).size();
    const Arrangement& plan = *checked.value;
    EXPECT_EQ(plan.tuning, standardTuning());
    EXPECT_EQ(plan.meter, (Meter{4, 4}));
    // Timing 0, velocity 0 and seed 1: no humanizing unless the plan asks for it.
    EXPECT_EQ(plan.feel, (Feel{0, 0, 1}));
    const Section& verse = plan.sections.at(0);
    EXPECT_EQ(verse.pattern, "D_DU _UDU");  // kept as given
    // playing() gives the strokes without the space, one for each slot of the four beats.
    EXPECT_EQ(verse.playing(4), "D_DU_UDU");
    // Chords share their bar evenly: F and C get two beats each, so C starts on 3, and the dots in
    // `G . . D` hold G until beat 4.
    const std::vector<ChordChange> expected{{1, 1, "Am"}, {2, 1, "F"}, {2, 3, "C"}, {3, 1, "G"}, {3, 4, "D"}, {4, 1, "C"}};
    EXPECT_EQ(verse.chords, expected);
}

TEST(SongPlan, ChordsPerBar) {
    // A chord's beat is 1 + index × beats / count; a dot takes a place but makes no change.
    EXPECT_EQ(ChordChange::parseBars("C G Am", 3), (std::vector<ChordChange>{{1, 1, "C"}, {1, 2, "G"}, {1, 3, "Am"}}));
    EXPECT_EQ(ChordChange::parseBars("C . . G", 4), (std::vector<ChordChange>{{1, 1, "C"}, {1, 4, "G"}}));
    // An empty bar between two bar lines adds no chord but still counts, so G falls in bar 3; runs
    // of spaces and tabs part chords.
    EXPECT_EQ(ChordChange::parseBars("C ||  G\tD ", 4), (std::vector<ChordChange>{{1, 1, "C"}, {3, 1, "G"}, {3, 3, "D"}}));
    // Doubles are compared exactly here, so a change to the order of operations in parseBars can
    // break this.
    EXPECT_EQ(ChordChange::parseBars("C G D", 4)[1].beat, 4.0 / 3 + 1);
    EXPECT_TRUE(ChordChange::parseBars("", 4).empty());
}

TEST(SongPlan, DefaultPatterns) {
    // Arguments are the style, the slots a beat and the beats a bar.
    EXPECT_EQ(Section::defaultPattern(Style::strum, 2, 4), "D_DU_UDU");
    EXPECT_EQ(Section::defaultPattern(Style::strum, 1, 3), "DDD");
    EXPECT_EQ(Section::defaultPattern(Style::strum, 3, 2), "D__D__");
    // `1324` runs on across the beats and is cut at the 6 slots of three beats.
    EXPECT_EQ(Section::defaultPattern(Style::arpeggio, 2, 3), "132413");
    EXPECT_EQ(Section::defaultPattern(Style::riff, 2, 4), "");
}

TEST(SongPlan, WritesItsJsonAndReadsItBackEqual) {
    // Eight signs over the four beats of the second bar put C at 1 + 3 × 4 / 8 = 2.5, which
    // subdivision 2 can hold.
    Json plan = songPlanOf(Json::array({
        withKey(withKey(strum("Am | F . . C . . . . | G . . D | C"), "mute", true), "meter", Json{{"beats", 4}, {"unit", 8}}),
        withKey(withKey(withKey(strum("C G"), "style", "arpeggio"), "accents", ">.>.>.>."), "tempo", 120),
        withKey(songPlanRiff(1, Json::array({"6.0 6.2h 6.3 -"})), "subdivision", 4),
    }));
    plan["feel"] = Json{{"timing", 8}, {"velocity", 6}, {"seed", -3}};
    plan["sections"][1]["bars"] = 1;
    plan["sections"][0]["bars"] = 4;
    const Checked<Arrangement> first = Arrangement::fromJson(plan);
    ASSERT_TRUE(first.value) << keysOf(first).front();
    const Json written = first.value->toJson();
    EXPECT_EQ(written["sections"][0]["chords"][2], (Json{{"bar", 2}, {"beat", 2.5}, {"chord", "C"}}));
    // A whole beat is written as 1, not 1.0; comparing dump() also fixes the order of the keys.
    EXPECT_EQ(written["sections"][0]["chords"][1].dump(), R"({"bar":2,"beat":1,"chord":"F"})");
    Json head = written;
    head.erase("sections");
    EXPECT_EQ(head.dump(),
              R"({"version":1,"instrument":"electric-guitar","tuning":["E2","A2","D3","G3","B3","E4"],"tempo":96,)"
              R"("meter":{"beats":4,"unit":4},"feel":{"timing":8,"velocity":6,"seed":-3}})");
    EXPECT_EQ(written.back().size(), 3u);  // "sections" comes last
    // Optional keys the section did not set (pattern, accents, tempo) are left out instead of
    // being written with their defaults, whereas repeats, style and subdivision are written
    // although they were not given.
    EXPECT_EQ(written["sections"][0].dump(),
              R"({"name":"Verse","repeats":1,"bars":4,"style":"strum","subdivision":2,"mute":true,"chords":[)"
              R"({"bar":1,"beat":1,"chord":"Am"},{"bar":2,"beat":1,"chord":"F"},{"bar":2,"beat":2.5,"chord":"C"},)"
              R"({"bar":3,"beat":1,"chord":"G"},{"bar":3,"beat":4,"chord":"D"},{"bar":4,"beat":1,"chord":"C"}],)"
              R"("meter":{"beats":4,"unit":8}})");
    EXPECT_EQ(written["sections"][2].dump(), R"({"name":"Riff","repeats":1,"bars":1,"style":"riff","tab":["6.0 6.2h 6.3 -"]})");

    const Checked<Arrangement> again = Arrangement::fromJson(written);
    ASSERT_TRUE(again.value);
    Arrangement expected = *first.value;
    // The riff was given 4, and reading back falls to the default 2, so the two plans may differ
    // in this field alone.
    expected.sections[2].subdivision = 2;  // not written for a riff
    EXPECT_EQ(*again.value, expected);
}

TEST(SongPlanTexts, ProblemWithItsPlaceInBothLanguages) {
    // The flag picks French.
    const S en(false), fr(true);
    Json chorus = strum("C | C | Hm | C");
    chorus["name"] = "Chorus";
    // The unaltered first section is valid, so the one problem is the Hm in bar 3 of the second.
    const Checked<Arrangement> checked = Arrangement::fromJson(songPlanOf(Json::array({strum(), chorus})));
    ASSERT_EQ(checked.problems.size(), 1u);
    EXPECT_EQ(en.planProblem(checked.problems[0]).toStdString(),
              "Section 2 (Chorus), bar 3, beat 1: Chord Hm is not supported. Qualities: major, m, 7, maj7, m7, sus2, "
              "sus4, 5, dim, aug.");
    EXPECT_EQ(fr.planProblem(checked.problems[0]).toStdString(),
              "Section 2 (Chorus), mesure 3, temps 1 : Accord Hm non pris en charge. Qualités : majeur, m, 7, maj7, m7, "
              "sus2, sus4, 5, dim, aug.");

    const Checked<Arrangement> version = Arrangement::fromJson(withKey(planOf1(strum()), "version", 2));
    EXPECT_EQ(en.planProblem(version.problems.at(0)).toStdString(), "“version”: Plan version 2 is not supported (version 1 is).");
    const Checked<Arrangement> missing = Arrangement::fromJson(planOf1(without(strum(), "bars")));
    // A missing key is read as null and gets the same message as a number out of range.
    EXPECT_EQ(en.planProblem(missing.problems.at(0)).toStdString(), "Section 1 (Verse), “bars”: Bars null: a section has 1 to 64 bars.");
    const Checked<Arrangement> list = Arrangement::fromJson(Json::array());
    EXPECT_EQ(en.planProblem(list.problems.at(0)).toStdString(), "This is not a song plan.");

    const Checked<Arrangement> symbol = Arrangement::fromJson(planOf1(withKey(strum(), "pattern", "D_DX_UDU")));
    EXPECT_EQ(en.planProblem(symbol.problems.at(0)).toStdString(),
              "Section 1 (Verse), bar 1, beat 2.5, “pattern”: “X” is not a stroke: D, U, 1 to 6, - (rest) or _ (hold).");
    // planPlace gives the place without the message; the French text keeps the decimal point of
    // 2.5.
    EXPECT_EQ(fr.planPlace(symbol.problems.at(0).place).toStdString(), "Section 1 (Verse), mesure 1, temps 2.5, « pattern »");
}

}  // namespace
}  // namespace ondrel::app::accompaniment
