/*
 * Checks which note of a timed melody is due at a given moment, and how well the pitches heard
 * match that melody. Follow builds the melody and looks notes up in it, while MelodyScore takes
 * time-stamped samples and counts those judged and those right. One beat lasts one second here,
 * and the start time shifts the whole melody.
 */
#include "app/voice/follow.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ondrel::app::testing {
namespace {

TEST(Follow, soundingAllowsAReadingDelayAndEndsWithTheMelody) {
    const TimedMelody melody{{0, 1, 60}, {1, 1, 62}, {2, 1, 64}};
    struct Case { double now; std::optional<int> midi; };
    for (const Case c : {Case{10.05, std::nullopt}, Case{10.1, 60}, Case{11.09, 60}, Case{11.0999, 60},
                         Case{11.1, 62}, Case{12.5, 64}, Case{13.09, 64}, Case{13.1, std::nullopt},
                         Case{20, std::nullopt}, Case{5, std::nullopt}}) {
        // With a start of 10 and a delay of 0.1 s, the first note holds from 10.1 up to but not
        // including 11.1, where the second takes over; the last one stops at 13.1.
        const std::optional<TimedNote> note = Follow::sounding(melody, 10, c.now);
        EXPECT_EQ(note ? std::optional<int>(note->midi) : std::nullopt, c.midi) << c.now;
    }
    // Between two notes nothing sounds.
    const TimedMelody gapped{{0, 1, 60}, {2, 1, 62}};
    EXPECT_FALSE(Follow::sounding(gapped, 0, 1.5).has_value());
    EXPECT_FALSE(Follow::sounding({}, 0, 1).has_value());
}

TEST(Follow, melodyOfAFigureIsOneBeatANoteAndTwoForTheLast) {
    const TimedMelody melody = Follow::melody(Figure::majorArpeggio, 57);
    ASSERT_EQ(melody.size(), 7u);
    const std::vector<int> midi{57, 61, 64, 69, 64, 61, 57};
    for (std::size_t i = 0; i < melody.size(); ++i) {
        EXPECT_EQ(melody[i].at, static_cast<double>(i));
        EXPECT_EQ(melody[i].beats, i + 1 == melody.size() ? 2.0 : 1.0);
        EXPECT_EQ(melody[i].midi, midi[i]);
    }
    // Six notes of one beat and a last one of two make 8 beats, so a start of 10 ends at 18. An
    // empty melody ends where it starts.
    EXPECT_EQ(Follow::end(melody, 10), 18.0);
    EXPECT_EQ(Follow::end({}, 10), 10.0);
}

TEST(MelodyScore, judgesEachNoteAfterItsFirstQuarterAndATenth) {
    // One beat note at 0, start 0: judged over (0.35, 1.0].
    struct Case { double time; bool judged; };
    for (const Case c : {Case{0.4, true}, Case{1.0, true}, Case{0.3, false}, Case{0.35, false}, Case{1.05, false}}) {
        MelodyScore score({{0, 1, 60}}, 0);
        score.hear({60.0, c.time});
        EXPECT_EQ(score.heard(), c.judged ? 1 : 0) << c.time;
        EXPECT_EQ(score.right(), c.judged ? 1 : 0) << c.time;
    }
    struct Pitch { std::optional<double> midi; bool right; };
    for (const Pitch p : {Pitch{60.25, true}, Pitch{59.75, true}, Pitch{60.26, false}, Pitch{59.74, false},
                          Pitch{72.0, false}, Pitch{std::nullopt, false}}) {
        // A quarter of a semitone either way still passes, an octave does not, and an unvoiced
        // sample counts as heard but wrong.
        MelodyScore score({{0, 1, 60}}, 0);
        score.hear({p.midi, 0.5});
        EXPECT_EQ(score.heard(), 1);
        EXPECT_EQ(score.right(), p.right ? 1 : 0) << p.midi.value_or(-1);
    }
    // The judged part moves with the start and the note's place and length.
    MelodyScore later({{0, 1, 60}, {1, 2, 62}}, 4);
    // The skipped quarter grows with the note: 4 + 1 + 2/4 + 0.1 = 5.6.
    later.hear({62.0, 5.55});  // second note judged over (5.6, 7.0]
    EXPECT_EQ(later.heard(), 0);
    later.hear({62.0, 5.65});
    EXPECT_EQ(later.heard(), 1);
    EXPECT_EQ(later.right(), 1);
}

TEST(MelodyScore, percentIsNoneUntilASampleIsJudged) {
    MelodyScore score({{0, 4, 60}}, 0);
    EXPECT_EQ(score.percent(), std::nullopt);
    score.hear({60.0, 0.2});  // before the judged part
    EXPECT_EQ(score.percent(), std::nullopt);
    score.hear({60.0, 2.0});
    score.hear({60.1, 2.5});
    score.hear({std::nullopt, 3.0});
    EXPECT_EQ(score.heard(), 3);
    // Two right of three is 66.7, rounded to 67; the unvoiced sample stays in the total.
    EXPECT_EQ(score.percent(), 67);
    score.hear({61.0, 3.5});
    EXPECT_EQ(score.percent(), 50);
}

}  // namespace
}  // namespace ondrel::app::testing
