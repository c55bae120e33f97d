/*
 * Checks how the JSON of a voice report becomes typed values and what is computed from them. A
 * report object goes into `TakeReport`, which reads its lists on construction, and leaves single
 * sections and the cautions to be read when asked for. Absent and null values read as empty, while
 * a value of the wrong kind raises `FormatError`. Single notes, annotations and the summary of a
 * stretch of notes are tested on their own. Each test builds its own input, so the tests share no
 * state and may run in any order.
 */
#include "app/voice/take.hpp"
#include "app/voice/tests/report_json.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app::testing {
namespace {

TEST(TakeReport, anEmptyReportReadsAsEmpty) {
    const TakeReport report(Json::object());
    EXPECT_TRUE(report.notes().empty());
    EXPECT_TRUE(report.track().empty());
    EXPECT_TRUE(report.phraseSpans().empty());
    EXPECT_TRUE(report.targetNotes().empty());
    EXPECT_TRUE(report.styles().empty());
    EXPECT_TRUE(report.breaks().empty());
    for (const char* name : {"quality", "intonation", "tone", "rhythm", "range"}) {
        // Both checks are needed, since `empty()` is also true for a JSON null. A missing section
        // reads as an empty object, so callers can look for keys without testing for the section
        // first.
        EXPECT_TRUE(report.section(name).is_object()) << name;
        EXPECT_TRUE(report.section(name).empty()) << name;
    }
    EXPECT_TRUE(report.cautions().empty());

    // Null lists and sections read the same.
    const TakeReport nulls(Json{{"notes", nullptr},
                                {"track", nullptr},
                                {"tone", nullptr},
                                {"cautions", nullptr},
                                {"vibrato", nullptr}});
    EXPECT_TRUE(nulls.notes().empty());
    // Breaks are stored inside "tone", so a null section there must read as having none.
    EXPECT_TRUE(nulls.breaks().empty());
    EXPECT_TRUE(nulls.section("vibrato").empty());
    EXPECT_TRUE(nulls.cautions().empty());
}

TEST(TakeReport, readsTheTypedListsAndKeepsTheObjectWhole) {
    const Json object = Json::parse(R"({
        "track": [60.5, null, 61],
        "phrase_spans": [[0.5, 2], [3, null]],
        "target_notes": [[0, 0.5, 60], [0.5, 1, 62.5]],
        "styles": [{"style": "pop", "profile": true, "placements": [{"measure": "vibrato.rate", "value": 5.5,
                    "percentile": 40, "verdict": null, "weight": 1}]}],
        "tone": {"breaks": [[2.5, -300, 200, 1], [4, null, null, -2]]},
        "cautions": ["Too quiet.", "Clipped."],
        "rhythm": {"pulse": 0.5},
        "version": 1})");
    const TakeReport report(object);
    // The received object is kept whole, including keys without a typed reading here, such as
    // "version"; nothing is lost when it is stored again.
    EXPECT_EQ(report.report(), object);
    // The null stays in the list as an empty value, so the entries after it keep their positions.
    EXPECT_EQ(report.track(), (std::vector<std::optional<double>>{60.5, std::nullopt, 61.0}));
    // A null bound reads as 0, so [3, null] becomes a span whose end lies before its start; users
    // of the spans have to expect that.
    EXPECT_EQ(report.phraseSpans(), (std::vector<std::pair<double, double>>{{0.5, 2.0}, {3.0, 0.0}}));
    ASSERT_EQ(report.targetNotes().size(), 2u);
    EXPECT_DOUBLE_EQ(report.targetNotes()[1].start, 0.5);
    EXPECT_DOUBLE_EQ(report.targetNotes()[1].end, 1.0);
    EXPECT_DOUBLE_EQ(report.targetNotes()[1].midi, 62.5);
    ASSERT_EQ(report.styles().size(), 1u);
    EXPECT_EQ(report.styles()[0].style, "pop");
    ASSERT_EQ(report.styles()[0].placements.size(), 1u);
    EXPECT_FALSE(report.styles()[0].placements[0].verdict);

    // Breaks come in cents from A4 and are held as MIDI numbers; null pitches are A4.
    ASSERT_EQ(report.breaks().size(), 2u);
    EXPECT_DOUBLE_EQ(report.breaks()[0].time, 2.5);
    // 69 is the MIDI number of A4 and 100 cents make a semitone: -300 gives 69 - 3 = 66, and 200
    // gives 69 + 2 = 71. The fourth number, the change, is passed on unconverted.
    EXPECT_DOUBLE_EQ(report.breaks()[0].from, 66.0);
    EXPECT_DOUBLE_EQ(report.breaks()[0].to, 71.0);
    EXPECT_DOUBLE_EQ(report.breaks()[0].change, 1.0);
    EXPECT_DOUBLE_EQ(report.breaks()[1].from, 69.0);
    EXPECT_DOUBLE_EQ(report.breaks()[1].to, 69.0);

