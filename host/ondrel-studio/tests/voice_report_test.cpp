// The voice report and the standings as the engine writes them.
#include "ondrel-studio/voice_report.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#if ONDREL_WITH_VOICE

namespace ondrel::engine {
namespace {

std::string text_of(const wire::Value& value) {
    std::string out;
    {
        // The inner block ends the writer's life before `out` is handed back.
        wire::Writer writer(out);
        writer.value(value);
    }
    return out;
}

// Looks through the keys in order and gives null when the key is absent. `object` must really hold
// an object, as that is not checked. The pointer leads into `object` and is valid only while that
// lives.
const wire::Value* member(const wire::Value& object, std::string_view key) {
    for (const auto& [k, v] : *object.as_object())
        if (k == key) return &v;
    return nullptr;
}

TEST(VoiceReportJson, KeysNumbersAndNulls) {
    voice::TakeReport report;
    report.intonation.spread = voice::Stats{3.0, 1.0, 5.0, 12};
    // JSON has no NaN and no infinity, so such numbers are expected as null, the same as values
    // that were never set.
    report.intonation.tuning = std::nan("");
    report.quality.peak_dbfs = -std::numeric_limits<double>::infinity();
    // 60.3f is not exactly 60.3. Widened to double it is 60.29999923706055, which is the text
    // looked for below.
    report.track = {60.3f, std::nullopt};
    voice::TakeNote note;
    note.level = std::nan("");
    note.vibrato = std::pair{5.5, 80.0};
    note.name = "A4";
    report.notes.push_back(note);
    report.pronunciation.main_vowel = std::pair{std::string("a"), 0.75};
    // Given with the onset rise first, but expected in the text sorted by key, with
    // before_onset_db ahead.
    report.missing = {{"dynamics.onset_rise_ms", voice::MissingReason::too_short},
                      {"dynamics.before_onset_db", voice::MissingReason::too_noisy}};
    const wire::Value value = report_value(report);

    const std::string text = text_of(value);
    const std::string want_order[] = {"cautions", "dynamics", "grain", "intonation", "legato", "missing", "notes",
                                      "phrase_spans", "pronunciation", "quality", "range", "resonance", "rhythm",
                                      "seconds", "target_notes", "tone", "track", "version", "vibrato"};
    std::size_t at = 0;
    for (const std::string& key : want_order) {
        // Each search starts where the last key was found, so a key written ahead of its
        // predecessor is not found. This pins the alphabetical order as well as the presence of
        // the keys.
        const std::size_t found = text.find("\"" + key + "\":", at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    // As many as the names in want_order, so a new top-level key in the report must be added to
    // that list too.
    EXPECT_EQ(value.as_object()->size(), 19u);
    EXPECT_NE(text.find(R"("spread":{"count":12,"median":3.0,"p10":1.0,"p90":5.0})"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("tuning":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("peak_dbfs":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("level":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("track":[60.29999923706055,null])"), std::string::npos) << text;
    // A pair is written as an array of two, not as an object with named members.
    EXPECT_NE(text.find(R"("vibrato":[5.5,80.0])"), std::string::npos);
    EXPECT_NE(text.find(R"("main_vowel":["a",0.75])"), std::string::npos);
    EXPECT_NE(text.find(R"("missing":{"dynamics.before_onset_db":"too_noisy","dynamics.onset_rise_ms":"too_short"})"),
              std::string::npos);
    EXPECT_NE(text.find(R"("version":1,)"), std::string::npos);
    // Fields left alone are still written, an empty list as [] and an absent value as null, so a
    // reader can count on the key being there.
    EXPECT_NE(text.find(R"("target_notes":[])"), std::string::npos);
    EXPECT_NE(text.find(R"("target":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("breathiness":{"cpps":null,"h1h2_corrected":null,"high_noise":null})"), std::string::npos);
}

TEST(VoiceReportJson, ANoteWithItsTargetOnsetAndGlide) {
    voice::TakeReport report;
    voice::TakeNote note;
    // An onset with only one of its two values is still an object; the unknown rise becomes null
    // inside it.
    note.onset = voice::NoteOnset{std::nullopt, -42.5};
    note.glide = 35.0;
    note.release = -12.25;
    note.target = 57.0;
    note.onset_error = -20.0;
    report.notes.push_back(note);
    const std::string text = text_of(report_value(report));
    EXPECT_NE(text.find(R"("glide":35.0,)"), std::string::npos) << text;
    // The pattern runs on into onset_error, so it also fixes that this key directly follows onset.
    // The numbers have exact binary forms and print without a tail of digits.
    EXPECT_NE(text.find(R"("onset":{"before_db":-42.5,"rise_ms":null},"onset_error":-20.0,)"), std::string::npos);
    EXPECT_NE(text.find(R"("release":-12.25,)"), std::string::npos);
    EXPECT_NE(text.find(R"("target":57.0,)"), std::string::npos);
}

TEST(VoiceReportJson, StandingsReadBack) {
    std::vector<voice::StyleStanding> standings{
        {"pop", true, {{"quality.voiced", 0.5, 26.5, 2.0, voice::Verdict::expected}, {"quality.clipped", 0, 50, 1, std::nullopt}}},
        {"neutral", true, {}}};
    const auto read = read_standings(standings_value(standings));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].style, "pop");
    ASSERT_EQ((*read)[0].placements.size(), 2u);
    // The verdict goes out as an enum value and comes back as its text, while a verdict that was
    // not set comes back empty rather than as some default.
    EXPECT_EQ((*read)[0].placements[0].verdict, "expected");
    EXPECT_EQ((*read)[0].placements[0].percentile, 26.5);
    EXPECT_FALSE((*read)[0].placements[1].verdict);
    EXPECT_TRUE((*read)[1].placements.empty());
    // A percentile that is not a number cannot be sent: the standings are dropped.
    standings[0].placements[0].percentile = std::nan("");
    // One bad number in the first style is enough to lose the whole list, including the "neutral"
    // entry that has no placements.
    EXPECT_FALSE(read_standings(standings_value(standings)));
}

TEST(VoiceReportJson, TheAnalyserWritesAReportAndSevenStandings) {
    const auto analyser = make_take_analyser();
    ASSERT_TRUE(analyser);
    TakeTarget target;
    target.beats = std::vector<double>{0.0, 0.5};
    // No samples at all is valid input: a report and standings still come, and the beat error is
    // listed as missing because nothing was voiced, although the target has beats.
    const auto analysis = analyser->analyse({}, 48000, target, {});
    ASSERT_TRUE(analysis.report);
    ASSERT_TRUE(analysis.standings);
    EXPECT_EQ(*member(*analysis.report, "version"), wire::Value(std::uint64_t{1}));
    EXPECT_EQ(*member(*member(*analysis.report, "missing"), "rhythm.beat_error_ms")->as_text(), "not_voiced");
    const auto standings = read_standings(*analysis.standings);
    ASSERT_TRUE(standings);
    // The order matters as well as the number: "neutral" comes last and has a profile, while the
    // first style has none.
    ASSERT_EQ(standings->size(), 7u);
    EXPECT_EQ(standings->back().style, "neutral");
    EXPECT_TRUE(standings->back().profile);
    EXPECT_FALSE(standings->front().profile);

    std::stop_source stop;
    // The stop is requested before the call, so the analyser has to notice it by itself and leave
    // the report empty.
    stop.request_stop();
    EXPECT_FALSE(analyser->analyse({}, 48000, target, stop.get_token()).report);
}

}  // namespace
}  // namespace ondrel::engine

#endif
