#include "ondrel-voice/notes.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <vector>

namespace ondrel::voice {
namespace {

constexpr double hop = 0.005;

double hertz_of(double cents) { return 440.0 * std::exp2(cents / 1200.0); }

// A track of `frames` points at 5 ms whose pitch (cents, or none) comes from `cents_at(i)`.
std::vector<PitchPoint> notes_track_of(std::size_t frames,
                                       const std::function<std::optional<double>(std::size_t)>& cents_at) {
    std::vector<PitchPoint> track;
    for (std::size_t i = 0; i < frames; ++i) {
        PitchPoint p;
        p.time = static_cast<double>(i) * hop;
        if (const auto c = cents_at(i)) p.hertz = hertz_of(*c);
        track.push_back(p);
    }
    return track;
}

// Silence before and after keeps every run inside the track.
std::vector<PitchPoint> voiced_block(std::size_t before, std::size_t voiced, std::size_t after, double cents = 0) {
    return notes_track_of(before + voiced + after, [=](std::size_t i) -> std::optional<double> {
        if (i < before || i >= before + voiced) return std::nullopt;
        return cents;
    });
}

const NoteOptions plain{false, 5.0, 0.1, 90.0};

TEST(FitVibrato, FindsRateExtentAndFit) {
    struct Case {
        double rate, amplitude;
        bool vibrato;
        double want_rate, want_extent, want_rms;
    };
    const Case cases[] = {
        {6.0, 30.0, true, 6.0, 60.0, 0.0},
        {6.0, 20.0, false, 0.0, 0.0, 20.0 / std::numbers::sqrt2},
        {5.1, 30.0, true, 5.1, 60.0, 0.0},
    };
    for (const Case& c : cases) {
        std::vector<double> t, y;
        for (int i = 0; i <= 200; ++i) {
            t.push_back(i * hop);
            y.push_back(250.0 + c.amplitude * std::sin(2 * std::numbers::pi * c.rate * t.back()));
        }
        const PitchFit fit = fit_vibrato(t, y);
        ASSERT_EQ(fit.vibrato.has_value(), c.vibrato) << c.rate << " " << c.amplitude;
        if (c.vibrato) {
            EXPECT_NEAR(fit.vibrato->rate, c.want_rate, 1e-9);
            EXPECT_NEAR(fit.vibrato->extent, c.want_extent, 1e-6);
            EXPECT_NEAR(fit.vibrato->fit, 1.0, 1e-9);
            EXPECT_NEAR(fit.centre, 250.0, 1e-6);
            EXPECT_NEAR(fit.rms, 0.0, 1e-6);
        } else {
            EXPECT_NEAR(fit.rms, c.want_rms, 0.5);
            EXPECT_NEAR(fit.rms, 14.0, 0.3);
        }
    }
}

// Points that are each the mean pitch over a span of sound (as the pitch tracker's are) show a
// swing of rate f at sin(x)/x of its width, x = π·f·span; the fit reads the voice's swing, and
// the 50 cents a vibrato needs are the voice's.
TEST(FitVibrato, ReadsTheVoicesSwingThroughPointsThatAreMeansOverASpan) {
    struct Case {
        double rate, amplitude, span;
        bool vibrato;
    };
    const Case cases[] = {
        {5.5, 50.0, 2048.0 / 48000, true},   // the tracker's span at 48 kHz: the points swing ±45.6
        {7.0, 100.0, 2048.0 / 48000, true},  // ±86
        {4.5, 30.0, 1024.0 / 44100, true},   // at 44.1 kHz: ±29.4
        {5.5, 26.0, 2048.0 / 48000, true},   // ±23.7 in the points: the voice's 52 cents count
        {5.5, 24.0, 2048.0 / 48000, false},  // 48 cents
        {6.0, 30.0, 0.0, true},              // points of the pitch at their instant
    };
    for (const Case& c : cases) {
        const double seen = swing_seen(c.rate, c.span);
        std::vector<double> t, y;
        for (int i = 0; i <= 200; ++i) {
            t.push_back(i * hop);
            y.push_back(250.0 + seen * c.amplitude * std::sin(2 * std::numbers::pi * c.rate * t.back()));
        }
        const PitchFit fit = fit_vibrato(t, y, c.span);
        ASSERT_EQ(fit.vibrato.has_value(), c.vibrato) << c.rate << " Hz ±" << c.amplitude;
        if (!c.vibrato) continue;
        EXPECT_NEAR(fit.vibrato->rate, c.rate, 1e-9);
        EXPECT_NEAR(fit.vibrato->extent, 2 * c.amplitude, 1e-6) << c.rate << " Hz ±" << c.amplitude;
        EXPECT_NEAR(fit.vibrato->fit, 1.0, 1e-9);
        EXPECT_NEAR(fit.rms, 0.0, 1e-6);
    }
    EXPECT_EQ(swing_seen(5.5, 0.0), 1.0);
    EXPECT_NEAR(swing_seen(5.5, 2048.0 / 48000), 0.912, 0.001);
}

TEST(FitVibrato, LinesShortStretchesAndFewPointsHaveNone) {
    std::vector<double> t, glide, wobble;
    for (int i = 0; i < 100; ++i) {
        t.push_back(i * hop);
        glide.push_back(10.0 + 100.0 * t.back());
        wobble.push_back(40.0 * std::sin(2 * std::numbers::pi * 6.0 * t.back()));
    }
    const PitchFit line = fit_vibrato(t, glide);
    EXPECT_FALSE(line.vibrato);
    EXPECT_NEAR(line.rms, 0.0, 1e-9);
    EXPECT_NEAR(line.centre, 10.0 + 100.0 * t.back() / 2, 1e-9);
    // 7 points, and a stretch of 0.2 s (D·9 < 2): never a vibrato.
    EXPECT_FALSE(fit_vibrato(std::span(t).first(7), std::span(wobble).first(7)).vibrato);
    EXPECT_FALSE(fit_vibrato(std::span(t).first(41), std::span(wobble).first(41)).vibrato);
}

TEST(SegmentNotes, DegenerateTracksGiveNothing) {
    EXPECT_TRUE(segment_notes(plain, voiced_block(0, 1, 0), nullptr).empty());
    std::vector<PitchPoint> same(2);
    same[0].hertz = same[1].hertz = 440.0;
    EXPECT_TRUE(segment_notes(plain, same, nullptr).empty());
    EXPECT_TRUE(segment_notes(plain, voiced_block(10, 0, 10), nullptr).empty());
}

TEST(SegmentNotes, ShortestNoteAndGapsInARun) {
    EXPECT_TRUE(segment_notes(plain, voiced_block(5, 15, 5), nullptr).empty());
    const auto one = segment_notes(plain, voiced_block(5, 17, 5, 120.0), nullptr);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].start, 0.025, 1e-12);
    EXPECT_NEAR(one[0].end, 0.025 + 17 * hop, 1e-12);
    EXPECT_NEAR(one[0].cents, 120.0, 1e-9);
    EXPECT_EQ(one[0].attack, 0.0);