    EXPECT_EQ(report.cautions(), (std::vector<std::string>{"Too quiet.", "Clipped."}));
    EXPECT_EQ(report.section("rhythm")["pulse"], 0.5);

    // Copies of the reading share the one received object.
    const TakeReport copy = report;
    EXPECT_EQ(copy.reportObject(), report.reportObject());
    // A reading of an object held elsewhere is that very object.
    auto stored = std::make_shared<const Json>(object);
    // The shelf's tests rely on this: they compare addresses to see whether an item and a take
    // hold the same report.
    EXPECT_EQ(TakeReport(stored).reportObject(), stored);
    EXPECT_NE(TakeReport(object).reportObject(), stored);
}

TEST(TakeNote, readsEveryFieldAndLeavesAbsentOnesEmpty) {
    const Json full = Json::parse(R"({"start": 1, "end": 1.5, "pitch": 60.2, "name": "C4", "error": -12.5,
        "spread": 8, "attack": -30, "vibrato": [5.5, 80], "level": -3,
        "vowel": {"vowel": "a", "probabilities": [0.1, 0.7, 0.2], "distance": 0.4}, "cpps": 18,
        "release": -50, "glide": 120, "target": 60, "onset_error": 15, "swell": 2, "h1h2": 4})");
    const TakeNote note = TakeNote::fromJson(full);
    EXPECT_DOUBLE_EQ(note.start, 1.0);
    EXPECT_DOUBLE_EQ(note.end, 1.5);
    EXPECT_DOUBLE_EQ(note.pitch, 60.2);
    EXPECT_EQ(note.name, "C4");
    EXPECT_DOUBLE_EQ(note.error, -12.5);
    EXPECT_DOUBLE_EQ(note.spread, 8.0);
    EXPECT_EQ(note.attack, -30.0);
    EXPECT_EQ(note.vibrato, (std::pair{5.5, 80.0}));
    EXPECT_DOUBLE_EQ(note.level, -3.0);
    EXPECT_EQ(note.vowel, "a");
    // The certainty is 0.7, the largest of the three probabilities.
    EXPECT_EQ(note.vowelCertainty, 0.7);
    EXPECT_EQ(note.cpps, 18.0);
    EXPECT_EQ(note.release, -50.0);
    EXPECT_EQ(note.glide, 120.0);
    EXPECT_EQ(note.target, 60.0);
    EXPECT_EQ(note.onsetError, 15.0);

    // A missing "end" falls back to 0, while optional fields stay unset, so that "not measured"
    // differs from a measured 0. A null counts as missing, for "name" too, which becomes an empty
    // string.
    const TakeNote bare = TakeNote::fromJson(Json{{"start", 2}, {"attack", nullptr}, {"name", nullptr}});
    EXPECT_DOUBLE_EQ(bare.start, 2.0);
    EXPECT_DOUBLE_EQ(bare.end, 0.0);
    EXPECT_EQ(bare.name, "");
    EXPECT_FALSE(bare.attack);
    EXPECT_FALSE(bare.vibrato);
    EXPECT_FALSE(bare.vowel);
    EXPECT_FALSE(bare.vowelCertainty);
    EXPECT_FALSE(bare.release);
    EXPECT_FALSE(bare.onsetError);

    // The vowel object is there but says nothing. An empty list has no largest probability, so the
    // certainty must stay unset.
    const TakeNote unsure =
        TakeNote::fromJson(Json::parse(R"({"vowel": {"vowel": null, "probabilities": []}})"));
    EXPECT_FALSE(unsure.vowel);
    EXPECT_FALSE(unsure.vowelCertainty);
}

