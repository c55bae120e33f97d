/*
 * Checks the tablature reader from a single note token up to a whole tab, then the questions asked
 * of a tab: where bars start, how long notes ring, which notes are beamed, and how they sound and
 * are written. Bars are parsed alone where the token matters, and through a full JSON tab where
 * meter, ties or bar numbers matter. Positions and lengths are in clicks, the unit of the
 * signature in force. JSON counts bars from 1, while the queries count from 0 and treat the tab as
 * repeating in both directions.
 */
#include "app/lessons/tab.hpp"
#include "app/lessons/tab_pitch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace ondrel::app {
namespace {

// Gives the message of the expected exceptions as text, with type errors marked, so tables of
// cases can compare plain strings.
std::string readingError(auto read) {
    try {
        read();
    } catch (const FormatError& e) {
        return e.what();
    } catch (const TypeError& e) {
        return std::string("type error: ") + e.what();
    }
    return "no error";
}

Tab lessonTabOf(const char* json) { return Tab::fromJson(Json::parse(json)); }

std::string tabError(const char* json) {
    return readingError([&] { lessonTabOf(json); });
}

// Parses one bar outside a tab, so its messages carry no `bar N:` prefix.
std::string barError(const char* line, int clicks = 4, int strings = 6) {
    return readingError([&] { TabBar::parse(line, clicks, strings); });
}

TEST(Tab, oneBarTakesTheDefaults) {
    EXPECT_EQ(tabError("{}"), "a tablature with no bar");
    Tab tab = lessonTabOf(R"({"bars":["6.0 6.0 6.0 6.0"]})");
    // The tuning runs from the lowest string to the highest, while notes number strings from the
    // highest: string 6 is the first entry, E2.
    EXPECT_EQ(tab.tuning(), (std::vector<std::string>{"E2", "A2", "D3", "G3", "B3", "E4"}));
    EXPECT_EQ(tab.strings(), 6);
    EXPECT_EQ(tab.beats(), 4);
    EXPECT_EQ(tab.unit(), 4);
    EXPECT_EQ(tab.tempo(), 80.0);
    EXPECT_EQ(tab.fifths(), 0);
    EXPECT_EQ(tab.capo(), 0);
    ASSERT_EQ(tab.bars().size(), 1u);
    const TabBar& bar = tab.bars()[0];
    EXPECT_EQ(bar.unit, 4);
    ASSERT_EQ(bar.steps.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(bar.steps[i].at, static_cast<double>(i));
        EXPECT_EQ(bar.steps[i].length, 1.0);
        ASSERT_EQ(bar.steps[i].notes.size(), 1u);
        EXPECT_EQ(bar.steps[i].notes[0], (TabNote{6, 0, "", std::nullopt}));
    }
    EXPECT_EQ(tab.length(), 4.0);
    EXPECT_FALSE(tab.hasHarmonics());
}

TEST(TabBar, lengthsFillTheBar) {
    struct Case {
        const char* line;
        std::vector<double> lengths;
    };
    const Case cases[] = {
        {"6.0 - 6.0/2 6.0/2 6.0", {1, 1, 0.5, 0.5, 1}},
        {"6.0*2. 6.0", {3, 1}},
        {"6.0/3 6.0/3 6.0/3 6.0*3", {1.0 / 3, 1.0 / 3, 1.0 / 3, 3}},
        {"  6.5/2. 6.12/4 -*3 ", {0.75, 0.25, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TabBar bar = TabBar::parse(c.line, 4, 6);
        ASSERT_EQ(bar.steps.size(), c.lengths.size());
        double at = 0;
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            EXPECT_NEAR(bar.steps[i].length, c.lengths[i], 1e-12);
            // Exact equality holds because the start is the running sum of the same lengths; only
            // the lengths themselves are compared with a tolerance.
            EXPECT_EQ(bar.steps[i].at, at);
            at += bar.steps[i].length;
        }
    }
    TabBar parts = TabBar::parse("6.5/2. 1.12n/4 -", 2, 6);
    EXPECT_EQ(parts.steps[0].notes[0].fret, 5);
    EXPECT_EQ(parts.steps[1].notes[0].fret, 12);
    EXPECT_TRUE(parts.steps[1].notes[0].harmonic());
    EXPECT_TRUE(parts.steps[2].rest());
    // A bar parsed alone does not know its signature, so the unit stays empty; reading it as part
    // of a tab sets it, as the defaults test shows.
    EXPECT_FALSE(parts.unit.has_value());
    TabBar chord = TabBar::parse("1.0+2.1+3.0+3.0 - - -", 4, 6);
    EXPECT_EQ(chord.steps[0].notes.size(), 4u);  // the same string twice is not refused
}

TEST(TabBar, errorsNameTheToken) {
    struct Case {
        const char* line;
        const char* message;
    };
    // The token is checked before the bar is added up, so `6.0*2*2` alone reports its length and
    // not a short bar. The sum in the second case is 0.75 + 0.5 + 3 = 4.25, and its line is quoted
    // with the leading space. A trailing `+` leaves an empty note, quoted as such, and a length
    // too large for an int gets the ordinary length message.
    const Case cases[] = {
        {"6.0 6.0 6.0", "a bar of 4 clicks holds 3.00: `6.0 6.0 6.0`"},
        {" 6.0/2. 6.12/2 -*3", "a bar of 4 clicks holds 4.25: ` 6.0/2. 6.12/2 -*3`"},
        {"", "a bar of 4 clicks holds 0.00: ``"},
        {"7.0 6.0 6.0 6.0", "`7.0` is on string 7 of 6"},
        {"0.3 6.0 6.0 6.0", "`0.3` is on string 0 of 6"},
        {"3.7b5 6.0 6.0 6.0", "`3.7b5`: a number goes right after `b`, the semitones of the bend, 1 to 4"},
        {"3.7h1 6.0 6.0 6.0", "`3.7h1`: a number goes right after `b`, the semitones of the bend, 1 to 4"},
        {"3.7b12 6.0 6.0 6.0", "`3.7b12`: a number goes right after `b`, the semitones of the bend, 1 to 4"},
        {"3.6n 6.0 6.0 6.0", "`3.6n`: fret 6 has no natural harmonic (3, 4, 5, 7, 9, 12, 16, 19, 24)"},
        {"3.5tb 6.0 6.0 6.0", "`3.5tb`: a tied note is held as it was played, with nothing else"},
        {"6.0/17 6.0 6.0 6.0", "`6.0/17` has a length that is not `/n` or `*n`, 1 to 16"},
        {"6.0/0 6.0 6.0 6.0", "`6.0/0` has a length that is not `/n` or `*n`, 1 to 16"},
        {"6.0/99999999999", "`6.0/99999999999` has a length that is not `/n` or `*n`, 1 to 16"},
        {"6.0/2/2 6.0 6.0 6.0", "`6.0/2/2` has a length that is not `/n` or `*n`, 1 to 16"},
        {"6.0*2*2", "`6.0*2*2` has a length that is not `/n` or `*n`, 1 to 16"},
        {"6.123 6.0 6.0 6.0", "`6.123` is not a note like `6.5` or `3.7h`"},
        {"6.0H 6.0 6.0 6.0", "`6.0H` is not a note like `6.5` or `3.7h`"},
        {"6.0+ 6.0 6.0 6.0", "`` is not a note like `6.5` or `3.7h`"},
        {"x 6.0 6.0 6.0", "`x` is not a note like `6.5` or `3.7h`"},
    };
    for (const Case& c : cases) EXPECT_EQ(barError(c.line), c.message) << c.line;
}

TEST(TabNote, lettersBendsAndText) {
    TabBar bar = TabBar::parse("3.7b2 3.7b 2.5b1 3.7hb3v", 4, 6);
    const TabNote& b2 = bar.steps[0].notes[0];
    const TabNote& b = bar.steps[1].notes[0];
    // `b` alone means a bend of 2, so both spellings must give one value, with the same hash for
    // unordered containers and the same shortest text.
    EXPECT_EQ(b2, b);
    EXPECT_EQ(TabNoteHash{}(b2), TabNoteHash{}(b));
    EXPECT_EQ(b.bend(), 2);
    EXPECT_EQ(b.text(), "3.7b");
    EXPECT_EQ(bar.steps[2].notes[0].text(), "2.5b1");
    // The letters are stored without the bend's number; `text` puts the 3 back right after the
    // `b`.
    EXPECT_EQ(bar.steps[3].notes[0].letters, "hbv");
    EXPECT_EQ(bar.steps[3].notes[0].bend(), 3);
    EXPECT_EQ(bar.steps[3].notes[0].text(), "3.7hb3v");
    EXPECT_NE(bar.steps[2].notes[0], b);
    EXPECT_EQ((TabNote{3, 7, "h", std::nullopt}).bend(), 0);
}

TEST(Tab, readingErrorsInOrder) {
    struct Case {
        const char* json;
        const char* message;
    };
    // Some inputs hold two faults and fix which is reported: with 17 beats the single note is also
    // too short, yet the signature is named. A meter that gives only `unit` takes its beats from
    // the tab, hence 4/5. A tie needs the same string and fret in the step just before, even
    // across a barline, so a rest or another fret breaks it.
    const Case cases[] = {
        {R"({"beats":17,"bars":["6.0"]})", "a signature of 17/4"},
        {R"({"unit":3,"bars":["6.0"]})", "a signature of 4/3"},
        {R"({"tempo":10,"bars":["6.0 6.0 6.0 6.0"]})", "a tempo of 10.0"},
        {R"({"tempo":400.5,"bars":["6.0 6.0 6.0 6.0"]})", "a tempo of 400.5"},
        {R"({"bars":["6.0 6.0 6.0 6.0"],"meters":[{"bar":2}]})", "a meter at bar 2 of 1"},
        {R"({"bars":["6.0 6.0 6.0 6.0"],"meters":[{"bar":1,"unit":5}]})", "bar 1: a signature of 4/5"},
        {R"({"bars":["6.0 6.0 6.0 6.0","6.0 6.0 6.0 6.0"],"meters":[{"bar":2},{"bar":2}]})",
         "bar 2: a meter not after the one before"},
        {R"({"bars":["6.0 6.0 6.0 6.0"],"tempos":[{"bar":0,"tempo":90}]})", "a tempo at bar 0 of 1"},
        {R"({"bars":["6.0 6.0 6.0 6.0"],"tempos":[{"bar":1,"tempo":19.5}]})", "bar 1: a tempo of 19.5"},
        {R"({"bars":["6.0 6.0 6.0 6.0","6.0 6.0 6.0 6.0"],"tempos":[{"bar":2,"tempo":90},{"bar":1,"tempo":90}]})",
         "bar 1: a tempo not after the one before"},
        {R"({"bars":["6.0 6.0 6.0 6.0","6.0 6.0"]})", "bar 2: a bar of 4 clicks holds 2.00: `6.0 6.0`"},
        {R"({"bars":["6.0t 6.0 6.0 6.0"]})", "bar 1: `6.0t` holds no 0 on string 6 just before it"},
        {R"({"bars":["6.0 6.0 - 6.0t"]})", "bar 1: `6.0t` holds no 0 on string 6 just before it"},
        {R"({"bars":["6.0 6.0 6.0 6.2","6.0t 6.0 6.0 6.0"]})", "bar 2: `6.0t` holds no 0 on string 6 just before it"},
        {R"({"bars":["6.0 6.0 6.0 5.0+6.0"],"sections":[{"name":"A","bar":2}]})", "section `A` at bar 2 of 1"},
        {R"({"bars":["6.0 6.0 6.0 6.0","6.0 6.0 6.0 6.0"],"sections":[{"name":"A","bar":2},{"name":"B","bar":2}]})",
         "section `B` is not after `A`"},
        {R"({"bars":["6.0 6.0 6.0 6.0"],"key":"H"})",
         "a key of `H`: one of Cb, Gb, Db, Ab, Eb, Bb, F, C, G, D, A, E, B, F#, C#, Abm, Ebm, Bbm, Fm, Cm, Gm, Dm, Am, "
         "Em, Bm, F#m, C#m, G#m, D#m, A#m"},
    };
    // The whole input is printed on failure, since the table has no names for its cases.
    for (const Case& c : cases) EXPECT_EQ(tabError(c.json), c.message) << c.json;
    // Wrong JSON kinds are type errors with no bar prefix.
    for (const char* json : {R"({"bars":[4]})", R"({"bars":"6.0"})", R"({"bars":["6.0 6.0 6.0 6.0"],"sections":[{"bar":1}]})",
                             R"({"bars":["6.0 6.0 6.0 6.0"],"tempos":[{"bar":1}]})", R"({"tuning":[1,2,3,4],"bars":[]})",
                             R"({"beats":4.0,"bars":["6.0 6.0 6.0 6.0"]})", "[]"})
        EXPECT_EQ(tabError(json).rfind("type error: ", 0), 0u) << json;
}

TEST(Tab, tiesHoldTheStepBefore) {
    Tab tab = lessonTabOf(R"({"bars":["6.0 5.2+6.0t 6.0t 6.3","6.3t 6.0 6.0 6.0"]})");
    EXPECT_TRUE(tab.bars()[1].steps[0].notes[0].tie());
    // ringEnd skips tied notes and does not wrap.
    RingEnd end = tab.ringEnd(0, 0, 6);
    EXPECT_EQ(end.at, 3.0);
    EXPECT_EQ(end.bar, 0);
    // The 6.3 is tied over the barline, so it ends at the next struck note, click 1 of the second
    // bar.
    end = tab.ringEnd(0, 3, 6);
    EXPECT_EQ(end.at, 1.0);
    EXPECT_EQ(end.bar, 1);
    // With nothing struck afterwards the end is the start of bar index 2, one past the last bar.
    end = tab.ringEnd(1, 3, 6);
    EXPECT_EQ(end.at, 0.0);
    EXPECT_EQ(end.bar, 2);
    EXPECT_EQ(tab.ringEnd(0, 1, 5).bar, 2);
}

TEST(Tab, metersTemposSectionsAndKey) {
    Tab tab = lessonTabOf(R"({"beats":3,"unit":8,"tempo":100,"capo":1,"key":"Bbm",
        "bars":["6.0 6.0 6.0","6.0 6.0 6.0 6.0 6.0 6.0","6.0 6.0 6.0 6.0 6.0 6.0","6.0 6.0"],
        "meters":[{"bar":2,"beats":6},{"bar":4,"beats":2,"unit":4}],
        "tempos":[{"bar":1,"tempo":90},{"bar":3,"tempo":120.5}],
        "sections":[{"name":"Intro","bar":1},{"name":"Verse","bar":3}]})");
    EXPECT_EQ(tab.beats(), 3);
    EXPECT_EQ(tab.unit(), 8);
    // A tempo change on the first bar replaces the tab's own 100 and is then dropped from the
    // list, which leaves the one at index 2.
    EXPECT_EQ(tab.tempo(), 90.0);
    ASSERT_EQ(tab.tempos().size(), 1u);
    EXPECT_EQ(tab.tempos()[0].bar, 2);
    EXPECT_EQ(tab.fifths(), -5);
    EXPECT_EQ(tab.capo(), 1);
    // A meter lasts until the next one, and a field it leaves out is filled in: the second bar
    // gets 6 beats and keeps the unit 8.
    EXPECT_EQ(tab.beatsOf(2), 6);
    EXPECT_EQ(tab.unitOf(2), 8);
    EXPECT_EQ(tab.beatsOf(3), 2);
    EXPECT_EQ(tab.unitOf(3), 4);
    // Index -1 is the last bar of the pass before, which is in 2/4.
    EXPECT_EQ(tab.beatsOf(-1), 2);
    EXPECT_EQ(tab.tempoAt(1), 90.0);
    EXPECT_EQ(tab.tempoAt(2), 120.5);
    EXPECT_EQ(tab.tempoAt(4), 90.0);  // the next pass starts at bar index 0
    // 3 + 6 + 6 + 2 clicks, each counted in its own bar's unit.
    EXPECT_EQ(tab.length(), 17.0);
    // Sections do not wrap the way meters do: nothing comes before the first pass.
    EXPECT_FALSE(tab.sectionOf(-1).has_value());
    EXPECT_EQ(tab.sectionOf(1)->name, "Intro");
    EXPECT_EQ(tab.sectionOf(3)->name, "Verse");

    // Names are matched by position. The 3 is not a string, so `Verse` stays, and the surplus name
    // is ignored. The result is a copy, as the check on `tab` shows.
    Tab named = tab.withSectionNames(Json::parse(R"(["Intro FR", 3, "Extra"])"));
    EXPECT_EQ(named.sections()[0].name, "Intro FR");
    EXPECT_EQ(named.sections()[1].name, "Verse");
    EXPECT_EQ(tab.sections()[0].name, "Intro");
    EXPECT_EQ(named.barStart(3), tab.barStart(3));
}

TEST(Tab, barNumbersRepeatTheTab) {
    Tab tab = lessonTabOf(R"({"bars":["6.0 6.0 6.0 6.0","6.0 6.0","6.0 6.0 6.0","6.0","6.0 6.0 6.0 6.0"],
        "meters":[{"bar":2,"beats":2},{"bar":3,"beats":3},{"bar":4,"beats":1},{"bar":5,"beats":4}]})");
    // The bars last 4, 2, 3, 1 and 4 clicks, so they start at 0, 4, 6, 9 and 10. Unequal lengths
    // make a wrong bar lookup visible.
    ASSERT_EQ(tab.length(), 14.0);
    EXPECT_EQ(tab.barStart(2), 6.0);
    // Bar 7 is index 2 of the second pass: 14 + 6 = 20.
    EXPECT_EQ(tab.barStart(7), tab.length() + tab.barStart(2));
    EXPECT_EQ(tab.barNumberAt(tab.barStart(7)), 7);
    EXPECT_EQ(tab.barAt(tab.barStart(7)), 2);
    // Negative positions round down to the bar before: -0.5 is in bar -1, the last bar, which
    // starts at 10 - 14 = -4.
    EXPECT_EQ(tab.barNumberAt(-0.5), -1);
    EXPECT_EQ(tab.barAt(-0.5), 4);
    EXPECT_EQ(tab.barStart(-1), -4.0);
    EXPECT_EQ(tab.barNumberAt(0), 0);
    EXPECT_EQ(tab.barNumberAt(5.999), 1);
    EXPECT_EQ(tab.barNumberAt(13.999), 4);
    EXPECT_EQ(tab.barNumberAt(14), 5);
    // The shortest bar lasts one click, so a quarter click past the start is inside every bar. The
    // range covers more than two passes on each side.
    for (std::int64_t bar = -12; bar <= 12; ++bar) EXPECT_EQ(tab.barNumberAt(tab.barStart(bar) + 0.25), bar) << bar;
    // Positions beyond any run neither convert out of range nor land anywhere but the ends.
    const double inf = std::numeric_limits<double>::infinity();
    // NaN and the infinities have no bar and give 0, while finite positions too large for the
    // integer type stop at its ends.
    EXPECT_EQ(tab.barNumberAt(std::nan("")), 0);
    EXPECT_EQ(tab.barNumberAt(inf), 0);
    EXPECT_EQ(tab.barNumberAt(-inf), 0);
    EXPECT_EQ(tab.barAt(std::nan("")), 0);
    EXPECT_EQ(tab.barNumberAt(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(tab.barNumberAt(-1e300), std::numeric_limits<std::int64_t>::min());
    EXPECT_GE(tab.barAt(1e300), 0);
    EXPECT_LT(tab.barAt(-1e300), 5);
    const std::int64_t far = tab.barNumberAt(1e17);
    // Neighbouring doubles near 1e17 are 16 apart, more than a whole pass, so only an approximate
    // bar number can be asked for.
    EXPECT_NEAR(static_cast<double>(far), 1e17 / 14 * 5, 10.0);
    EXPECT_GE(tab.barAt(1e17), 0);
    EXPECT_LT(tab.barAt(1e17), 5);
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t highest = std::numeric_limits<std::int64_t>::max();
    // The lowest value leaves a remainder of -3 when divided by 5, which wraps to index 2; the
    // highest leaves 2.
    EXPECT_EQ(tab.indexOf(lowest), 2);
    EXPECT_EQ(tab.indexOf(highest), 2);
    // Integer division rounds toward zero, so the negative case needs one more pass subtracted
    // before the 6 clicks up to index 2 are added. The expected value is built without adding to
    // the extreme integer, which would overflow.
    EXPECT_EQ(tab.barStart(lowest), static_cast<double>(lowest / 5 - 1) * 14 + 6);
    EXPECT_EQ(tab.barStart(highest), static_cast<double>(highest / 5) * 14 + 6);
}

TEST(Tab, beamsFollowTheBeat) {
    Tab tab = lessonTabOf(R"({"beats":6,"unit":8,"bars":[
        "6.0 6.0 6.0 6.0 6.0 6.0",
        "6.0 6.0 6.0/2 6.0 6.0/2 6.0 6.0",
        "6.0 - 6.0 6.0/2 6.0/2 6.0 6.0",
        "6.0*2 6.0 6.0*3",
        "6.0*3 6.0/2 6.0/2 6.0*2"]})");
    // In 6/8 a beat is a dotted quarter, three clicks, so beams group by three.
    EXPECT_EQ(tab.beatOf(0), 3.0);
    using Groups = std::vector<std::vector<int>>;
    EXPECT_EQ(tab.beams(0), (Groups{{0, 1, 2}, {3, 4, 5}}));
    // The eighth at 2.5 crosses into the second beat: it is not beamed and closes the group.
    EXPECT_EQ(tab.beams(1), (Groups{{0, 1, 2}, {4, 5, 6}}));
    // A rest splits a group; a group of one is dropped.
    EXPECT_EQ(tab.beams(2), (Groups{{3, 4, 5, 6}}));
    // A quarter is not beamable; a single eighth makes no group.
    EXPECT_EQ(tab.beams(3), Groups{});
    // The two sixteenths start at 3 and 3.5, both in the second beat; the long notes around them
    // take no beam.
    EXPECT_EQ(tab.beams(4), (Groups{{1, 2}}));

