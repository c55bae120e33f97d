// The tone, grain, resonance and pronunciation of a whole sung take, through the take analysis.
#include <gtest/gtest.h>

#include <string_view>

#include "ondrel-voice/analyse.hpp"
#include "ondrel-voice/tests/vowel_synth.hpp"

namespace ondrel::voice {
namespace {

using testing::VowelStretch;

// Three notes of the vowel "a" with silence between; the middle note turns rough in its middle.
std::vector<float> sung_take(std::uint32_t rate) {
    // The pitch stays above zero even in silence, because the synthesizer divides by it; the zero
    // amplitude alone mutes the stretch.
    const VowelStretch rest{.seconds = 0.3, .start_hertz = 200, .amplitude = 0};
    // The notes run from 0.3 to 1.3 s, 1.6 to 2.8 s and 3.1 to 4.1 s. The middle one is three
    // stretches at the same 196 Hz; the oscillator's phase carries over their joins, so they sound
    // as one note whose roughness begins 0.35 s in.
    return testing::sing_vowel(testing::Vowel{.rate = rate},
                               {rest,
                                {.seconds = 1.0, .start_hertz = 220},
                                rest,
                                {.seconds = 0.35, .start_hertz = 196},
                                {.seconds = 0.5, .start_hertz = 196, .rough = 0.3},
                                {.seconds = 0.35, .start_hertz = 196},
                                rest,
                                {.seconds = 1.0, .start_hertz = 247},
                                rest});
}

TEST(ToneOfATake, SynthesizedVowelNotes) {
    // Window lengths depend on the rate (the cepstrum frame is 4096 samples at 48 kHz and 2048 at
    // 44.1 kHz), so the whole analysis is run at both.
    for (const std::uint32_t rate : {48000u, 44100u}) {
        const TakeReport report = analyse_take(sung_take(rate), rate, AnalysisTarget{});
        // The checks below index the notes, so a wrong count has to stop the test here.
        ASSERT_EQ(report.notes.size(), 3u) << rate;
        for (const TakeNote& note : report.notes) {
            ASSERT_TRUE(note.vowel) << rate << " note at " << note.start;
            EXPECT_EQ(note.vowel->vowel, "a") << rate << " note at " << note.start;
            EXPECT_TRUE(note.h1h2) << rate;
            ASSERT_TRUE(note.cpps) << rate;
            EXPECT_GT(*note.cpps, 5) << rate;
        }
        EXPECT_FALSE(report.notes[0].grain) << rate;
        ASSERT_TRUE(report.notes[1].grain) << rate;
        EXPECT_FALSE(report.notes[2].grain) << rate;
        const NoteGrain& grain = *report.notes[1].grain;
        // The rough stretch runs from 1.95 to 2.45 s; the note's fade into silence may read grainy too.
        EXPECT_NEAR(grain.start, 1.95, 0.06) << rate;
        EXPECT_GE(grain.end, 2.4) << rate;
        // The rough part is 0.5 s of a 1.2 s note, a share of about 0.42; the upper bound leaves
        // room for the fade.
        EXPECT_GT(grain.share, 0.35) << rate;
        EXPECT_LT(grain.share, 0.7) << rate;
        EXPECT_EQ(report.grain.grainy_notes, 1u);
        ASSERT_TRUE(report.resonance.f1 && report.resonance.f2) << rate;
        EXPECT_NEAR(report.resonance.f1->median, 700, 70) << rate;
        EXPECT_NEAR(report.resonance.f2->median, 1220, 90) << rate;
        EXPECT_EQ(report.resonance.f1_unreadable, 0.0);
        ASSERT_TRUE(report.pronunciation.main_vowel) << rate;
        EXPECT_EQ(report.pronunciation.main_vowel->first, "a");
        // All three notes read as "a", so its share is the whole.
        EXPECT_EQ(report.pronunciation.main_vowel->second, 1.0);
        // The notes step by about 200 and 400 cents, but across silence, and such steps must not
        // count as breaks.
        EXPECT_TRUE(report.tone.breaks.empty());
        // Other sections may lack measures, for instance because the target is empty; only these
        // two groups have to be complete.
        for (const auto& [key, reason] : report.missing) {
            EXPECT_FALSE(key.starts_with("tone.") || key.starts_with("resonance."))
                << rate << ": " << key << " is missing (" << reason_text(reason) << ")";
        }
        EXPECT_FALSE(report.missing.contains("pronunciation.clarity"));
    }
}

}  // namespace
}  // namespace ondrel::voice