    for (const std::size_t gap : {6u, 7u}) {
        const auto track = notes_track_of(100 + gap, [&](std::size_t i) -> std::optional<double> {
            if (i >= 50 && i < 50 + gap) return std::nullopt;
            return 0.0;
        });
        EXPECT_EQ(segment_notes(plain, track, nullptr).size(), gap == 6 ? 1u : 2u) << gap;
    }
}

TEST(SegmentNotes, AttackAndBodyOfALongNote) {
    // 0.3 s: 60 points, the first 16 sung 50 cents low, the body 16..53 (n − 7), the last 6 dropped.
    const auto track = notes_track_of(60, [](std::size_t i) -> std::optional<double> {
        if (i < 16) return -50.0;
        if (i >= 54) return 40.0;
        return 0.0;
    });
    const auto notes = segment_notes(plain, track, nullptr);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NEAR(notes[0].cents, 0.0, 1e-9);
    EXPECT_NEAR(notes[0].attack, -50.0, 1e-9);
    EXPECT_NEAR(notes[0].spread, 0.0, 1e-9);
}

TEST(SegmentNotes, ALongNoteWithoutABodyIsMeasuredOnAllItsPoints) {
    // 0.33 s but only 12 voiced points in gaps of 6: e + g leaves no body.
    const auto track = notes_track_of(67, [](std::size_t i) -> std::optional<double> {
        return i % 6 == 0 ? std::optional<double>(230.0) : std::nullopt;
    });
    const auto notes = segment_notes(plain, track, nullptr);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NEAR(notes[0].cents, 230.0, 1e-9);
    EXPECT_EQ(notes[0].attack, 0.0);
}

