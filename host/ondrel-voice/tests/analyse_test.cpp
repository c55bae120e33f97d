#include "ondrel-voice/analyse.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "ondrel-voice/reasons.hpp"
#include "ondrel-voice/styles.hpp"
#include "ondrel-voice/tests/voice_synth.hpp"

namespace ondrel::voice {
namespace {

std::vector<PitchPoint> analyse_points_of(std::initializer_list<std::optional<double>> hertz) {
    std::vector<PitchPoint> points;
    for (const auto& h : hertz) points.push_back(PitchPoint{h, 0.005 * static_cast<double>(points.size()), 0});
    return points;
}

TEST(AnalysisHelpers, StatsByNearestRank) {
    const std::vector<double> two{1, 2};
    const auto s = stats_of(two);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->median, 2.0);
    EXPECT_EQ(s->p10, 1.0);
    EXPECT_EQ(s->p90, 2.0);
    const std::vector<double> three{3, 1, 2, std::nan(""), std::numeric_limits<double>::infinity()};
    const auto t = stats_of(three);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->median, 2.0);
    EXPECT_EQ(t->p10, 1.0);
    EXPECT_EQ(t->p90, 3.0);
    EXPECT_EQ(t->count, 3u);
    const std::vector<double> none{std::nan(""), -std::numeric_limits<double>::infinity()};
    EXPECT_FALSE(stats_of(none));
}

TEST(AnalysisHelpers, LevelTracksAndFrameLevels) {
    const auto empty = level_track({}, 48000, 0.05, 0.025);
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].second, -120.0);
    // Shorter than one window: one point, its power divided by the whole window.
    const std::vector<float> short_take(1200, 1.0f);
    const auto one = level_track(short_take, 48000, 0.05, 0.025);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].second, 10 * std::log10(0.5), 1e-12);
    EXPECT_EQ(one[0].first, 0.025);

    // d = 480 at time 0 reads the first 480 samples and divides by 960.
    const std::vector<float> ones(4800, 1.0f);
    const auto levels = frame_levels(analyse_points_of({440.0, std::nullopt}), 48000, 480, ones);
    ASSERT_EQ(levels.size(), 2u);
    EXPECT_NEAR(levels[0], 10 * std::log10(0.5), 1e-12);
    EXPECT_NEAR(levels[1], 10 * std::log10(0.75), 1e-12);  // 0..720 at 5 ms, still over 960
    const std::vector<float> zeros(4800, 0.0f);
    EXPECT_EQ(frame_levels(analyse_points_of({440.0}), 48000, 480, zeros)[0], -120.0);
}

TEST(AnalysisHelpers, PointLookupAndTrack) {
    const auto single = analyse_points_of({440.0});
    EXPECT_TRUE(point_at(single, 0.0024));
    EXPECT_FALSE(point_at(single, 0.0025));
    EXPECT_FALSE(point_at(single, -0.0025));
    EXPECT_FALSE(point_at({}, 0.0));

    std::vector<PitchPoint> points;
    for (int i = 0; i < 200; ++i)
        points.push_back(PitchPoint{i < 100 ? std::optional<double>(440.0) : std::nullopt, 0.005 * i, 0});
    const auto track = pitch_track(points, 1.0);
    ASSERT_EQ(track.size(), 50u);
    EXPECT_EQ(track[0], 69.0f);
    EXPECT_FALSE(track[49]);
    EXPECT_TRUE(pitch_track(points, 0.01).empty());
    EXPECT_EQ(pitch_track(points, 0.5).size(), 25u);
}

TEST(AnalysisHelpers, NotesNamesAndCeiling) {
    EXPECT_EQ(note_name(61), "C#4");
    EXPECT_EQ(note_name(69.4), "A4");
    EXPECT_EQ(note_name(11.6), "C0");
    const std::vector<SungNote> notes{{std::nullopt, 0, 0.5, 100, 0, 0}, {std::nullopt, 1, 1.49, 0, 0, 0}};
    EXPECT_EQ(long_note_pitches(notes), std::vector<double>{70.0});
    EXPECT_EQ(formant_ceiling(analyse_points_of({164.0, 164.0, 200.0})), 5000.0);
    EXPECT_EQ(formant_ceiling(analyse_points_of({165.0})), 5500.0);
    EXPECT_EQ(formant_ceiling(analyse_points_of({std::nullopt})), 5500.0);
}

