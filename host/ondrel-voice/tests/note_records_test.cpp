#include "ondrel-voice/note_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ondrel::voice {
namespace {

SungNote record_sung(double start, double end, double cents) {
    return SungNote{std::nullopt, start, end, cents, 0, 0};
}

// Points every 5 ms over [0, seconds) at `cents(t)`.
std::vector<PitchPoint> points_over(double seconds, double (*cents)(double)) {
    std::vector<PitchPoint> points;
    for (int i = 0; i * 0.005 < seconds; ++i) {
        const double t = i * 0.005;
        points.push_back(PitchPoint{440.0 * std::exp2(cents(t) / 1200), t, 1});
    }
    return points;
}

TEST(NoteRecords, Names) {
    EXPECT_EQ(note_name(59.5), "C4");
    EXPECT_EQ(note_name(59.49), "B3");
    EXPECT_EQ(note_name(11), "B-1");
    EXPECT_EQ(note_name(60), "C4");
    EXPECT_EQ(note_name(0), "C-1");
    EXPECT_EQ(note_name(-1), "B-2");
}

TEST(NoteRecords, SustainWindows) {
    using V = std::vector<std::pair<double, double>>;
    const V short_values{{-0.01, 0}, {0, 1}, {0.1, 2}, {0.2, 3}, {0.21, 4}};
    const auto whole = sustain_window(record_sung(0, 0.2, 0), short_values);
    ASSERT_EQ(whole.size(), 3u);
    EXPECT_EQ(whole.front().second, 1);
    const V long_values{{1.079, 0}, {1.081, 1}, {1.2, 2}, {1.269, 3}, {1.271, 4}};
    const auto inner = sustain_window(record_sung(1, 1.3, 0), long_values);
    ASSERT_EQ(inner.size(), 3u);
    EXPECT_EQ(inner.front().second, 1);
    EXPECT_TRUE(sustain_window(record_sung(2, 2.2, 0), long_values).empty());
}

TEST(NoteRecords, LevelAndSwell) {
    std::vector<std::pair<double, double>> levels;
    for (int k = 0; k < 400; ++k) levels.emplace_back(0.005 + 0.005 * k, -20.0 + 10.0 * (0.005 + 0.005 * k));
    const std::vector<SungNote> notes{record_sung(0.5, 1.5, 0), record_sung(5, 6, 0)};
    NoteInputs inputs;
    inputs.levels = levels;
    inputs.reference_level = -30;
    const auto records = note_records(notes, inputs);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_NEAR(records[0].swell, 10.0, 1e-9);
    // The window 0.58 … 1.47 s centres on 1.025 s: −20 + 10.25 dB, 30 above the reference.
    EXPECT_NEAR(records[0].level, -20.0 + 10.25 + 30.0, 0.01);
    EXPECT_EQ(records[1].level, -120.0 + 30.0);
    EXPECT_EQ(records[1].swell, 0.0);
    EXPECT_EQ(records[0].error, 0.0);  // no errors given
    EXPECT_FALSE(records[0].target);
}

TEST(NoteRecords, TheRecordCarriesThePerNoteValues) {
    std::vector<SungNote> notes{record_sung(0, 1, 50), record_sung(2, 3, -100)};
    notes[0].vibrato = NoteVibrato{5.5, 60, 0.9};
    notes[1].spread = 4;
    notes[1].attack = -12;
    const std::vector<double> errors{10, -5};
    const std::vector<std::vector<double>> h1h2{{3, std::nan(""), 1, 2}, {}};
    const std::vector<std::optional<NoteOnset>> onsets{NoteOnset{12.0, -30}};
    const std::vector<std::optional<double>> glides{std::nullopt, 40.0};
    const std::vector<std::optional<NoteMatch>> matches{std::nullopt, NoteMatch{3, -100}};
    const std::vector<std::optional<double>> onset_errors{std::nullopt, 25.0};
    NoteInputs inputs;
    inputs.errors = errors;
    inputs.h1h2 = h1h2;
    inputs.onsets = onsets;
    inputs.glides = glides;
    inputs.matches = matches;
    inputs.onset_errors = onset_errors;
    const auto records = note_records(notes, inputs);
    EXPECT_EQ(records[0].pitch, 69.5);
    EXPECT_EQ(records[0].name, "A#4");
    EXPECT_EQ(records[0].error, 10.0);
    EXPECT_EQ(records[0].vibrato, (std::pair{5.5, 60.0}));
    EXPECT_EQ(records[0].h1h2, 2.0);
    EXPECT_FALSE(records[0].cpps);
    EXPECT_EQ(records[0].onset->rise_ms, 12.0);
    EXPECT_FALSE(records[0].glide);
    EXPECT_FALSE(records[0].target);
    EXPECT_FALSE(records[1].h1h2);
    EXPECT_FALSE(records[1].onset);  // past the end of the list
    EXPECT_EQ(records[1].glide, 40.0);
    EXPECT_EQ(records[1].target, 68.0);
    EXPECT_EQ(records[1].onset_error, 25.0);
    EXPECT_EQ(records[1].spread, 4.0);
    EXPECT_EQ(records[1].attack, -12.0);
    EXPECT_FALSE(records[1].vibrato);
}

TEST(NoteRecords, ReleasesNeedAFreeEnd) {
    const auto points = points_over(3, [](double t) { return t > 1.0 ? 10.0 : 0.0; });
    const std::vector<SungNote> last{record_sung(0.8, 1.1, 0)};
    ASSERT_TRUE(note_release(last, 0, points));
    EXPECT_NEAR(*note_release(last, 0, points), 10.0, 1e-9);  // 1.02 … 1.095 s
    const std::vector<SungNote> close{record_sung(0.5, 1.0, 0), record_sung(1.05, 2, 0)};
    EXPECT_FALSE(note_release(close, 0, points));
    EXPECT_FALSE(note_release(std::vector<SungNote>{record_sung(0.8, 1.09, 0)}, 0, points));
    const std::vector<SungNote> spaced{record_sung(0.5, 1.0, 0), record_sung(1.1, 2, 0)};
    EXPECT_TRUE(note_release(spaced, 0, points));
    EXPECT_FALSE(note_release(last, 0, {}));
}

TEST(NoteRecords, SustainSlopesOfLongNotes) {
    const auto points = points_over(3, [](double t) { return 100.0 * t; });
    EXPECT_FALSE(sustain_slope(record_sung(0, 1.49, 0), points));
    const auto slope = sustain_slope(record_sung(0, 1.5, 0), points);
    ASSERT_TRUE(slope);
    EXPECT_NEAR(*slope, 100.0, 1e-6);
    EXPECT_FALSE(sustain_slope(record_sung(5, 7, 0), points));
}

}  // namespace
}  // namespace ondrel::voice
