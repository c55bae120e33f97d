/*
 * Compiles small song plans, written as JSON, and compares the resulting notes tick by tick, or
 * the reported problems as text. Plans are built from strummed or picked sections and tab riffs,
 * then as a rule go through one of two helpers around Arrangement::compile: one expects no
 * problems and hands back the performance, the other returns the problem texts. Expected ticks
 * rest on 480 a beat, so a 4/4 bar is 1920. Strings in the notes count from 0, the lowest, to 5,
 * while the tab text calls the lowest 6.
 */
#include "app/accompaniment/performer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app::accompaniment {
namespace {

// A null pattern leaves the key out, so that the section plays the default for its style and
// subdivision.
Json section(Json chords, Json pattern, int subdivision = 2, int bars = 1) {
    Json json{{"name", "A"}, {"bars", bars}, {"subdivision", subdivision}, {"chords", std::move(chords)}};
    if (!pattern.is_null()) json["pattern"] = std::move(pattern);
    return json;
}

Json performerPlanOf(std::vector<Json> sections, int tempo = 120) {
    return Json{{"version", 1}, {"tempo", tempo}, {"sections", Json(std::move(sections))}};
}

Json performerRiff(std::vector<std::string> lines, int repeats = 1) {
    return Json{{"name", "R"}, {"style", "riff"}, {"bars", lines.size()}, {"repeats", repeats}, {"tab", lines}};
}

// The message is evaluated only on failure, so front() is not reached with an empty list. A plan
// that fails to compile yields an empty performance, and the caller goes on without reading a
// missing value.
Performance performed(const Json& plan) {
    Checked<Performance> compiled = Arrangement::compile(plan);
    EXPECT_TRUE(compiled.problems.empty()) << compiled.problems.front().toString().toStdString();
    return compiled.value.value_or(Performance{});
}

// A performance and a list of problems exclude each other: a value is present exactly when there
// are no problems.
std::vector<std::string> problemsOf(const Json& plan) {
    const Checked<Performance> compiled = Arrangement::compile(plan);
    EXPECT_EQ(compiled.value.has_value(), compiled.problems.empty());
    std::vector<std::string> keys;
    for (const PlanProblem& problem : compiled.problems) keys.push_back(problem.toString().toStdString());
    return keys;
}

std::vector<std::int64_t> field(const Performance& p, std::int64_t GuitarNote::*member) {
    std::vector<std::int64_t> out;
    for (const ArrangedNote& note : p.notes) out.push_back(note.note.*member);
    return out;
}

using Ticks = std::vector<std::int64_t>;

TEST(PlanRandom, SeedsFromTheLow32Bits) {
    // A state of 0 would stay 0 for ever under shifts and xors, so it is replaced by a fixed
    // number; 2^32 has the same low 32 bits as 0 and gets it too.
    EXPECT_EQ(PlanRandom(0).state(), 2654435769u);
    EXPECT_EQ(PlanRandom(4294967296).state(), 2654435769u);
    EXPECT_EQ(PlanRandom(-1).state(), 4294967295u);
    EXPECT_EQ(PlanRandom(7).state(), 7u);
    PlanRandom random(1);
    EXPECT_DOUBLE_EQ(random.next(), 270369.0 / 4294967295.0 * 2 - 1);  // 1 → 8193 → 8193 → 270369
    EXPECT_EQ(random.state(), 270369u);
    for (int n = 0; n < 1000; ++n) {
        const double r = random.next();
        ASSERT_GE(r, -1.0);
        ASSERT_LE(r, 1.0);
    }
}

TEST(Performer, ZeroFeelGivesExactTimesAndTheFourVelocities) {
    Json strum = section("E", "D_DU_UDU");
    strum["accents"] = ">..> ....";
    const Performance p = performed(performerPlanOf({strum}));
    // E sounds on six strings: six notes a down stroke, the highest four on an up stroke.
    Ticks starts, velocities;
    for (const ArrangedNote& note : p.notes)
        if (note.note.string == 5) {
            starts.push_back(note.note.start);
            velocities.push_back(note.note.velocity);
        }
    // String 5 is the last of six on a down stroke, 5 × 8 = 40 ticks after the slot (0, 480,
    // 1440), and the first on an up stroke, right on the slot (720, 1200, 1680).
    EXPECT_EQ(starts, (Ticks{40, 520, 720, 1200, 1480, 1680}));
    // A down stroke has 82 and an up stroke 72; an accent adds 18, here on the first and fourth
    // slots.
    EXPECT_EQ(velocities, (Ticks{100, 82, 90, 72, 82, 72}));

    Json picked = section("E", Json(), 2);
    picked["style"] = "arpeggio";
    picked["accents"] = ">>......";
    const Performance arpeggio = performed(performerPlanOf({picked}));
    EXPECT_EQ(field(arpeggio, &GuitarNote::velocity), (Ticks{100, 94, 82, 76, 82, 76, 82, 76}));
    EXPECT_EQ(field(arpeggio, &GuitarNote::start), (Ticks{0, 240, 480, 720, 960, 1200, 1440, 1680}));
    // "1324" over E's six strings: the 1st, 3rd, 2nd and 4th from the lowest.
    EXPECT_EQ(field(arpeggio, &GuitarNote::string), (Ticks{0, 2, 1, 3, 0, 2, 1, 3}));
}

TEST(Performer, StringsOfAStrokeFollowEachOtherByTempo) {
    const Performance eighths = performed(performerPlanOf({section("E", "D_DU_UDU")}));
    Ticks down, up;
    for (const ArrangedNote& note : eighths.notes) {
        if (note.note.start < 240) down.push_back(note.note.start);
        if (note.note.start >= 720 && note.note.start < 960) up.push_back(note.note.start);
    }
    EXPECT_EQ(down, (Ticks{0, 8, 16, 24, 32, 40}));  // round(8 ms × 0.96 ticks/ms)
    EXPECT_EQ(up, (Ticks{720, 726, 732, 738}));       // round(6 ms × 0.96)
    Ticks upStrings;
    for (const ArrangedNote& note : eighths.notes)
        if (note.note.start >= 720 && note.note.start < 960) upStrings.push_back(note.note.string);
    EXPECT_EQ(upStrings, (Ticks{5, 4, 3, 2}));  // the highest four, highest first

    // A slot here is 1920 / 32 = 60 ticks. Eight ticks a string would take 40 of them, so the gaps
    // shrink to 4.
    const Performance thirtySeconds = performed(performerPlanOf({section("E", Json(), 8)}));
    Ticks fast;
    for (const ArrangedNote& note : thirtySeconds.notes)
        if (note.note.start < 60) fast.push_back(note.note.start);
    EXPECT_EQ(fast, (Ticks{0, 4, 8, 12, 16, 20}));  // a third of a 60-tick slot over five gaps
}

TEST(Performer, RestsStopOnTheBeatAndHoldsRingThroughChanges) {
    Json plan = performerPlanOf({section("E | A", "D---", 1, 2)});
    plan["feel"] = Json{{"timing", 20}, {"velocity", 10}, {"seed", 5}};
    const Performance rests = performed(plan);
    ASSERT_EQ(rests.notes.size(), 11u);  // E on six strings, A on five
    for (const ArrangedNote& note : rests.notes) {
        const std::int64_t end = note.note.start + note.note.duration;
        // The rest on the second beat ends both chords exactly on the grid, at 480 and 1920 + 480,
        // however far the feel moves their starts. 1700 parts the bars, since a start in bar 2 is
        // 1800 or later.
        EXPECT_EQ(end, note.note.start < 1700 ? 480 : 2400);  // bar 2 starts humanized, by 120 ticks at most
    }

    const Performance held = performed(performerPlanOf({section("E . A .", "D___", 1)}));
    ASSERT_EQ(held.notes.size(), 6u);  // nothing new on beat 3
    for (const ArrangedNote& note : held.notes) EXPECT_EQ(note.note.start + note.note.duration, 1920);
    EXPECT_EQ(field(held, &GuitarNote::pitch), (Ticks{40, 47, 52, 56, 59, 64}));
}

TEST(Performer, AStringKeepingItsFretRingsThroughAChange) {
    // C x32010 then Am x02210 on beat 3, where only the A string is struck again.
    const Performance p = performed(performerPlanOf({section("C . Am .", "D_1_", 1)}));
    std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t>> notes;
    for (const ArrangedNote& n : p.notes) notes.emplace_back(n.note.string, n.note.start, n.note.start + n.note.duration, n.note.pitch);
    // Rows are string, start, end, pitch. The D, B and high E strings keep their frets and ring to
    // 1920. The G string goes from fret 0 to 2, so its note stops at 960, yet no new one starts
    // there because pick 1 strikes just the lowest string of the shape.
    const decltype(notes) expected{
        {1, 0, 960, 48}, {2, 8, 1920, 52}, {3, 16, 960, 55}, {4, 24, 1920, 60}, {5, 32, 1920, 64}, {1, 960, 1920, 45}};
    EXPECT_EQ(notes, expected);
}

// The E5 shape has three strings, so pick 4 finds none. Two bars played twice meet this four
// times, yet it is reported once for each written bar.
TEST(Performer, PickedStringsBeyondTheShapeAreReportedOncePerPlace) {
    Json power = section("E5 | E5", "1324", 1, 2);
    power["style"] = "arpeggio";
    power["repeats"] = 2;
    EXPECT_EQ(problemsOf(performerPlanOf({power})),
              (std::vector<std::string>{"section 1 (A), bar 1, beat 4: voiceMissing 4 E5 3",
                                        "section 1 (A), bar 2, beat 4: voiceMissing 4 E5 3"}));
}

TEST(Performer, NoVoicingAndRangeInOtherTunings) {
    Json allE = performerPlanOf({section("C5", "D_DU_UDU")});
    // With six E strings no shape for C5 is found; this is reported once, at the chord, though the
    // pattern strikes it six times.
    allE["tuning"] = Json::array({"E2", "E2", "E2", "E2", "E2", "E2"});
    EXPECT_EQ(problemsOf(allE), (std::vector<std::string>{"section 1 (A), bar 1, beat 1: noVoicing C5 E2 E2 E2 E2 E2 E2"}));

    // The lowest string at E1 gives pitch 28, and the highest at E5 with fret 20 gives 76 + 20 =
    // 96, both outside the range; fret 12 on the lowest gives 40 and passes.
    Json low = performerPlanOf({performerRiff({"6.0 6.12 1.20 -"})});
    low["tuning"] = Json::array({"E1", "A2", "D3", "G3", "B3", "E5"});
    EXPECT_EQ(problemsOf(low), (std::vector<std::string>{"section 1 (R), bar 1, beat 1: range 28",
                                                         "section 1 (R), bar 1, beat 3: range 96"}));
}

TEST(Performer, RiffLegatoAndBends) {
    const Performance p = performed(performerPlanOf({performerRiff({"6.2 6.0s - 6.0s", "5.5b 5.7h 4.5v 4.0m"})}));
    ASSERT_EQ(p.notes.size(), 7u);
    const GuitarNote& slideIn = p.notes[1].note;
    EXPECT_EQ(slideIn.pitch, 40);
    EXPECT_TRUE(slideIn.legato);
    EXPECT_EQ(slideIn.bendFrom, 200);  // from the F# two semitones above
    EXPECT_EQ(slideIn.bendTicks, 120);
    const GuitarNote& afterRest = p.notes[2].note;
    EXPECT_EQ(afterRest.start, 1440);
    EXPECT_FALSE(afterRest.legato);
    // With a rest in between there is no note to slide from, so the slide starts 200 cents below
    // its own pitch.
    EXPECT_EQ(afterRest.bendFrom, -200);
    EXPECT_EQ(field(p, &GuitarNote::start), (Ticks{0, 480, 1440, 1920, 2400, 2880, 3360}));
    EXPECT_EQ(field(p, &GuitarNote::duration), (Ticks{480, 480, 480, 480, 480, 480, 480}));
    EXPECT_EQ(field(p, &GuitarNote::velocity), (Ticks{96, 96, 96, 96, 96, 96, 96}));
    const GuitarNote& bent = p.notes[3].note;
    EXPECT_EQ(bent.pitch, 50);
    EXPECT_EQ(bent.bendTo, 200);
    EXPECT_EQ(bent.bendTicks, 180);
    EXPECT_FALSE(bent.legato);  // nothing before it on its string
    EXPECT_TRUE(p.notes[4].note.legato);  // the hammer-on on the same string right after
    EXPECT_EQ(p.notes[5].note.vibrato, 30);
    EXPECT_TRUE(p.notes[6].note.mute);
}

TEST(Performer, RiffProblems) {
    // With three repeats a problem is still listed once. A bar whose lengths do not add up, or
    // that holds unreadable text, is reported without a beat.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"6.25 3.2+3.4 - -", {"section 1 (R), bar 1, beat 1: fret 25 6", "section 1 (R), bar 1, beat 2: stringTwice 3"}},
        {"6.0x 6.12n 6.0t -", {"section 1 (R), bar 1, beat 1: articulationUnplayable x",
                               "section 1 (R), bar 1, beat 2: techniqueUnsupported n",
                               "section 1 (R), bar 1, beat 3: techniqueUnsupported t"}},
        {"6.0 zz - -", {"section 1 (R), bar 1: tabSyntax `zz` is not a note like `6.5` or `3.7h`"}},
        {"6.0 6.1", {"section 1 (R), bar 1: tabSyntax a bar of 4 clicks holds 2.00: `6.0 6.1`"}},
    };
    for (const auto& [line, expected] : cases) {
        Json plan = performerPlanOf({performerRiff({line}, 3)});
        EXPECT_EQ(problemsOf(plan), expected) << line;
    }
}