    Tab common = lessonTabOf(R"({"bars":["6.0/2 6.0/2 6.0 6.0/4 6.0/4 6.0/2 6.0"]})");
    EXPECT_EQ(common.beatOf(0), 1.0);
    // Beats last one click here: the quarter stands alone, and the sixteenths at 2 and 2.25 share
    // the third beat with the eighth at 2.5.
    EXPECT_EQ(common.beams(0), (Groups{{0, 1}, {3, 4, 5}}));
    Tab eights = lessonTabOf(R"({"beats":4,"unit":8,"bars":["6.0 6.0 6.0 6.0"]})");
    // With a unit of 8 the beat is still a quarter, two clicks, so four eighths pair up.
    EXPECT_EQ(eights.beatOf(0), 2.0);
    EXPECT_EQ(eights.beams(0), (Groups{{0, 1}, {2, 3}}));
}

TEST(TabPitch, namesAndStrings) {
    struct Case {
        const char* name;
        int midi;
    };
    // Octaves change at C, with C4 at 60. `Cb-1` gives -1: the flat is applied without clamping to
    // the MIDI range.
    for (Case c : {Case{"C4", 60}, Case{"E2", 40}, Case{"C#4", 61}, Case{"Bb3", 58}, Case{"C-1", 0}, Case{"Cb-1", -1},
                   Case{"G9", 127}})
        EXPECT_EQ(midiOfName(c.name), c.midi) << c.name;
    // One capital letter, at most one accidental and a single-digit octave are required, with
    // nothing after them.
    for (const char* name : {"H2", "E", "e2", "E22", "E#", "E-", "Ebb2", "", "E2 "})
        EXPECT_EQ(readingError([&] { midiOfName(name); }), "`" + std::string(name) + "` is not a note like E2");

    Tab capo = lessonTabOf(R"({"capo":2,"bars":["1.0 6.7n 6.12n 3.4n"]})");
    const auto& steps = capo.bars()[0].steps;
    // The capo raises the open E4, 64, by 2.
    EXPECT_EQ(TabPitch::midiOf(capo, steps[0].notes[0]), 66);
    Tab open = lessonTabOf(R"({"bars":["6.7n 6.12n 3.4n 6.3n"]})");
    const auto& o = open.bars()[0].steps;
    EXPECT_TRUE(open.hasHarmonics());
    // A harmonic sounds a partial of the string, not the fretted note. At fret 7 it is the third
    // partial, 19 semitones up: 40 + 19 = 59. The true interval is about 1902 cents, so 2 cents
    // remain.
    EXPECT_EQ(TabPitch::midiOf(open, o[0].notes[0]), 59);
    EXPECT_EQ(TabPitch::centsOf(o[0].notes[0]), 2);
    EXPECT_EQ(TabPitch::midiOf(open, o[1].notes[0]), 52);
    EXPECT_EQ(TabPitch::centsOf(o[1].notes[0]), 0);
    // Fret 4 gives the fifth partial, about 2786 cents: 28 semitones less 14 cents.
    EXPECT_EQ(TabPitch::midiOf(open, o[2].notes[0]), 55 + 28);
    EXPECT_EQ(TabPitch::centsOf(o[2].notes[0]), -14);
    EXPECT_EQ(TabPitch::midiOf(open, o[3].notes[0]), 40 + 31);
    EXPECT_EQ(TabPitch::centsOf(o[3].notes[0]), 2);
    // The same fret without `n` is a fretted note and needs no correction.
    EXPECT_EQ(TabPitch::centsOf(TabNote{6, 7, "", std::nullopt}), 0);

    // A tuning name that is no note fails the first pitch query, not the reading.
    Tab bad = lessonTabOf(R"({"tuning":["H2","A2","D3","G3","B3","E4"],"bars":["6.0 6.0 6.0 6.0"]})");
    EXPECT_EQ(readingError([&] { TabPitch::midiOf(bad, bad.bars()[0].steps[0].notes[0]); }), "`H2` is not a note like E2");
    EXPECT_EQ(readingError([&] { TabPitch::accidentals(bad, 0); }), "`H2` is not a note like E2");
    // This note is built by hand and never went through the bar parser, so the pitch lookup has to
    // check the string itself.
    EXPECT_EQ(readingError([&] { TabPitch::midiOf(open, TabNote{7, 0, "", std::nullopt}); }), "`7.0` is on string 7 of 6");
}