TEST(AnalysisHelpers, NoteSelections) {
    const NoteVibrato wobble{5.5, 60, 0.8};
    const double nan = std::nan("");
    // Durations 0.5 (long, slow), 0.25 (slow), 0.2 (fast, with a vibrato), NaN (slow, not long).
    const std::vector<SungNote> notes{{std::nullopt, 0, 0.5, 0, 0, 0},
                                      {std::nullopt, 1, 1.25, 0, 0, 0},
                                      {wobble, 2, 2.2, 0, 0, 0},
                                      {wobble, 3, nan, 0, 0, 0},
                                      {wobble, 4, 5, 0, 0, 0}};
    const auto long_ones = long_notes(notes);
    ASSERT_EQ(long_ones.size(), 2u);
    EXPECT_EQ(long_ones[0].start, 0.0);
    EXPECT_EQ(long_ones[1].start, 4.0);
    const auto fits = vibrato_fits(long_ones);
    ASSERT_EQ(fits.size(), 1u);
    EXPECT_EQ(fits[0].rate, 5.5);
    EXPECT_EQ(fits[0].extent, 60.0);
    EXPECT_EQ(fits[0].fit, 0.8);
    EXPECT_EQ(vibrato_fits(notes).size(), 3u);

    const std::vector<double> values{10, 11, 12, 13, 14};
    EXPECT_EQ(notes_by_speed(notes, values, true), std::vector<double>{12});
    EXPECT_EQ(notes_by_speed(notes, values, false), (std::vector<double>{10, 11, 13, 14}));
    // Fewer values than notes: the notes past them give nothing.
    EXPECT_EQ(notes_by_speed(notes, std::span(values).first(2), false), (std::vector<double>{10, 11}));

    EXPECT_EQ(differences(std::vector<double>{1, 4, 3.5}), (std::vector<double>{3, -0.5}));
    EXPECT_TRUE(differences(std::vector<double>{2}).empty());
    EXPECT_TRUE(differences({}).empty());
}

TEST(AnalysisHelpers, FrameSelections) {
    // A note ending at 1.0 and the next starting at 1.5: the gap runs from 0.95 to 1.55, ends included.
    const SungNote note{std::nullopt, 0, 1.0, 0, 0, 0};
    const SungNote next{std::nullopt, 1.5, 2, 0, 0, 0};
    const std::vector<double> times{0.9, 1.0 - 0.05, 1.2, 1.5 + 0.05, 1.6};
    std::vector<PitchPoint> sparse;
    for (double t : times) sparse.push_back(PitchPoint{t == 1.2 ? std::nullopt : std::optional<double>(880.0), t, 0});
    const auto gap = frames_between(sparse, note, next);
    ASSERT_EQ(gap.size(), 3u);  // the unvoiced point too
    EXPECT_EQ(gap.front().time, 1.0 - 0.05);
    EXPECT_EQ(gap.back().time, 1.5 + 0.05);

    // Voiced points only, both ends included.
    const auto cents = cents_between(sparse, 0.9, 1.5 + 0.05);
    ASSERT_EQ(cents.size(), 3u);
    EXPECT_EQ(cents.front(), (std::pair<double, double>{0.9, 1200.0}));
    EXPECT_EQ(cents.back().first, 1.5 + 0.05);
    EXPECT_TRUE(cents_between(sparse, 1.6, 0.9).empty());

    // Points every 5 ms from 0 to 0.195 s, unvoiced from 0.1 s on.
    std::vector<PitchPoint> points;
    for (int i = 0; i < 40; ++i)
        points.push_back(PitchPoint{i < 20 ? std::optional<double>(880.0) : std::nullopt, 0.005 * i, 0});
    // Both forms of voiced_values keep the same values.
    std::vector<std::pair<double, double>> levels{{0.0, -20}, {0.05, -21}, {0.1, -22}, {0.5, -23}, {0.0974, -24}};
    const auto kept = voiced_values(levels, points);
    voiced_values_in_place(levels, points);
    EXPECT_EQ(levels, kept);
    EXPECT_EQ(kept, (std::vector<std::pair<double, double>>{{0.0, -20}, {0.05, -21}, {0.0974, -24}}));
}