TEST(Performer, AtMost4096Notes) {
    const std::string sixteenths = "6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4 6.0/4";
    // 16 notes × 64 bars × 4 repeats = 4096, exactly the limit, which still compiles; one more
    // whole-bar note makes 4097.
    Json full = performerRiff(std::vector<std::string>(64, sixteenths), 4);
    EXPECT_EQ(performed(performerPlanOf({full})).notes.size(), 4096u);
    const Checked<Performance> over = Arrangement::compile(performerPlanOf({full, performerRiff({"6.0*4"})}));
    EXPECT_FALSE(over.value);
    ASSERT_EQ(over.problems.size(), 1u);
    EXPECT_EQ(over.problems[0].issue, Issue::tooManyNotes);
    EXPECT_EQ(over.problems[0].place, Place{});
    EXPECT_EQ(over.problems[0].arguments, (QVariantList{qint64{4097}, qint64{4096}}));
}

TEST(Performer, PlacesMetersAndTheGuitarPlan) {
    const Performance plain = performed(performerPlanOf({section("C", Json(), 2, 4)}));
    EXPECT_EQ(plain.placeOf(1920 * 2), (BarBeat{2, 0}));
    EXPECT_EQ(plain.placeOf(-100), (BarBeat{0, 0}));

    Json waltz = section("C | G", Json(), 2, 2);
    waltz["meter"] = Json{{"beats", 3}, {"unit", 4}};
    waltz["tempo"] = 90;
    Json four = section("C", Json(), 2, 1);
    four["name"] = "B";
    four["repeats"] = 2;
    const Performance p = performed(performerPlanOf({waltz, four}));
    // Bars and beats count from 0 and run on through sections and repeats. The waltz takes 2 ×
    // 1440 = 2880 ticks, so 480 later is the second beat of the third bar.
    EXPECT_EQ(p.placeOf(1440 * 2 + 480), (BarBeat{2, 1}));
    EXPECT_EQ(p.placeOf(1440 * 2 + 1920 + 960), (BarBeat{3, 2}));
    EXPECT_EQ(p.meterAt(2879).meter, (Meter{3, 4}));
    EXPECT_EQ(p.meterAt(2880).meter, (Meter{4, 4}));
    EXPECT_EQ(p.meterAt(-1).meter, (Meter{3, 4}));
    // The second section has no tempo of its own and returns to the plan's 120; its repeat adds no
    // entry.
    EXPECT_EQ(p.tempos, (std::vector<TempoEntry>{{90, 0}, {120, 2880}}));
    EXPECT_EQ(p.sections, (std::vector<PlayedSection>{{0, 0, 0, 2880, "A"}, {1, 0, 2880, 4800, "B"}, {1, 1, 4800, 6720, "B"}}));

    const GuitarPlan guitar = p.plan();
    // The first tempo and meter become the guitar plan's own, and the lists hold the later changes
    // alone.
    EXPECT_EQ(guitar.bpm(), 90);
    EXPECT_EQ(guitar.beats(), 3);
    EXPECT_EQ(guitar.unit(), 4);
    EXPECT_EQ(guitar.tempos(), (std::vector<GuitarPlan::Tempo>{{120, 2880}}));
    EXPECT_EQ(guitar.meters(), (std::vector<GuitarPlan::Meter>{{4, 2880, 4}}));
    ASSERT_EQ(guitar.notes().size(), p.notes.size());
    for (std::size_t n = 0; n < p.notes.size(); ++n) EXPECT_EQ(guitar.notes()[n], p.notes[n].note);
    for (std::size_t n = 1; n < p.notes.size(); ++n) {
        const GuitarNote& a = p.notes[n - 1].note;
        const GuitarNote& b = p.notes[n].note;
        // Strictly rising by start, then string: no two notes share both.
        EXPECT_TRUE(a.start < b.start || (a.start == b.start && a.string < b.string));
    }
}

TEST(Performer, OnePlanAndSeedGiveTheSameNotes) {
    Json plan = performerPlanOf({section("Am | F | C | G", "D_DU_UDU", 2, 4), performerRiff({"6.0 6.2h 6.3 6.5s", "5.2b 5.0 6.3 6.0"}, 2)}, 96);
    plan["feel"] = Json{{"timing", 40}, {"velocity", 30}, {"seed", 12345}};
    plan["sections"][0]["repeats"] = 2;
    const Performance first = performed(plan);
    EXPECT_EQ(performed(plan), first);
    plan["feel"]["seed"] = 12346;
    EXPECT_NE(performed(plan).notes, first.notes);
    // Humanized strokes stay within a quarter slot of the grid, velocities within the feel.
    for (const ArrangedNote& note : first.notes) {
        EXPECT_GE(note.note.duration, 1);
        // A MIDI note-on with velocity 0 means note-off, so humanizing must not go below 1.
        EXPECT_GE(note.note.velocity, 1);
        EXPECT_LE(note.note.velocity, 127);
    }
}

}  // namespace
}  // namespace ondrel::app::accompaniment
