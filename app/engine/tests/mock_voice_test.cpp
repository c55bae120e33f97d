#include "app/engine/mock_voice.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace ondrel::app {
namespace {

TEST(MockVoiceReport, fiveSecondTakeHasFourNotesInOnePhrase) {
    const Json report = mockVoiceReport(5.0);
    const Json& notes = report["notes"];
    ASSERT_EQ(notes.size(), 4u);
    const char* names[] = {"G3", "A3", "B3", "C4"};
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_NEAR(notes[k]["start"].get<double>(), 1.2 * static_cast<double>(k), 1e-12);
        EXPECT_EQ(notes[k]["name"], names[k]);
        EXPECT_NEAR(notes[k]["error"].get<double>(), 12 * std::sin(2.3 * static_cast<double>(k)), 1e-12);
    }
    EXPECT_EQ(report["phrase_spans"].size(), 1u);
    EXPECT_NEAR(report["phrase_spans"][0][0].get<double>(), 0.0, 1e-12);
    EXPECT_NEAR(report["phrase_spans"][0][1].get<double>(), 4.65, 1e-12);
    EXPECT_EQ(report["range"]["highest"], 60.0);
    EXPECT_EQ(report["rhythm"]["pulse"], 1.2);
    EXPECT_TRUE(report["tone"]["breaks"].empty());
    EXPECT_EQ(report["intonation"]["notes"], 4);
    EXPECT_EQ(report["track"].size(), 250u);
    // Key order follows the engine's report.
    const char* keys[] = {"version", "seconds", "quality", "intonation", "vibrato", "legato", "tone", "resonance",
                          "pronunciation", "dynamics", "rhythm", "range", "notes", "track", "phrase_spans", "cautions"};
    std::size_t i = 0;
    for (const auto& item : report.items()) EXPECT_EQ(item.key(), keys[i++]);
    EXPECT_EQ(i, 16u);
}

TEST(MockVoiceReport, tenSecondTakeHasEightNotesAndOneBreak) {
    const Json report = mockVoiceReport(10.0);
    EXPECT_EQ(report["notes"].size(), 8u);
    EXPECT_EQ(report["range"]["highest"], 67.0);
    ASSERT_EQ(report["tone"]["breaks"].size(), 1u);
    EXPECT_EQ(report["tone"]["breaks"][0], Json::parse("[8.4,-300,-200,7.0]"));
    EXPECT_EQ(report["dynamics"]["phrases"], 2);
    EXPECT_EQ(report["notes"][7]["name"], "G4");
    EXPECT_EQ(report["notes"][3]["release"], -70.0);
}

TEST(MockVoiceReport, oneSecondTakeHasNoNotes) {
    const Json report = mockVoiceReport(1.0);
    EXPECT_EQ(report["intonation"]["notes"], 0);
    EXPECT_TRUE(report["intonation"]["mean_error"].is_null());
    EXPECT_TRUE(report["intonation"]["within_25"].is_null());
    EXPECT_EQ(report["dynamics"]["phrases"], 0);
    EXPECT_EQ(report["dynamics"]["phrase_seconds"]["count"], 0);
    EXPECT_TRUE(report["dynamics"]["longest_phrase"].is_null());
    EXPECT_TRUE(report["rhythm"]["pulse"].is_null());
    EXPECT_TRUE(report["range"]["highest"].is_null());
    const Json& track = report["track"];
    ASSERT_EQ(track.size(), 50u);  // 0 to 0.98 s, all inside the first note
    for (const Json& value : track) EXPECT_FALSE(value.is_null());
}

TEST(MockVoiceReport, singerIsSilentBetweenNotesWithVibratoLate) {
    EXPECT_FALSE(mockSung(1.1));
    ASSERT_TRUE(mockSung(0.2));
    EXPECT_NEAR(*mockSung(0.2), 55.0, 1e-12);               // note 0 has no detune, no vibrato yet
    EXPECT_NEAR(*mockSung(9.6 + 0.2), 55.0, 1e-9);          // the melody repeats every 9.6 s
    EXPECT_NEAR(*mockSung(1.4), 57 + 0.12 * std::sin(2.3), 1e-12);
    EXPECT_NEAR(*mockSung(4.25 / 5.5), 55.4, 1e-9);  // a vibrato crest of 40 cents after 0.5 s
}

}  // namespace
}  // namespace ondrel::app

namespace ondrel::app {
namespace {

TEST(MockVoiceJudge, beatGridGivesAheadBehindAndBeatError) {
    VoiceTarget target;
    target.period = 0.5;  // grid lines every 0.25 s from 0
    const Json report = mockVoiceReport(5.0, target);
    EXPECT_NEAR(report["rhythm"]["ahead_behind_ms"].get<double>(), -12.5, 1e-9);
    EXPECT_NEAR(report["rhythm"]["beat_error_ms"].get<double>(), 87.5, 1e-9);
    EXPECT_TRUE(report["rhythm"]["score_ahead_behind_ms"].is_null());
    EXPECT_FALSE(report.contains("target_notes"));
}

TEST(MockVoiceJudge, targetAnOctaveUpIsJudgedInTheOctaveSung) {
    VoiceTarget target;
    for (int k = 0; k < 4; ++k) {
        const int steps[] = {0, 2, 4, 5};
        target.notes.push_back({1.2 * k, 1.2 * k + 1.05, 67.0 + steps[k]});
    }
    const Json report = mockVoiceReport(5.0, target);
    EXPECT_EQ(report["target_notes"][0][2], 55.0);
    EXPECT_EQ(report["notes"][1]["target"], 57.0);
    EXPECT_EQ(report["intonation"]["score_matched"], 1.0);
    // Errors are the made-up detunes less their median (the tuning).
    const double tuning = report["intonation"]["tuning"].get<double>();
    EXPECT_NEAR(report["notes"][1]["error"].get<double>(), 12 * std::sin(2.3) - tuning, 1e-9);
    EXPECT_NEAR(report["rhythm"]["score_ahead_behind_ms"].get<double>(), 0.0, 1e-9);
}

TEST(MockVoiceJudge, targetOverlappingNothingMatchesNothing) {
    VoiceTarget target;
    target.notes.push_back({100, 101, 60});
    const Json report = mockVoiceReport(5.0, target);
    EXPECT_EQ(report["intonation"]["score_matched"], 0.0);
    EXPECT_EQ(report["intonation"]["tuning"], 0.0);
    for (const char* key : {"mean_error", "bias", "within_25", "within_50"})
        EXPECT_TRUE(report["intonation"][key].is_null()) << key;
    EXPECT_TRUE(report["notes"][0]["target"].is_null());
}

}  // namespace
}  // namespace ondrel::app