TEST(AnalyseTake, AnEmptyTake) {
    const TakeReport report = analyse_take({}, 48000, AnalysisTarget{});
    EXPECT_EQ(report.version, 1u);
    EXPECT_EQ(report.seconds, 0.0);
    EXPECT_EQ(report.quality.clipped, 0.0);
    EXPECT_EQ(report.quality.peak_dbfs, -180.00000024565372);
    EXPECT_EQ(report.quality.voiced, 0.0);
    EXPECT_EQ(report.quality.signal_to_noise, 0.0);
    EXPECT_EQ(report.cautions.size(), 4u);
    EXPECT_TRUE(report.notes.empty());
    EXPECT_TRUE(report.track.empty());
    EXPECT_TRUE(report.target_notes.empty());
    ASSERT_EQ(report.missing.size(), 69u);
    std::size_t not_voiced = 0;
    for (const auto& [key, reason] : report.missing) {
        if (key == "intonation.score_matched" || key == "rhythm.score_onset_error_ms" ||
            key == "rhythm.score_ahead_behind_ms")
            EXPECT_EQ(reason, MissingReason::needs_score) << key;
        else if (key == "rhythm.beat_error_ms" || key == "rhythm.ahead_behind_ms")
            EXPECT_EQ(reason, MissingReason::needs_beats) << key;
        else if (reason == MissingReason::not_voiced)
            ++not_voiced;
    }
    EXPECT_EQ(not_voiced, 64u);
}

TEST(AnalyseTake, ClippingAndSilence) {
    std::vector<float> clipped(4800);
    for (std::size_t i = 0; i < clipped.size(); ++i) clipped[i] = i % 2 ? 1.0f : -1.0f;
    const TakeReport all = analyse_take(clipped, 48000, AnalysisTarget{});
    EXPECT_EQ(all.quality.clipped, 1.0);
    EXPECT_EQ(all.quality.peak_dbfs, 0.0);
    ASSERT_EQ(all.cautions.size(), 5u);
    EXPECT_STREQ(all.cautions[4].c_str(), clipping_caution);

    std::vector<float> rare(48000, 0.0f);
    for (std::size_t i = 0; i < rare.size(); i += 1000) rare[i] = 1.0f;
    const TakeReport few = analyse_take(rare, 48000, AnalysisTarget{});
    EXPECT_EQ(few.quality.clipped, static_cast<double>(0.001f));
    EXPECT_EQ(few.cautions.size(), 4u);
    EXPECT_EQ(few.seconds, 1.0);
    EXPECT_EQ(few.track.size(), 50u);
}