TEST(SegmentNotes, StepCuts) {
    for (const double step : {100.0, 80.0}) {
        const auto track =
            notes_track_of(120, [&](std::size_t i) -> std::optional<double> { return i < 60 ? 0.0 : step; });
        const auto notes = segment_notes(plain, track, nullptr);
        if (step == 100.0) {
            ASSERT_EQ(notes.size(), 2u);
            EXPECT_NEAR(notes[0].end, 60 * hop, 1e-12);
            EXPECT_NEAR(notes[1].start, 60 * hop, 1e-12);
            EXPECT_NEAR(notes[1].cents, 100.0, 1e-9);
        } else {
            EXPECT_EQ(notes.size(), 1u);
        }
    }
    // 39 points can never be cut, however large the step.
    const auto short_run =
        notes_track_of(39, [](std::size_t i) -> std::optional<double> { return i < 20 ? 0.0 : 1000.0; });
    EXPECT_EQ(segment_notes(plain, short_run, nullptr).size(), 1u);
}

TEST(SegmentNotes, AWideVibratoIsJoinedIntoOneNote) {
    const auto track = notes_track_of(200, [](std::size_t i) -> std::optional<double> {
        return 100.0 * std::sin(2 * std::numbers::pi * 6.0 * static_cast<double>(i) * hop);
    });
    const auto notes = segment_notes(plain, track, nullptr);
    ASSERT_EQ(notes.size(), 1u);
    ASSERT_TRUE(notes[0].vibrato);
    EXPECT_NEAR(notes[0].vibrato->rate, 6.0, 0.06);
    EXPECT_NEAR(notes[0].vibrato->extent, 200.0, 5.0);
}

// A held note's vibrato swells and slows as singers' do: the step cuts then fall only where the
// swing is widest, leaving long stretches between them, and one sinusoid no longer fits the whole
// note; it stays one note. Two such notes a minor third apart stay two.
TEST(SegmentNotes, AHeldVibratoThatSwellsOrSlowsStaysOneNote) {
    const auto vibrato = [](double t, double extent, double rate, double drift) {
        const double swing = extent + 10.0 * std::sin(2 * std::numbers::pi * 0.5 * t);
        return swing * std::sin(2 * std::numbers::pi * (rate + drift * t) * t);
    };
    const auto swelling = notes_track_of(600, [&](std::size_t i) -> std::optional<double> {
        return vibrato(static_cast<double>(i) * hop, 85.0, 6.0, 0.0);
    });
    const auto slowing = notes_track_of(600, [&](std::size_t i) -> std::optional<double> {
        return vibrato(static_cast<double>(i) * hop, 90.0, 5.8, -0.13);
    });
    for (const auto* track : {&swelling, &slowing}) {
        const auto notes = segment_notes(plain, *track, nullptr);
        ASSERT_EQ(notes.size(), 1u) << (track == &swelling ? "swelling" : "slowing");
        EXPECT_TRUE(notes[0].vibrato);
        EXPECT_NEAR(notes[0].cents, 0.0, 15.0);
    }
    const auto two = notes_track_of(600, [&](std::size_t i) -> std::optional<double> {
        const double t = static_cast<double>(i) * hop;
        return (i < 300 ? 0.0 : 300.0) + vibrato(t, 85.0, 6.0, 0.0);
    });
    const auto notes = segment_notes(plain, two, nullptr);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NEAR(notes[1].cents - notes[0].cents, 300.0, 20.0);
}