TEST(TakeReport, aValueOfTheWrongKindFailsTheWholeReading) {
    // Wrong kinds, lists that are too short and a style without its name. One bad entry is enough:
    // in the second text the first note is fine, yet the whole report is rejected instead of being
    // read in part.
    const std::vector<std::string> bad = {
        R"({"notes": [{"start": "0.5"}]})",
        R"({"notes": [{"start": 0}, 3]})",
        R"({"notes": {"start": 0}})",
        R"({"notes": [{"name": 4}]})",
        R"({"notes": [{"vibrato": 5.5}]})",
        R"({"notes": [{"vibrato": [5.5]}]})",
        R"({"notes": [{"vowel": "a"}]})",
        R"({"notes": [{"vowel": {"probabilities": ["high"]}}]})",
        R"({"track": [60, "61"]})",
        R"({"phrase_spans": [0.5, 2]})",
        R"({"phrase_spans": [[0.5]]})",
        R"({"target_notes": [[0, 0.5]]})",
        R"({"styles": ["pop"]})",
        R"({"styles": [{"profile": true}]})",
        R"({"styles": [{"style": "pop", "placements": [{"measure": "m", "value": "high"}]}]})",
        R"({"tone": [1]})",
        R"({"tone": {"breaks": [[2.5, -300, 200]]}})",
        R"({"tone": {"breaks": [{"time": 2.5}]}})",
        R"([1, 2])",
    };
    for (const std::string& text : bad) {
        EXPECT_THROW(TakeReport{Json::parse(text)}, FormatError) << text;
    }

    // Sections and cautions are read when asked for.
    const TakeReport odd(Json::parse(R"({"rhythm": 4, "cautions": ["fine", 2]})"));
    // Construction succeeded although both values are bad, so code that calls `section` or
    // `cautions` has to be ready for a `FormatError` at that point.
    EXPECT_THROW(odd.section("rhythm"), FormatError);
    EXPECT_THROW(odd.cautions(), FormatError);
    EXPECT_THROW(TakeReport(Json::parse(R"({"cautions": "fine"})")).cautions(), FormatError);
}

TEST(Annotation, writesTheEndOnlyWhenSetAndReadsBack) {
    const Annotation point{.start = 1.5, .end = std::nullopt, .text = "breath here"};
    // The text is compared literally. "start" comes before "end" in the span below, so `Json`
    // keeps keys in the order they were set; a change of that order in `toJson` fails here.
    EXPECT_EQ(point.toJson().dump(), R"({"start":1.5,"text":"breath here"})");
    EXPECT_EQ(Annotation::fromJson(point.toJson()), point);

    const Annotation span{.start = 1.0, .end = 2.25, .text = "flat"};
    EXPECT_EQ(span.toJson().dump(), R"({"start":1.0,"end":2.25,"text":"flat"})");
    EXPECT_EQ(Annotation::fromJson(span.toJson()), span);

    const Annotation empty = Annotation::fromJson(Json{{"start", nullptr}, {"text", nullptr}});
    EXPECT_EQ(empty, (Annotation{.start = 0, .end = std::nullopt, .text = ""}));
    // A number given as text is rejected, not converted.
    EXPECT_THROW(Annotation::fromJson(Json{{"start", "1"}}), FormatError);
    EXPECT_THROW(Annotation::fromJson(Json{{"text", 1}}), FormatError);
}

// Sets only what the summary tests use; the other fields keep their defaults. The vibrato values
// are fixed, as the tests below only depend on whether there is a vibrato.
TakeNote timed(double start, double end, double error = 0, double spread = 0, bool vibrato = false) {
    TakeNote note;
    note.start = start;
    note.end = end;
    note.error = error;
    note.spread = spread;
    if (vibrato) note.vibrato = std::pair{5.5, 80.0};
    return note;
}

TEST(StretchSummary, countsTheNotesMoreThanHalfInside) {
    const std::vector<TakeNote> notes = {timed(0, 1, 10, 10), timed(1, 2, -30, 40, true), timed(2, 3, 20, 30),
                                         timed(3, 4, 5, 20)};
    // Half of every note inside: none belongs.
    EXPECT_FALSE(StretchSummary::of(notes, 0.5, 1.5));
    EXPECT_FALSE(StretchSummary::of(notes, 3.5, 5));

    const auto all = StretchSummary::of(notes, 0, 4);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->notes, 4);
    // Errors count by size, without their sign: 10 + 30 + 20 + 5 = 65 over four notes. With signs
    // the sum would be 5, and sharp and flat notes would cancel out.
    EXPECT_DOUBLE_EQ(all->meanError, 65.0 / 4);
    // Three of the four errors, 10, 20 and 5, lie within 25; -30 does not.
    EXPECT_DOUBLE_EQ(all->within25, 0.75);
    EXPECT_DOUBLE_EQ(all->spread, 30.0);  // the upper of the two middle spreads
    EXPECT_EQ(all->vibrato, 0.25);

    // The first and third notes have 0.6 of their length inside and the second lies wholly inside;
    // the fourth is outside. The spreads 10, 30 and 40 have 30 in the middle.
    const auto some = StretchSummary::of(notes, 0.4, 2.6);
    ASSERT_TRUE(some);
    EXPECT_EQ(some->notes, 3);
    EXPECT_DOUBLE_EQ(some->spread, 30.0);

    // Only short notes: no vibrato share.
    const auto shortOnes = StretchSummary::of({timed(0, 0.3, 0, 0, true), timed(0.3, 0.6)}, 0, 1);
    ASSERT_TRUE(shortOnes);
    EXPECT_FALSE(shortOnes->vibrato);
}

}  // namespace
}  // namespace ondrel::app::testing