TEST(AnalyseTake, ASungNoteHasRangeTrackAndTarget) {
    std::vector<float> samples(48000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / 48000;
        samples[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                                        0.15 * std::sin(2 * std::numbers::pi * 440 * t));
    }
    AnalysisTarget target;
    target.notes = std::vector<TargetNote>{{0.0, 1.0, 57.0}};
    const TakeReport report = analyse_take(samples, 48000, target);
    ASSERT_GE(report.notes.size(), 1u);
    EXPECT_NEAR(report.notes[0].pitch, 57.0, 0.1);
    EXPECT_EQ(report.notes[0].name, "A3");
    ASSERT_TRUE(report.range.lowest);
    EXPECT_NEAR(*report.range.lowest, 57.0, 0.1);
    ASSERT_TRUE(report.range.tessitura);
    EXPECT_NEAR(report.range.tessitura->median, 57.0, 0.1);
    EXPECT_GT(report.quality.voiced, 0.9);
    ASSERT_EQ(report.target_notes.size(), 1u);
    EXPECT_EQ(report.target_notes[0][2], 57.0);
    ASSERT_TRUE(report.track[25]);
    EXPECT_NEAR(*report.track[25], 57.0f, 0.1f);
    EXPECT_FALSE(report.missing.contains("range.lowest"));
    EXPECT_EQ(report.missing.at("rhythm.score_onset_error_ms"), MissingReason::too_few);
    EXPECT_FALSE(report.missing.contains("intonation.score_matched"));
    EXPECT_EQ(report.intonation.score_matched, 1.0);
    EXPECT_EQ(report.notes[0].target, 57.0);
}

// Three notes sung an octave below a target melody on a beat grid: two tied, then one after a rest.
TEST(AnalyseTake, ATakeSungAgainstATargetAndABeatGrid) {
    // One phase-continuous voice (ten harmonics falling as 1/k), faded over 10 ms at each rest.
    constexpr std::uint32_t rate = 48000;
    auto hertz_at = [](double t) {
        if (t >= 0.2 && t < 1.0) return 220.0;
        if (t >= 1.0 && t < 1.8) return 246.94165062806206;
        if (t >= 2.2 && t < 3.0) return 261.6255653005986;
        return 0.0;
    };
    auto fade_at = [](double t) {
        const double start = t < 2.0 ? 0.2 : 2.2;
        const double end = t < 2.0 ? 1.8 : 3.0;
        return std::clamp(std::min(t - start, end - t) / 0.01, 0.0, 1.0);
    };
    std::vector<float> samples(std::size_t(3.3 * rate), 0.0f);
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / rate;
        const double hertz = hertz_at(t);
        if (hertz == 0) continue;
        double sum = 0;
        for (int k = 1; k <= 10; ++k) sum += std::sin(k * phase) / k;
        samples[i] = float(0.2 * fade_at(t) * sum);
        phase = std::fmod(phase + 2 * std::numbers::pi * hertz / rate, 2 * std::numbers::pi);
    }

    AnalysisTarget target;
    target.notes = std::vector<TargetNote>{{0.2, 1.0, 69}, {1.0, 1.8, 71}, {2.2, 3.0, 72}};
    target.beats.emplace();
    for (double beat = 0.2; beat < 3.7; beat += 0.4) target.beats->push_back(beat);
    target.subdivision = 1;
    const TakeReport report = analyse_take(samples, rate, target);

    ASSERT_EQ(report.notes.size(), 3u);
    const double sung[] = {57, 59, 60};
    for (std::size_t i = 0; i < 3; ++i) {
        const TakeNote& note = report.notes[i];
        EXPECT_NEAR(note.pitch, sung[i], 0.05) << i;
        ASSERT_TRUE(note.target) << i;
        EXPECT_EQ(*note.target, sung[i]) << i;
        EXPECT_NEAR(note.error, 0.0, 5.0) << i;
        ASSERT_TRUE(note.onset_error) << i;
        EXPECT_LT(std::abs(*note.onset_error), 30.0) << i;
        EXPECT_EQ(report.target_notes[i][2], sung[i]) << i;
    }
    EXPECT_TRUE(report.notes[0].onset);
    EXPECT_FALSE(report.notes[1].onset);
    EXPECT_TRUE(report.notes[2].onset);
    EXPECT_FALSE(report.notes[0].glide);
    ASSERT_TRUE(report.notes[1].glide);
    EXPECT_LT(*report.notes[1].glide, 60.0);
    EXPECT_FALSE(report.notes[2].glide);
    EXPECT_TRUE(report.notes[2].release);
    EXPECT_GT(report.notes[0].level, -10.0);

    EXPECT_EQ(report.intonation.score_matched, 1.0);
    EXPECT_EQ(report.legato.connected, 1.0);
    EXPECT_EQ(report.dynamics.phrases, 2u);
    ASSERT_EQ(report.phrase_spans.size(), 2u);
    EXPECT_NEAR(report.phrase_spans[1].first, 2.2, 0.05);
    ASSERT_TRUE(report.rhythm.ahead_behind_ms);
    EXPECT_LT(std::abs(*report.rhythm.ahead_behind_ms), 30.0);
    EXPECT_TRUE(report.dynamics.range);
    for (const char* key : {"intonation.score_matched", "intonation.tuning", "intonation.release", "legato.connected",
                            "legato.glide_ms", "rhythm.ahead_behind_ms", "rhythm.beat_error_ms",
                            "rhythm.score_ahead_behind_ms", "rhythm.score_onset_error_ms", "dynamics.range",
                            "dynamics.before_onset_db", "vibrato.share"})
        EXPECT_FALSE(report.missing.contains(key)) << key;
    EXPECT_EQ(report.missing.at("rhythm.pulse"), MissingReason::too_few);
}

