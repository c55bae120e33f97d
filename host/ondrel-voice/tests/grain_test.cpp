/*
 * Tests how roughness is measured in a note and summed up over a take, along with the vowel and
 * tone figures of notes. Subharmonic ratios in dB, sampled along a note, become one NoteGrain or
 * none; grain_section joins these to the notes by index and draws counts, spreads and judgements
 * from them. The ratios come from hand-made lists, from a synthesized voice with and without
 * roughness, or from tone frames already measured. pronunciation_section sums up vowel estimates
 * in a similar way.
 */
#include "ondrel-voice/grain.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ondrel-voice/note_tone.hpp"
#include "ondrel-voice/tone.hpp"
#include "ondrel-voice/tests/vowel_synth.hpp"
#include "ondrel-voice/vowel.hpp"

namespace ondrel::voice {
namespace {

// Two ratios in dB on either side of the limit at -28 dB, above which a sample is grainy. As an
// amplitude, -20 dB is 0.1, the amount expected below.
constexpr double grainy = -20, clean = -40;

// Samples lie 10 ms apart from 0 s, so a place in the list gives its time: index 5 is at 0.05 s.
std::vector<std::pair<double, double>> timed(std::initializer_list<double> ratios) {
    std::vector<std::pair<double, double>> samples;
    for (double r : ratios) samples.emplace_back(0.01 * double(samples.size()), r);
    return samples;
}

SungNote grain_note_of(double start, double end, double spread = 0, double cents = 0) {
    SungNote note;
    note.start = start;
    note.end = end;
    note.spread = spread;
    note.cents = cents;
    return note;
}

NoteGrain grain_of(double start, double end, double amount, std::uint64_t stretches = 1) {
    return NoteGrain{start, end, 0.5, amount, stretches};
}

VowelEstimate vowel_of(const char* letter, double certainty = 0.8) {
    VowelEstimate e;
    e.vowel = letter;
    e.probabilities.fill((1 - certainty) / 4);
    for (std::size_t v = 0; v < 5; ++v)
        if (vowel_letters[v] == e.vowel) e.probabilities[v] = certainty;
    return e;
}

TEST(NoteGrain, FromSubharmonicSamples) {
    EXPECT_FALSE(grain_of_samples(timed({grainy, grainy, clean, grainy, clean}))) << "exactly three grainy samples";
    EXPECT_FALSE(grain_of_samples(timed({})));

    // Four of the eight samples are grainy, one more than the three that were too few above. They
    // form runs at indices 1 to 2 and 4 to 5, and the end is the time of the last grainy sample,
    // not of the one after it.
    const auto half = grain_of_samples(timed({clean, grainy, grainy, clean, grainy, grainy, clean, clean}));
    ASSERT_TRUE(half);
    EXPECT_DOUBLE_EQ(half->share, 0.5);
    EXPECT_DOUBLE_EQ(half->start, 0.01);
    EXPECT_DOUBLE_EQ(half->end, 0.05);
    EXPECT_EQ(half->stretches, 2u);
    EXPECT_NEAR(half->amount, 0.1, 1e-12) << "the median of the grainy ratios as amplitudes";

    const auto runs = grain_of_samples(timed({grainy, clean, grainy, grainy, clean, -27.9}));
    ASSERT_TRUE(runs);
    EXPECT_EQ(runs->stretches, 3u) << "a grainy first sample starts a run; -27.9 dB is grainy";
    const auto two = grain_of_samples(timed({grainy, clean, grainy, grainy, grainy}));
    ASSERT_TRUE(two);
    EXPECT_EQ(two->stretches, 2u);
    EXPECT_FALSE(grain_of_samples(timed({grainy, grainy, grainy, -28, grainy - 100}))) << "-28 dB is not grainy";
}

TEST(NoteGrain, OfASynthesizedRoughVoice) {
    const std::uint32_t rate = 48000;
    const auto rough = testing::all_pole_vowel({.seconds = 1.0, .hertz = 200, .rough = 0.6});
    const auto smooth = testing::all_pole_vowel({.seconds = 1.0, .hertz = 200});
    std::vector<PitchPoint> points;
    for (std::size_t i = 0; i < 200; ++i) points.push_back(PitchPoint{200.0, 0.005 * double(i), 1});
    const SungNote note = grain_note_of(0.2, 0.8, 0, 1200 * std::log2(200.0 / 440));
    FftPlanner planner;
    const auto grain = note_grain(planner, note, points, rough, rate);
    ASSERT_TRUE(grain);
    EXPECT_GT(grain->share, 0.9);
    EXPECT_EQ(grain->stretches, 1u);
    EXPECT_NEAR(grain->start, 0.2, 1e-9);
    // The end is the time of a grainy sample, and samples are 10 ms apart, so it may fall one step
    // short of the note's end.
    EXPECT_NEAR(grain->end, 0.8, 0.011);
    EXPECT_FALSE(note_grain(planner, note, points, smooth, rate));

    // Where the pitch four periods either side is unvoiced, nothing is measured.
    for (auto& p : points)
        if (p.time > 0.21) p.hertz.reset();
    // Four periods of 200 Hz are 20 ms, so even the first sample at 0.2 s needs the pitch at 0.22
    // s, which is now unvoiced; later samples reach further still.
    EXPECT_FALSE(note_grain(planner, note, points, rough, rate));
}

TEST(NoteGrain, TakesTheRatiosOfToneFramesMeasuredOnTheSameSample) {
    const std::uint32_t rate = 48000;
    const auto rough = testing::all_pole_vowel({.seconds = 1.0, .hertz = 200, .rough = 0.6});
    const auto smooth = testing::all_pole_vowel({.seconds = 1.0, .hertz = 200});
    std::vector<PitchPoint> points;
    for (std::size_t i = 0; i < 200; ++i) points.push_back(PitchPoint{200.0, 0.005 * double(i), 1});
    const std::vector<SungNote> notes{grain_note_of(0.2, 0.8, 0, 1200 * std::log2(200.0 / 440))};
    FftPlanner planner;

    // Tone frames measured on the take give the same grains as measuring every sample.
    const NoteTones tones = measure_note_tones(planner, rough, rate, points, notes, 5500);
    // With no frames to take ratios from, the shared call would have to measure each sample
    // itself, and the comparisons below would prove nothing.
    ASSERT_FALSE(tones.frames[0].empty());
    const auto alone = note_grains(planner, notes, points, rough, rate);
    const auto shared = note_grains(planner, notes, points, rough, rate, tones.frames);
    ASSERT_TRUE(alone[0] && shared[0]);
    EXPECT_EQ(shared[0]->start, alone[0]->start);
    EXPECT_EQ(shared[0]->end, alone[0]->end);
    EXPECT_EQ(shared[0]->share, alone[0]->share);
    EXPECT_EQ(shared[0]->amount, alone[0]->amount);
    EXPECT_EQ(shared[0]->stretches, alone[0]->stretches);

    // A ratio given for a moment is taken as it stands; one given for another f0 is not.
    std::vector<ToneFrame> given;
    for (double t = 0.2; t <= 0.8; t += 0.01) {
        ToneFrame& frame = given.emplace_back();
        frame.time = t;
        frame.hertz = 200;
        frame.subharmonics = grainy;
    }
    // The take is the smooth one, which gives no grain when measured, so a share of 1 can come
    // only from the ratios in the frames.
    const auto planted = note_grains(planner, notes, points, smooth, rate, std::vector<std::vector<ToneFrame>>{given});
    ASSERT_TRUE(planted[0]);
    EXPECT_EQ(planted[0]->share, 1.0);
    EXPECT_NEAR(planted[0]->amount, 0.1, 1e-12);
    // At 201 Hz the frames no longer fit the 200 Hz of the pitch points, so their ratios are
    // passed over and the smooth take decides.
    for (ToneFrame& frame : given) frame.hertz = 201;
    EXPECT_FALSE(note_grains(planner, notes, points, smooth, rate, std::vector<std::vector<ToneFrame>>{given})[0]);
}

TEST(NoteTone, VowelsAndMedians) {
    EXPECT_FALSE(note_vowel({}));
    ToneFrame a, b, c;
    a.hertz = b.hertz = c.hertz = 200;
    a.f1 = Formant{700, 80};
    a.f2 = Formant{1200, 90};
    b.f1 = Formant{720, 80};
    b.f2 = Formant{1180, 90};
    c.f1 = Formant{300, 80};  // no F2: left out of the pairs
    const std::vector<ToneFrame> only_f1{c};
    EXPECT_FALSE(note_vowel(only_f1));
    const std::vector<ToneFrame> frames{a, b, c};
    const auto vowel = note_vowel(frames);
    ASSERT_TRUE(vowel);
    EXPECT_EQ(vowel->vowel, "a");
    // Of two middle values the upper one is taken, and for each formant by itself, so the pair of
    // 720 and 1200 occurs in no single frame.
    EXPECT_EQ(vowel->distance, judge_vowel(720, 1200).distance) << "nearest-rank medians of 700/720 and 1180/1200";

    a.h1h2 = 3;
    b.h1h2 = std::numeric_limits<double>::quiet_NaN();
    c.h1h2 = 5;
    const std::vector<ToneFrame> levels{a, b, c};
    // NaN is dropped before the median is taken: 3 and 5 remain, and the upper one wins. The
    // infinity below is dropped too, leaving 7, 8 and 9.
    EXPECT_EQ(note_h1h2(levels), 5.0);
    EXPECT_FALSE(note_h1h2({}));
    const std::vector<double> cpps{7, std::numeric_limits<double>::infinity(), 9, 8};
    EXPECT_EQ(note_cpps(cpps), 8.0);
    EXPECT_FALSE(note_cpps({}));
}

TEST(GrainSection, CountsSpreadsAndJudgements) {
    const std::vector<SungNote> notes{grain_note_of(0, 1, 12), grain_note_of(1, 2, 12),
                                      grain_note_of(2, 3, 8), grain_note_of(3, 4, 8)};
    std::vector<std::optional<NoteGrain>> grains{grain_of(0.2, 0.9, 0.1), grain_of(1.1, 1.5, 0.1), std::nullopt,
                                                 std::nullopt};
    Grain g = grain_section(notes, grains);
    EXPECT_EQ(g.grainy_notes, 2u);
    EXPECT_EQ(g.consistency, 0.0) << "equal amounts";
    EXPECT_EQ(g.grainy_spread, 12.0);
    EXPECT_EQ(g.clean_spread, 8.0);
    EXPECT_FALSE(g.wavering) << "12 cents is not more than 8 + 5";
    EXPECT_FALSE(g.random);
    ASSERT_TRUE(g.grain_onset && g.grain_offset);
    // Onsets run from the note's start to the grain's, 0.2 and 0.1 s; offsets from the grain's end
    // to the note's, 0.1 and 0.5 s. The upper of each two is the median.
    EXPECT_NEAR(g.grain_onset->median, 0.2, 1e-12);
    EXPECT_NEAR(g.grain_offset->median, 0.5, 1e-12);

    // Only grainy notes: wavering with 12 cents.
    const std::vector<SungNote> wavering_notes{notes[0], notes[1]};
    g = grain_section(wavering_notes, grains);
    EXPECT_TRUE(g.wavering);
    EXPECT_FALSE(g.clean_spread);

    // Uneven amounts: consistency is the coefficient of variation.
    grains[1] = grain_of(1.1, 1.5, 0.3);
    g = grain_section(notes, grains);
    // Amounts of 0.1 and 0.3 have a mean of 0.2 and a deviation of 0.1, dividing by n and not n -
    // 1, hence 0.5. With 0.4 below it is 0.15 / 0.25 = 0.6, which passes the limit.
    EXPECT_NEAR(*g.consistency, 0.5, 1e-12);
    EXPECT_FALSE(g.random) << "0.5 is not above 0.5";
    grains[1] = grain_of(1.1, 1.5, 0.4);
    EXPECT_TRUE(grain_section(notes, grains).random);

    // One grainy note: no consistency; random from its stretches alone.
    const std::vector<std::optional<NoteGrain>> one{grain_of(0.2, 0.9, 0.1, 3)};
    g = grain_section(notes, one);
    EXPECT_EQ(g.grainy_notes, 1u);
    EXPECT_FALSE(g.consistency);
    EXPECT_TRUE(g.random) << "three stretches";
    EXPECT_EQ(g.clean_spread, 8.0) << "notes past the grains are clean";
    const std::vector<std::optional<NoteGrain>> two_stretches{grain_of(0.2, 0.9, 0.1, 2)};
    EXPECT_FALSE(grain_section(notes, two_stretches).random);

    const Grain none = grain_section(notes, {});
    EXPECT_EQ(none.grainy_notes, 0u);
    EXPECT_FALSE(none.grainy_spread || none.grain_onset || none.consistency || none.random || none.wavering);
}

TEST(PronunciationSection, MainVowelClarityAndConsistency) {
    const std::vector<VowelEstimate> aaoo{vowel_of("a"), vowel_of("a"), vowel_of("o"), vowel_of("o")};
    // Ties go to the later letter, so o beats a at two each. With no estimates the counts are all
    // 0 and u comes back, so a caller has to look at the count before using the letter.
    const auto [letter, count] = main_vowel(aaoo);
    EXPECT_EQ(letter, "o");
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(main_vowel({}), (std::pair<std::string, std::uint64_t>{"u", 0}));

    const std::vector<std::optional<VowelEstimate>> notes{vowel_of("a", 0.9), std::nullopt, vowel_of("a", 0.7),
                                                          vowel_of("o", 0.6), vowel_of("o", 0.6)};
    const Pronunciation p = pronunciation_section(notes);
    ASSERT_TRUE(p.main_vowel);
    EXPECT_EQ(p.main_vowel->first, "o");
    // The note without an estimate drops out of the total: two of four judged notes are o, which
    // gives 0.5 and not 2 / 5.
    EXPECT_DOUBLE_EQ(p.main_vowel->second, 0.5);
    EXPECT_DOUBLE_EQ(*p.consistency, 0.5);
    EXPECT_NEAR(*p.clarity, (0.9 + 0.7 + 0.6 + 0.6) / 4, 1e-12);
    EXPECT_EQ(present_vowels(notes).size(), 4u);

    const std::vector<std::optional<VowelEstimate>> unjudged{std::nullopt, std::nullopt};
    const Pronunciation none = pronunciation_section(unjudged);
    EXPECT_FALSE(none.clarity || none.consistency || none.main_vowel);

    const std::vector<std::optional<VowelEstimate>> mostly_i{vowel_of("i"), vowel_of("i"), vowel_of("e")};
    EXPECT_EQ(pronunciation_section(mostly_i).main_vowel->first, "i");
}

}  // namespace
}  // namespace ondrel::voice