// A wide vibrato whose rate wanders from 4.5 to 6.5 Hz and back: no one sinusoid fits it for
// long, but its centre holds across every step cut, so it is one note to its last point, whatever
// part of a cycle it ends on (no short note left over). The same vibrato over a held step of a
// semitone is two notes.
TEST(SegmentNotes, AVibratoWhoseRateWandersStaysOneNoteToItsEnd) {
    const auto wandering = [](std::size_t i, double extent) {
        const double t = static_cast<double>(i) * hop;
        const double phase = 2 * std::numbers::pi * 5.5 * t + 1.0 / 0.7 * (1 - std::cos(2 * std::numbers::pi * 0.7 * t));
        return extent * std::sin(phase);
    };
    for (const double extent : {90.0, 100.0})
        for (const std::size_t frames : {400u, 420u, 440u, 460u, 480u}) {
            const auto track = notes_track_of(frames, [&](std::size_t i) -> std::optional<double> { return wandering(i, extent); });
            const auto notes = segment_notes(plain, track, nullptr);
            ASSERT_EQ(notes.size(), 1u) << "±" << extent << " cents, " << frames << " frames";
            EXPECT_NEAR(notes[0].end, static_cast<double>(frames) * hop, 1e-9);
            EXPECT_NEAR(notes[0].cents, 0.0, 10.0);
        }
    const auto step = notes_track_of(480, [&](std::size_t i) -> std::optional<double> {
        return (i < 240 ? 0.0 : 100.0) + wandering(i, 90.0);
    });
    const auto notes = segment_notes(plain, step, nullptr);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_NEAR(notes[1].cents - notes[0].cents, 100.0, 20.0);
    EXPECT_NEAR(notes[1].start, 240 * hop, 0.1);
}

TEST(SegmentNotes, LevelDipsSplitARepeatedPitch) {
    const NoteOptions dips{true, 5.0, 0.1, 90.0};
    const auto track = voiced_block(0, 120, 0, 50.0);
    for (const double dip : {6.0, 4.0}) {
        std::vector<double> levels(120, -20.0);
        for (std::size_t i = 58; i <= 62; ++i) levels[i] = -20.0 - dip + std::abs(static_cast<double>(i) - 60.0) * 0.1;
        const auto notes = segment_notes(dips, track, &levels);
        ASSERT_EQ(notes.size(), dip == 6.0 ? 2u : 1u) << dip;
        if (notes.size() == 2) {
            EXPECT_NEAR(notes[0].end, 60 * hop, 1e-12);
            EXPECT_NEAR(notes[1].start, 60 * hop, 1e-12);
        }
    }
    // A dip on points 14..16 is cut at 16; one near the end of the piece is not cut at all.
    std::vector<double> early(120, -20.0);
    early[14] = early[15] = early[16] = -30.0;
    const auto cut = segment_notes(dips, track, &early);
    ASSERT_EQ(cut.size(), 2u);
    EXPECT_NEAR(cut[1].start, 16 * hop, 1e-12);
    std::vector<double> late(120, -20.0);
    late[110] = -30.0;
    EXPECT_EQ(segment_notes(dips, track, &late).size(), 1u);
    // Levels that end early: the −120 dB points after them have nothing louder behind.
    std::vector<double> ends(60, -20.0);
    EXPECT_EQ(segment_notes(dips, track, &ends).size(), 1u);
}

}  // namespace
}  // namespace ondrel::voice