// Takes against a melody that starts 4 s in (one beat a second, the last note two): what is
// sung tells the octave and the offset only where it is on the melody's notes. A note held on A3
// while the melody moves on is a wrong note, in tune: the melody stays where it was written and
// nothing is flat or sharp throughout; a singer who follows the melody an octave down or 30 cents
// sharp is measured against it.
TEST(AnalyseTake, TheOctaveAndTheOffsetAgainstAMelodyComeFromTheNotesSungOnIt) {
    constexpr std::uint32_t rate = 24000;
    const std::vector<int> major{0, 2, 4, 5, 7, 9, 11, 12, 11, 9, 7, 5, 4, 2, 0};
    const std::vector<int> five{0, 2, 4, 5, 7, 5, 4, 2, 0};
    struct Case {
        const char* name;
        const std::vector<int>* figure;
        int root;
        // The sung pitch in MIDI for the melody's note, or none to hold A3 throughout.
        std::optional<double> follow_offset;
        double shift;   // semitones the melody is reported moved by
        double tuning;  // cents, the offset reported
    };
    const Case cases[] = {
        {"A3 held, major scale from A3", &major, 57, std::nullopt, 0, 0},
        {"A3 held, five notes from E3", &five, 52, std::nullopt, 0, 0},
        {"followed an octave down", &five, 64, -12.0, -12, 0},
        {"followed 30 cents sharp", &five, 52, 0.3, 0, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnalysisTarget target;
        target.notes.emplace();
        for (std::size_t k = 0; k < c.figure->size(); ++k) {
            const double at = 4.0 + double(k);
            const double beats = k + 1 == c.figure->size() ? 2.0 : 1.0;
            target.notes->push_back({at, at + beats, double(c.root + (*c.figure)[k])});
        }
        const double seconds = target.notes->back().end + 0.5;
        auto midi_at = [&](double t) -> double {
            if (!c.follow_offset) return 57.0;
            for (const TargetNote& note : *target.notes)
                if (t < note.end) return note.midi + *c.follow_offset;
            return target.notes->back().midi + *c.follow_offset;
        };
        std::vector<float> samples(std::size_t(seconds * rate));
        double phase = 0;
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const double t = double(i) / rate;
            samples[i] = float(0.3 * std::sin(phase));
            phase = std::fmod(phase + 2 * std::numbers::pi * 440.0 * std::exp2((midi_at(t) - 69) / 12) / rate,
                              2 * std::numbers::pi);
        }
        const TakeReport report = analyse_take(samples, rate, target);
        ASSERT_FALSE(report.notes.empty());
        ASSERT_EQ(report.target_notes.size(), target.notes->size());
        for (std::size_t k = 0; k < target.notes->size(); ++k)
            EXPECT_DOUBLE_EQ(report.target_notes[k][2], (*target.notes)[k].midi + c.shift) << k;
        ASSERT_TRUE(report.intonation.tuning);
        EXPECT_NEAR(*report.intonation.tuning, c.tuning, 5.0);
    }
}

