#include "ondrel-studio/metronome.hpp"

#include "ondrel-studio/audio_shared.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ondrel::engine {
namespace {

struct Heard {
    std::uint64_t at;
    std::uint8_t beat;
    bool heard;
};

// Runs the click for `frames` samples in chunks of 128, collecting every published click.
struct ClickRun {
    ClickGenerator click{48000};
    AudioShared record;
    std::vector<float> left, right;
    std::vector<Heard> clicks;
    std::uint64_t clock = 0;

    void run(std::size_t frames) {
        std::vector<float> l(128), r(128);
        for (std::size_t done = 0; done < frames; done += 128) {
            std::fill(l.begin(), l.end(), 0.0f);
            std::fill(r.begin(), r.end(), 0.0f);
            for (std::size_t i = 0; i < 128; ++i) {
                const std::uint32_t before = record.click_count.load();
                click.render(l.data() + i, r.data() + i, 1, {}, false, clock + i, record);
                if (record.click_count.load() != before) {
                    const std::uint32_t beat = record.click_beat.load();
                    clicks.push_back({record.click_at.load(), static_cast<std::uint8_t>(beat & 0xFF),
                                      (beat & 256) != 0});
                }
            }
            left.insert(left.end(), l.begin(), l.end());
            right.insert(right.end(), r.begin(), r.end());
            clock += 128;
        }
    }
};

ClickSettings settings(float bpm, std::uint8_t beats, std::uint8_t unit, float drop = 0, bool keep_one = true) {
    ClickSettings s;
    s.on = true;
    s.bpm = bpm;
    s.beats = beats;
    s.unit = unit;
    s.volume = 1;
    s.drop = drop;
    s.keep_one = keep_one;
    s.seed = 12345;
    return s;
}

TEST(ClickGenerator, ClicksFallOnTheTempoFromTheFirstSample) {
    struct Case {
        std::uint8_t beats, unit;
        std::uint64_t spacing;
    };
    for (const Case c : {Case{4, 4, 24000}, Case{6, 8, 12000}, Case{3, 2, 48000}}) {
        ClickRun run;
        run.click.set(settings(120, c.beats, c.unit), run.record);
        run.run(48000 * 4);
        ASSERT_GE(run.clicks.size(), 4u);
        for (std::size_t i = 0; i < run.clicks.size(); ++i) {
            EXPECT_EQ(run.clicks[i].at, i * c.spacing);
            EXPECT_EQ(run.clicks[i].beat, i % c.beats);
            EXPECT_TRUE(run.clicks[i].heard);
        }
    }
}

TEST(ClickGenerator, ClickIsAShortBurstAtTheBarsPitch) {
    ClickRun run;
    run.click.set(settings(120, 4, 4), run.record);
    run.run(48000);
    // Silent after 40 ms, and the two channels carry the same signal.
    for (std::size_t i = 1921; i < 24000; ++i) ASSERT_EQ(run.left[i], 0.0f) << i;
    EXPECT_EQ(run.left, run.right);
    // The first beat of the bar sounds at 1600 Hz, the others at 1000 Hz: count zero crossings.
    auto crossings = [&](std::size_t from) {
        int n = 0;
        for (std::size_t i = from + 1; i < from + 1920; ++i) n += (run.left[i - 1] < 0) != (run.left[i] < 0);
        return n;
    };
    EXPECT_NEAR(crossings(0), 2 * 1600 * 0.04, 3);
    EXPECT_NEAR(crossings(24000), 2 * 1000 * 0.04, 3);
}

TEST(ClickGenerator, DroppedClicksArePublishedAsNotHeard) {
    ClickRun run;
    run.click.set(settings(120, 4, 4, 1.0f, true), run.record);
    run.run(48000 * 4);
    ASSERT_EQ(run.clicks.size(), 8u);
    for (const auto& c : run.clicks) EXPECT_EQ(c.heard, c.beat == 0);
    for (std::size_t i = 24000; i < 48000; ++i) ASSERT_EQ(run.left[i], 0.0f);

    ClickRun all;
    all.click.set(settings(120, 4, 4, 1.0f, false), all.record);
    all.run(48000 * 2);
    for (const auto& c : all.clicks) EXPECT_FALSE(c.heard);
}

TEST(ClickGenerator, TempoChangeKeepsTheCountAndPullsTheCountdownIn) {
    ClickRun run;
    run.click.set(settings(60, 4, 4), run.record);  // a click every 48000 samples
    run.run(128 * 10);
    ASSERT_EQ(run.clicks.size(), 1u);
    run.click.set(settings(240, 4, 4), run.record);  // period 12000: countdown pulled in to it
    EXPECT_LE(run.click.countdown(), 12000.0);
    run.run(12800);
    ASSERT_EQ(run.clicks.size(), 2u);
    EXPECT_EQ(run.clicks[1].beat, 1);
    EXPECT_EQ(run.record.click_count.load(), 2u);
    EXPECT_LE(run.clicks[1].at, 1280u + 12000u);
}

TEST(ClickGenerator, TurningOnAgainRestartsTheBarAndTheCount) {
    ClickRun run;
    run.click.set(settings(120, 4, 4), run.record);
    run.run(48000);
    EXPECT_EQ(run.record.click_count.load(), 2u);
    ClickSettings off = settings(120, 4, 4);
    off.on = false;
    run.click.set(off, run.record);
    run.run(48000);
    EXPECT_EQ(run.clicks.size(), 2u);
    run.click.set(settings(120, 4, 4), run.record);
    run.run(128);
    ASSERT_EQ(run.clicks.size(), 3u);
    EXPECT_EQ(run.clicks[2].at, 96000u);
    EXPECT_EQ(run.clicks[2].beat, 0);
    EXPECT_EQ(run.record.click_count.load(), 1u);
}

TEST(ClickGenerator, FollowsTheGuitarsBeatMarks) {
    ClickGenerator click(48000);
    AudioShared record;
    click.set(settings(100, 4, 4), record);
    std::vector<float> l(128), r(128);
    const BeatMark marks[] = {{5, 2}, {70, 3}};
    click.render(l.data(), r.data(), 128, marks, true, 1000, record);
    EXPECT_EQ(record.click_count.load(), 2u);
    EXPECT_EQ(record.click_at.load(), 1070u);
    EXPECT_EQ(record.click_beat.load() & 0xFF, 3u);
    EXPECT_EQ(l[4], 0.0f);
    // No own clicks while following marks, even with the countdown run out.
    click.render(l.data(), r.data(), 128, {}, true, 1128, record);
    EXPECT_EQ(record.click_count.load(), 2u);
}

// Frames the device ran without the engine: the clicks due in them are told where they fell, the
// tempo goes on from them as if they had been rendered, and none of them sounds.
TEST(ClickGenerator, SkippedFramesKeepTheTempoAndTheirClicksAreCountedUnheard) {
    ClickRun played;
    played.click.set(settings(120, 4, 4), played.record);
    played.run(48000 * 2);

    ClickRun skipping;
    skipping.click.set(settings(120, 4, 4), skipping.record);
    skipping.run(128 * 180);
    // Ten missed cycles of 128 frames, the click due at 24000 in them, then rendering again.
    const std::uint32_t before = skipping.record.click_count.load();
    skipping.click.skip(128 * 10, {}, false, skipping.clock, skipping.record);
    EXPECT_EQ(skipping.record.click_count.load(), before + 1);
    EXPECT_EQ(skipping.record.click_at.load(), 24000u);
    skipping.clock += 128 * 10;
    skipping.left.resize(skipping.left.size() + 128 * 10, 0.0f);
    skipping.run(128 * 560);
    ASSERT_EQ(skipping.clicks.size() + 1, played.clicks.size());
    EXPECT_EQ(skipping.clicks[0].at, played.clicks[0].at);
    for (std::size_t i = 1; i < skipping.clicks.size(); ++i) EXPECT_EQ(skipping.clicks[i].at, played.clicks[i + 1].at) << i;
    // The rendered clicks sound where they did without the gap; the one in it never sounds.
    ASSERT_EQ(skipping.left.size(), played.left.size());
    for (std::size_t i = 24000; i < 26000; ++i) ASSERT_EQ(skipping.left[i], 0.0f) << i;
    for (std::size_t i = 26000; i < played.left.size(); ++i) ASSERT_EQ(skipping.left[i], played.left[i]) << i;

    // While a performance leads, the click falls on its marks alone, counted unheard in the gap.
    const std::uint32_t led = skipping.record.click_count.load();
    const std::array<BeatMark, 1> marks{BeatMark{300, 2}};
    skipping.click.skip(48000, marks, true, skipping.clock, skipping.record);
    EXPECT_EQ(skipping.record.click_count.load(), led + 1);
    EXPECT_EQ(skipping.record.click_at.load(), skipping.clock + 300);
    EXPECT_EQ(skipping.record.click_beat.load(), 2u | 256u);
}

}  // namespace
}  // namespace ondrel::engine