TEST(TabPitch, spellingAndAccidentals) {
    // Middle C is step 35, the low E step 23.
    Tab c = lessonTabOf(R"({"bars":["6.0 2.1 6.1 6.0"]})");
    // `Written` holds a staff step and an alteration. Steps count letters, seven to an octave, so
    // E2 is 3 × 7 + 2 = 23 and F2, one semitone higher, is 24.
    EXPECT_EQ(TabPitch::written(c, c.bars()[0].steps[0].notes[0]), (Written{23, 0}));
    EXPECT_EQ(TabPitch::written(c, c.bars()[0].steps[1].notes[0]), (Written{35, 0}));
    EXPECT_EQ(TabPitch::written(c, c.bars()[0].steps[2].notes[0]), (Written{24, 0}));

    // B flat major: A flat (3.1 = G#3 spelt A♭) marked once, then A natural marked 0.
    Tab flats = lessonTabOf(R"({"key":"Bb","bars":["3.1 3.1 3.2 2.0+3.1"]})");
    EXPECT_EQ(TabPitch::written(flats, flats.bars()[0].steps[0].notes[0]), (Written{33, -1}));
    using Marks = std::vector<std::vector<std::optional<int>>>;
    // Marks are per step and per note, and an empty one means nothing is drawn. In the last chord
    // B needs a natural because the key flattens it, and A needs its flat again after the natural
    // before it.
    EXPECT_EQ(TabPitch::accidentals(flats, 0), (Marks{{-1}, {std::nullopt}, {0}, {0, -1}}));
    // B flat in G minor needs none; B natural does, and then B flat again; a tie gets none.
    Tab bflat = lessonTabOf(R"({"key":"Gm","bars":["3.3 2.0 3.3 3.3t"]})");
    EXPECT_EQ(TabPitch::accidentals(bflat, 0), (Marks{{std::nullopt}, {0}, {-1}, {std::nullopt}}));
    // A major: C sharp needs none, D sharp (not in the key) does, in each octave.
    Tab a = lessonTabOf(R"({"key":"A","bars":["2.2 2.4 4.1 2.4"]})");
    EXPECT_EQ(TabPitch::accidentals(a, 0), (Marks{{std::nullopt}, {1}, {1}, {std::nullopt}}));
    // The arguments are the key's fifths and a letter counted from C = 0. Three sharps alter F, C
    // and G, so letters 0 and 4 give 1 while D, letter 1, gives 0.
    EXPECT_EQ(keyAlter(3, 0), 1);
    EXPECT_EQ(keyAlter(3, 4), 1);
    EXPECT_EQ(keyAlter(3, 1), 0);
    EXPECT_EQ(keyAlter(-2, 6), -1);
    EXPECT_EQ(keyAlter(-2, 2), -1);
    EXPECT_EQ(keyAlter(-2, 5), 0);
    // At seven sharps or flats each letter is altered, even the last one reached: B in sharps and
    // F in flats.
    EXPECT_EQ(keyAlter(7, 6), 1);
    EXPECT_EQ(keyAlter(-7, 3), -1);
    EXPECT_EQ(keyAlter(0, 3), 0);
}

}  // namespace
}  // namespace ondrel::app