// A held note with a vibrato: the report reads its rate and its width peak to peak, though the
// pitch tracker's points are each the mean over 43 ms (48 kHz) or 23 ms (44.1 kHz) of sound.
TEST(AnalyseTake, AVibratosRateAndWidthAreReadThroughTheTrackersMeans) {
    struct Case {
        std::uint32_t rate;
        double hertz, cents;  // rate of the vibrato, and its peak deviation
    };
    std::vector<Case> cases;
    for (double hertz : {4.5, 5.5, 7.0})
        for (double cents : {30.0, 50.0, 100.0}) cases.push_back({48000, hertz, cents});
    cases.push_back({44100, 5.5, 50.0});
    cases.push_back({44100, 7.0, 100.0});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz: " + std::to_string(c.hertz) + " Hz ±" + std::to_string(c.cents));
        const auto samples = testing::sing({.rate = c.rate, .seconds = 2.5, .start_hertz = 220, .end_hertz = 220,
                                            .vibrato_rate = c.hertz, .vibrato_cents = c.cents});
        const TakeReport report = analyse_take(samples, c.rate, {});
        ASSERT_EQ(report.notes.size(), 1u);
        ASSERT_TRUE(report.vibrato.share && report.vibrato.rate && report.vibrato.extent);
        EXPECT_EQ(*report.vibrato.share, 1.0);
        EXPECT_NEAR(report.vibrato.rate->median, c.hertz, 0.3);
        EXPECT_NEAR(report.vibrato.extent->median, 2 * c.cents, 0.1 * 2 * c.cents);
    }
}

// A held note sung with a vibrato as singers sing it: it sets in after 0.4 s of straight tone, its
// rate wanders (±0.5 Hz) and the level swells twice a cycle by about 7 dB. Its steps of pitch and
// its dips of level come with the vibrato, so the held note is one note from its first point to
// its last, whatever part of a cycle it ends on (no short note is left over at its end).
TEST(AnalyseTake, AHeldNoteWithAWanderingVibratoIsOneNote) {
    struct Case {
        double cents;    // peak deviation: a usual vibrato and a wide one
        double seconds;  // where in a cycle the note ends
    };
    for (const Case& c : {Case{50, 2.5}, Case{50, 2.56}, Case{50, 2.62}, Case{90, 2.5}, Case{90, 2.56}, Case{90, 2.62}}) {
        SCOPED_TRACE("±" + std::to_string(c.cents) + " cents, " + std::to_string(c.seconds) + " s");
        const testing::SungTone tone{.rate = 48000, .seconds = c.seconds, .start_hertz = 220, .end_hertz = 220,
                                     .vibrato_rate = 5.5, .vibrato_cents = c.cents, .vibrato_wobble = 0.5,
                                     .tremolo = 0.4, .vibrato_onset = 0.4};
        const TakeReport report = analyse_take(testing::sing(tone), 48000, {});
        ASSERT_EQ(report.notes.size(), 1u);
        const TakeNote& note = report.notes[0];
        EXPECT_EQ(note.name, "A3");
        EXPECT_NEAR(note.pitch, 57.0, 0.1);
        EXPECT_LT(note.start, 0.15);
        EXPECT_GT(note.end, c.seconds - 0.05);
    }
}

