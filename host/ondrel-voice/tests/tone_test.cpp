/*
 * Follows the tone measures from single frames up to a whole take. Frames and cepstral values are
 * gathered at chosen moments inside each note, then reduced to medians, counts and shares in the
 * tone and resonance sections. The register tests look instead for a pitch jump that comes with a
 * change of tone. Pitch tracks are generated from formulas rather than detected, so a failure
 * points at the tone code and not at pitch tracking.
 */
#include "ondrel-voice/tone.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "ondrel-voice/tests/vowel_synth.hpp"

namespace ondrel::voice {
namespace {

// A pitch point every 5 ms over `seconds`, voiced at hertz(t) where that is above 0.
std::vector<PitchPoint> tone_track_of(double seconds, const std::function<double(double)>& hertz) {
    std::vector<PitchPoint> points;
    // Times come from the index, so they stay on the 5 ms grid without drift. A track function
    // marks a moment as unvoiced by returning 0.
    for (std::size_t i = 0; 0.005 * double(i) < seconds; ++i) {
        const double t = 0.005 * double(i);
        const double h = hertz(t);
        points.push_back(PitchPoint{h > 0 ? std::optional(h) : std::nullopt, t, h > 0 ? 1.0f : 0.0f});
    }
    return points;
}

SungNote tone_note_of(double start, double end) {
    SungNote note;
    note.start = start;
    note.end = end;
    return note;
}

ToneFrame frame_at(double hertz, std::optional<double> f1 = std::nullopt) {
    ToneFrame frame;
    frame.hertz = hertz;
    // Without an F1 argument the optional stays empty, which stands for a frame where no first
    // formant was found.
    if (f1) frame.f1 = Formant{*f1, 80};
    return frame;
}

TEST(ToneSection, MomentsInsideNotes) {
    const auto take = testing::all_pole_vowel({.seconds = 2.0, .hertz = 200});
    const auto points = tone_track_of(2.0, [](double) { return 200.0; });
    FftPlanner planner;
    // The last note lies earliest in time on purpose: results must follow the order of the notes,
    // not of their times.
    const std::vector<SungNote> notes{tone_note_of(1.0, 1.2), tone_note_of(1.5, 1.61),
                                      tone_note_of(0.2, 0.4)};
    const NoteTones tones = measure_note_tones(planner, take, 48000, points, notes, 5500);
    ASSERT_EQ(tones.frames.size(), 3u);
    ASSERT_EQ(tones.cpps.size(), 3u);
    ASSERT_EQ(tones.frames[0].size(), 5u);
    // Moments are 20 ms apart, every fourth pitch point, and keep clear of the note's edges: the
    // first comes 80 ms after its start and the last 40 ms before its end.
    const double want[] = {1.08, 1.10, 1.12, 1.14, 1.16};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(tones.frames[0][i].time, want[i], 1e-9);
    EXPECT_TRUE(tones.frames[1].empty()) << "a note of 0.11 s gets no tone frame";
    EXPECT_EQ(tones.frames[2].size(), 5u);
    EXPECT_EQ(tones.cpps[0].size(), 5u);
    EXPECT_EQ(tones.cpps[1].size(), 0u);
    EXPECT_EQ(tones.cpps[2].size(), 5u);
    for (const auto& values : tones.cpps)
        for (double v : values) EXPECT_GT(v, 5);

    const Tone tone = tone_section(tones, {});
    ASSERT_TRUE(tone.h1h2 && tone.cpps && tone.hnr && tone.alpha && tone.centroid);
    // Five moments from each of the two longer notes are pooled; the short note adds none.
    EXPECT_EQ(tone.h1h2->count, 10u);
    EXPECT_EQ(tone.cpps->count, 10u);
    EXPECT_EQ(tone.breathiness.cpps, tone.cpps->median);
    EXPECT_EQ(tone.pressedness.alpha, tone.alpha->median);
    const Resonance resonance = resonance_section(tones);
    ASSERT_TRUE(resonance.f1 && resonance.f2);
    EXPECT_NEAR(resonance.f1->median, 700, 50);
    EXPECT_NEAR(resonance.f2->median, 1220, 60);
    // This value is measured with the resonance, and both sections must report the same median.
    EXPECT_EQ(tone.pressedness.spr, resonance.spr->median);
    EXPECT_EQ(resonance.f1_unreadable, 0.0);

    // Unvoiced points are passed over.
    const auto silent_points = tone_track_of(2.0, [](double t) { return t < 1.1 ? 200.0 : 0.0; });
    const NoteTones partly = measure_note_tones(planner, take, 48000, silent_points, notes, 5500);
    // Voicing ends at 1.1 s, so of the five moments only 1.08 s is left.
    EXPECT_EQ(partly.frames[0].size(), 1u);
}

TEST(ToneSection, SharesAndAbsentMeasures) {
    // Every frame above 350 Hz and none with an F1.
    NoteTones high{{{frame_at(400), frame_at(500)}, {frame_at(360)}}, {{1, 2}, {3}}};
    Resonance r = resonance_section(high);
    // At these pitches F1 counts as unreadable, so its share is 1. With no F1 to compare, the two
    // tuning shares are absent rather than 0.
    EXPECT_EQ(r.f1_unreadable, 1.0);
    EXPECT_FALSE(r.r1_on_f0);
    EXPECT_FALSE(r.r1_on_2f0);
    EXPECT_FALSE(r.f1);

    // F1 within 50 Hz of f0 in one frame, of 2·f0 in another, neither in the third.
    NoteTones mixed{{{frame_at(300, 340), frame_at(300, 650), frame_at(300, 800), frame_at(200)}}, {{1, 2, 3, 4}}};
    // 340 is 40 Hz from f0, and 650 is exactly 50 Hz from 2·f0, which still counts. The frame at
    // 200 Hz has no F1 and is left out of the divisor, hence thirds and not quarters; being below
    // 350 Hz, it does not count as unreadable either.
    r = resonance_section(mixed);
    EXPECT_DOUBLE_EQ(*r.r1_on_f0, 1.0 / 3);
    EXPECT_DOUBLE_EQ(*r.r1_on_2f0, 1.0 / 3);
    EXPECT_DOUBLE_EQ(*r.f1_unreadable, 0.0);
    EXPECT_EQ(r.f1->count, 3u);

    // Optional measures count only where present; non-finite values drop out.
    mixed.frames[0][0].h1h2_corrected = 4;
    mixed.frames[0][1].h1h2_corrected = std::numeric_limits<double>::quiet_NaN();
    mixed.cpps[0][3] = std::numeric_limits<double>::infinity();
    const Tone tone = tone_section(mixed, {});
    // Two frames carry the corrected value but one is NaN, so the median rests on the single 4.
    // Likewise one of the four cepstral values is infinite and three remain.
    EXPECT_EQ(tone.h1h2_corrected->count, 1u);
    EXPECT_EQ(tone.breathiness.h1h2_corrected, 4.0);
    EXPECT_EQ(tone.cpps->count, 3u);
    EXPECT_FALSE(tone.h1a3);

    const Tone none = tone_section({}, {});
    EXPECT_FALSE(none.h1h2 || none.cpps || none.breathiness.cpps || none.pressedness.spr);
    const Resonance nothing = resonance_section({});
    EXPECT_FALSE(nothing.f1_unreadable || nothing.spr || nothing.r1_on_f0);
}

// A take held at 440 Hz (0 cents), gliding over 20 ms to `cents`, then held there; the fundamental
// is `boost` times as loud on the second side.
struct Register {
    double cents;
    double boost;
};

std::vector<float> register_take(const Register& change) {
    // 1200 cents make an octave, so 200 cents above 440 Hz is about 493.9 Hz.
    const double to = 440 * std::exp2(change.cents / 1200);
    return testing::sing_vowel(testing::Vowel{}, {{.seconds = 0.6, .start_hertz = 440},
                                                  {.seconds = 0.02, .start_hertz = 440, .end_hertz = to},
                                                  {.seconds = 0.6, .start_hertz = to, .fundamental_gain = change.boost}});
}

std::vector<PitchPoint> register_track(double cents, double seconds = 1.22) {
    const double to = 440 * std::exp2(cents / 1200);
    return tone_track_of(seconds, [=](double t) {
        // Repeats the pitch of register_take piece by piece, including its exponential 20 ms
        // glide. The stretch lengths there and the times here must be changed together.
        if (t < 0.6) return 440.0;
        if (t < 0.62) return 440 * std::pow(to / 440, (t - 0.6) / 0.02);
        return to;
    });
}

TEST(RegisterBreaks, AJumpWithAChangeOfTone) {
    FftPlanner planner;
    // A boost of 4 raises the first harmonic by about 12 dB after the jump, well past the change
    // of 6 checked below.
    const auto breaking = voice_breaks(planner, register_take({200, 4}), 48000, register_track(200), 5500);
    ASSERT_EQ(breaking.size(), 1u) << "one change, however many positions see it";
    EXPECT_NEAR(breaking[0].time, 0.6, 0.04);
    // The pitches on both sides are in cents relative to 440 Hz, so the take starts at 0.
    EXPECT_NEAR(breaking[0].from, 0, 1e-9);
    EXPECT_NEAR(breaking[0].to, 200, 1e-9);
    // Only the size is checked; the sign of the change is left open.
    EXPECT_GE(std::abs(breaking[0].change), 6);

    // Each of these two cases meets one condition and misses the other: first a 200 cent jump
    // without a boost, then a boost with too small a jump. A break needs both.
    EXPECT_TRUE(voice_breaks(planner, register_take({200, 1}), 48000, register_track(200), 5500).empty())
        << "the same tone on both sides";
    EXPECT_TRUE(voice_breaks(planner, register_take({140, 4}), 48000, register_track(140), 5500).empty())
        << "140 cents is no register change";
}

TEST(RegisterBreaks, ShortTracks) {
    FftPlanner planner;
    const auto take = register_take({200, 4});
    // The slice taken from this track covers 0.50 to 0.73 s, so it contains the jump at 0.6 s and
    // only its shortness keeps the break from being found.
    auto points = register_track(200);
    // 47 points around the change: i + 27 reaches the end at once.
    std::vector<PitchPoint> short_track(points.begin() + 100, points.begin() + 147);
    EXPECT_TRUE(voice_breaks(planner, take, 48000, short_track, 5500).empty());
    EXPECT_TRUE(voice_breaks(planner, take, 48000, {}, 5500).empty());
}

}  // namespace
}  // namespace ondrel::voice