// The same vibrato does not join what is sung as two notes: a step of a semitone that holds, or
// the same pitch sung again after a dip of 20 dB.
TEST(AnalyseTake, AWanderingVibratoKeepsAStepOrARepeatedNoteApart) {
    const testing::SungTone held{.rate = 48000, .seconds = 1.3, .start_hertz = 220, .end_hertz = 220,
                                 .vibrato_rate = 5.5, .vibrato_cents = 50, .vibrato_wobble = 0.5, .tremolo = 0.4,
                                 .vibrato_onset = 0.4};
    testing::SungTone higher = held;
    higher.start_hertz = higher.end_hertz = 220 * std::exp2(1.0 / 12);
    auto step = testing::sing(held);
    const auto second = testing::sing(higher);
    step.insert(step.end(), second.begin(), second.end());
    const TakeReport stepped = analyse_take(step, 48000, {});
    ASSERT_EQ(stepped.notes.size(), 2u);
    EXPECT_NEAR(stepped.notes[0].pitch, 57.0, 0.1);
    EXPECT_NEAR(stepped.notes[1].pitch, 58.0, 0.1);
    EXPECT_NEAR(stepped.notes[1].start, 1.3, 0.1);

    testing::SungTone long_held = held;
    long_held.seconds = 2.6;
    auto again = testing::sing(long_held);
    for (std::size_t i = 0; i < again.size(); ++i) {
        const double from_dip = std::abs(double(i) / 48000 - 1.3);  // 20 dB down for 50 ms, 10 ms ramps
        again[i] *= float(from_dip < 0.025 ? 0.1 : from_dip < 0.035 ? 0.1 + 0.9 * (from_dip - 0.025) / 0.01 : 1.0);
    }
    const TakeReport repeated = analyse_take(again, 48000, {});
    ASSERT_EQ(repeated.notes.size(), 2u);
    EXPECT_NEAR(repeated.notes[0].pitch, 57.0, 0.1);
    EXPECT_NEAR(repeated.notes[1].pitch, 57.0, 0.1);
    EXPECT_NEAR(repeated.notes[1].start, 1.3, 0.05);
}

TEST(MissingReasons, NoiseVerdictShortNotesAndFormants) {
    TakeReport report;
    report.notes.push_back(TakeNote{});
    report.notes[0].end = 0.3;
    AnalysisTarget target;
    target.beats = std::vector<double>{0.0, 0.5};
    struct Case {
        double snr, voiced;
        MissingReason want;
    };
    for (const Case& c : {Case{15, 0.5, MissingReason::too_noisy}, Case{15, 0.95, MissingReason::unreadable},
                          Case{25, 0.5, MissingReason::unreadable}, Case{std::nan(""), 0.5, MissingReason::unreadable}}) {
        report.quality.signal_to_noise = c.snr;
        report.quality.voiced = c.voiced;
        EXPECT_EQ(missing_reasons(report, target).at("rhythm.beat_error_ms"), c.want) << c.snr << " " << c.voiced;
    }
    report.quality.signal_to_noise = 15;
    report.quality.voiced = 0.5;
    auto missing = missing_reasons(report, target);
    EXPECT_EQ(missing.at("legato.connected"), MissingReason::too_few);
    EXPECT_EQ(missing.at("vibrato.rate"), MissingReason::too_short);
    EXPECT_EQ(missing.at("tone.h1h2"), MissingReason::too_noisy);
    EXPECT_EQ(missing.at("intonation.release"), MissingReason::too_noisy);

    report.notes[0].end = 0.1;
    EXPECT_EQ(missing_reasons(report, target).at("tone.h1h2"), MissingReason::too_short);

    report.notes[0].end = 0.5;
    report.tone.h1h2 = Stats{1, 1, 1, 1};
    report.resonance.f1_unreadable = 0.7;
    missing = missing_reasons(report, target);
    EXPECT_EQ(missing.at("resonance.f1"), MissingReason::out_of_range);
    EXPECT_EQ(missing.at("pronunciation.clarity"), MissingReason::out_of_range);
    EXPECT_EQ(missing.at("vibrato.rate"), MissingReason::absent);
    EXPECT_FALSE(missing.contains("tone.h1h2"));
    report.resonance.f1_unreadable = 0.5;
    EXPECT_EQ(missing_reasons(report, target).at("resonance.f1"), MissingReason::too_noisy);

    // Two notes more than 1 s apart: no close pair.
    report.notes.push_back(TakeNote{});
    report.notes[1].start = 1.6;
    report.notes[1].end = 1.8;
    EXPECT_EQ(missing_reasons(report, target).at("intonation.interval_error"), MissingReason::too_few);
}

TEST(StylePlacements, PercentilesAndVerdicts) {
    TakeReport report;
    const MeasureNorm norm{"quality.signal_to_noise", 100, 80, 130, 25, 1.0};
    struct Case {
        double value, percentile;
        Verdict verdict;
    };
    for (const Case& c : {Case{90, 26.083412438166683, Verdict::expected}, Case{140, 95.62500468245479, Verdict::unusual},
                          Case{150, 98.365706098783, Verdict::outside}, Case{50, 0.06780114239556823, Verdict::outside},
                          Case{130, 89.99999314039225, Verdict::expected}, Case{80, 10.000006859607746, Verdict::expected},
                          Case{100, 50.0, Verdict::expected}}) {
        report.quality.signal_to_noise = c.value;
        const auto placement = place_measure(report, norm);
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->percentile, c.percentile) << c.value;
        EXPECT_EQ(placement->verdict, c.verdict) << c.value;
        EXPECT_EQ(placement->value, c.value);
    }
    EXPECT_FALSE(verdict_of(50, 19));
    EXPECT_EQ(verdict_of(2.4999930950760807, 20), Verdict::unusual);
    EXPECT_EQ(verdict_of(std::nextafter(2.4999930950760807, 0.0), 20), Verdict::outside);
    EXPECT_EQ(verdict_of(9.999999999, 20), Verdict::expected);
    EXPECT_EQ(verdict_of(90.000000001, 20), Verdict::unusual);
    EXPECT_EQ(verdict_of(std::nan(""), 20), Verdict::outside);

    // One-sided spreads, and measures the report does not have.
    report.quality.signal_to_noise = 90;
    EXPECT_EQ(place_measure(report, MeasureNorm{"quality.signal_to_noise", 100, 100, 130, 25, 1})->percentile, 0.0);
    report.quality.signal_to_noise = 110;
    EXPECT_EQ(place_measure(report, MeasureNorm{"quality.signal_to_noise", 100, 80, 100, 25, 1})->percentile, 100.0);
    EXPECT_FALSE(place_measure(report, MeasureNorm{"vibrato.share", 1, 0, 2, 25, 1}));
    EXPECT_FALSE(measure_value(report, "Quality.clipped"));
    EXPECT_FALSE(measure_value(report, "quality.clipped "));
    EXPECT_FALSE(measure_value(report, "clipped"));
    report.notes.resize(3);
    report.intonation.notes = 3;
    EXPECT_EQ(measure_value(report, "intonation.notes"), 3.0);
}

TEST(StylePlacements, StandingsInTheBuiltInOrder) {
    TakeReport report;
    report.quality.voiced = 0.5;
    const auto standings = place_styles(report, default_style_norms());
    ASSERT_EQ(standings.size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(standings[i].style, built_in_styles[i]);
        EXPECT_EQ(standings[i].profile, i == 6);
        EXPECT_TRUE(standings[i].placements.empty());
    }
    // Equal weights keep their order; a larger weight goes ahead; only the first entry of a style counts.
    const std::vector<StyleNorms> norms{
        {"pop", {{"quality.voiced", 0.5, 0.4, 0.6, 25, 1.0}, {"quality.clipped", 0, 0, 0, 25, 1.0},
                 {"quality.peak_dbfs", 0, -1, 1, 25, 2.0}, {"vibrato.share", 0, 0, 0, 25, 9.0}}},
        {"pop", {{"quality.voiced", 0.5, 0.4, 0.6, 25, 5.0}}},
        {"unknown", {}}};
    const auto placed = place_styles(report, norms);
    ASSERT_EQ(placed[1].placements.size(), 3u);
    EXPECT_EQ(placed[1].placements[0].measure, "quality.peak_dbfs");
    EXPECT_EQ(placed[1].placements[1].measure, "quality.voiced");
    EXPECT_EQ(placed[1].placements[2].measure, "quality.clipped");
    EXPECT_FALSE(placed[6].profile);
}

}  // namespace
}  // namespace ondrel::voice
