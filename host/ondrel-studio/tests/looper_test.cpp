#include "ondrel-studio/looper.hpp"

#include "shifter_support.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

namespace ondrel::engine {
namespace {

constexpr double looper_rate = 48000;
constexpr std::size_t chunk = 128;

struct Meter {
    LoopState state;
    std::uint32_t length;
    std::uint32_t position;
};

Meter meter_of(const Looper& looper, std::size_t track) {
    const LooperMeter::Track& m = looper.meter()->tracks[track];
    return {static_cast<LoopState>(m.state.load()), m.length.load(), m.position.load()};
}

// Runs frames through the looper in chunks; input(i) gives sample i counted from `start`. Returns
// what the tracks added (output minus input).
std::vector<float> feed_looper(Looper& looper, std::size_t frames,
                               const std::function<float(std::size_t)>& input, std::size_t start = 0) {
    std::vector<float> added;
    added.reserve(frames);
    std::vector<float> buffer;
    for (std::size_t done = 0; done < frames;) {
        const std::size_t n = std::min(chunk, frames - done);
        buffer.resize(n);
        for (std::size_t i = 0; i < n; ++i) buffer[i] = input(start + done + i);
        looper.process_mono(buffer);
        for (std::size_t i = 0; i < n; ++i) added.push_back(buffer[i] - input(start + done + i));
        done += n;
    }
    return added;
}

std::vector<float> feed_value(Looper& looper, std::size_t frames, float value) {
    return feed_looper(looper, frames, [value](std::size_t) { return value; });
}

float looper_ramp(std::size_t i) {
    return 0.25f + 0.5f * static_cast<float>(std::sin(0.001 * static_cast<double>(i)));
}

class LooperTest : public ::testing::Test {
protected:
  void SetUp() override { looper.prepare(looper_rate); }
  Looper looper;
};

TEST_F(LooperTest, EmptyTracksPublishEmptyMeters) {
    ASSERT_NE(looper.meter(), nullptr);
    EXPECT_EQ(looper.capacity(), 1440000u);
    for (std::size_t t = 0; t < Looper::track_count; ++t) {
        const Meter m = meter_of(looper, t);
        EXPECT_EQ(m.state, LoopState::empty);
        EXPECT_EQ(m.length, 0u);
        EXPECT_EQ(m.position, 0u);
    }
    const std::vector<float> added = feed_value(looper, 1000, 0.5f);
    for (float a : added) ASSERT_EQ(a, 0.0f);
}

// Record, then record again after 2 s: a loop of 96000 samples whose first 2400 samples (50 ms)
// blend from the input that follows into what was recorded.
TEST_F(LooperTest, RecordTwiceMakesALoopWithABlendedSeam) {
    looper.act(0, LoopAction::record);
    EXPECT_EQ(meter_of(looper, 0).state, LoopState::recording);
    feed_value(looper, 48000, 1.0f);
    Meter m = meter_of(looper, 0);
    EXPECT_EQ(m.state, LoopState::recording);
    EXPECT_EQ(m.length, 48000u);  // while recording: the samples so far
    EXPECT_EQ(m.position, 48000u);
    feed_value(looper, 48000, 1.0f);

    looper.act(0, LoopAction::record);
    m = meter_of(looper, 0);
    EXPECT_EQ(m.state, LoopState::playing);
    EXPECT_EQ(m.length, 96000u);
    EXPECT_EQ(m.position, 0u);

    const std::vector<float> added = feed_value(looper, 5000, -1.0f);
    for (std::size_t k = 0; k < 2400; ++k) {
        const double theta = (k + 0.5) / 2400 * std::numbers::pi / 2;
        ASSERT_NEAR(added[k], std::sin(theta) - std::cos(theta), 1e-5) << k;
    }
    for (std::size_t k = 2400; k < 5000; ++k) ASSERT_EQ(added[k], 1.0f) << k;
    m = meter_of(looper, 0);
    EXPECT_EQ(m.position, 5000u);
    EXPECT_EQ(m.length, 96000u);

    // The blend was written into the loop: the next pass plays it again.
    const std::vector<float> next = feed_value(looper, 96000 - 5000 + 100, 0.0f);
    EXPECT_NEAR(next[96000 - 5000 + 10], std::sin((10.5) / 2400 * std::numbers::pi / 2) - std::cos(10.5 / 2400 * std::numbers::pi / 2), 1e-5);
    EXPECT_EQ(meter_of(looper, 0).position, 100u);
}

TEST_F(LooperTest, ThirtySecondsCloseTheLoopByItselfWithoutASeam) {
    looper.act(1, LoopAction::record);
    const std::size_t c = looper.capacity();
    feed_looper(looper, c, looper_ramp);
    Meter m = meter_of(looper, 1);
    EXPECT_EQ(m.state, LoopState::playing);
    EXPECT_EQ(m.length, c);
    EXPECT_EQ(m.position, 0u);
    EXPECT_EQ(looper.track(1).seam, 0u);
    // It plays back what it recorded from the very first sample.
    const std::vector<float> added = feed_value(looper, 4000, 0.0f);
    for (std::size_t i = 0; i < added.size(); ++i) ASSERT_EQ(added[i], looper_ramp(i)) << i;
}

// The state machine of one track, action by action, with the position that each step leaves.
TEST_F(LooperTest, ActionsMoveTheTrackThroughItsStates) {
    const struct Step {
        LoopAction action;
        std::size_t frames_after;  // processed after the action
        LoopState state;           // after the action, before the frames
        std::uint32_t position;
    } steps[] = {
        {LoopAction::play, 0, LoopState::empty, 0},
        {LoopAction::stop, 0, LoopState::empty, 0},
        {LoopAction::record, 9600, LoopState::recording, 0},
        {LoopAction::stop, 1000, LoopState::stopped, 0},       // closes the loop, stopped
        {LoopAction::stop, 0, LoopState::stopped, 0},
        {LoopAction::play, 1000, LoopState::playing, 0},       // from the top
        {LoopAction::play, 500, LoopState::playing, 0},        // again from the top
        {LoopAction::record, 300, LoopState::overdubbing, 500},
        {LoopAction::record, 0, LoopState::playing, 800},
        {LoopAction::record, 200, LoopState::overdubbing, 800},
        {LoopAction::play, 0, LoopState::playing, 1000},
        {LoopAction::record, 0, LoopState::overdubbing, 1000},
        {LoopAction::stop, 0, LoopState::stopped, 1000},
        {LoopAction::record, 0, LoopState::overdubbing, 0},    // on a stopped loop: from the top
        {LoopAction::stop, 0, LoopState::stopped, 0},
        {LoopAction::undo, 0, LoopState::stopped, 0},
        {LoopAction::clear, 0, LoopState::empty, 0},
    };
    for (const Step& s : steps) {
        looper.act(2, s.action);
        const Meter m = meter_of(looper, 2);
        EXPECT_EQ(m.state, s.state) << static_cast<int>(s.action) << " to " << static_cast<int>(s.state);
        EXPECT_EQ(m.position, s.position) << static_cast<int>(s.action) << " to " << static_cast<int>(s.state);
        feed_value(looper, s.frames_after, 0.5f);
    }
    EXPECT_EQ(meter_of(looper, 2).length, 0u);
    for (std::size_t t : {0u, 1u, 3u}) EXPECT_EQ(meter_of(looper, t).state, LoopState::empty);
}

TEST_F(LooperTest, TwoRecordsWithNoAudioBetweenLeaveTheTrackEmpty) {
    looper.act(0, LoopAction::record);
    looper.act(0, LoopAction::record);
    EXPECT_EQ(meter_of(looper, 0).state, LoopState::empty);
    looper.act(0, LoopAction::record);
    looper.act(0, LoopAction::stop);
    EXPECT_EQ(meter_of(looper, 0).state, LoopState::empty);
}

TEST_F(LooperTest, TrackNumbersAboveThreeAreIgnored) {
    looper.act(4, LoopAction::record);
    looper.act(200, LoopAction::record);
    looper.set_control(8, 0.0f);
    for (std::size_t t = 0; t < 4; ++t) {
        EXPECT_EQ(meter_of(looper, t).state, LoopState::empty);
        EXPECT_EQ(looper.track(t).level, 1.0f);
        EXPECT_EQ(looper.track(t).feedback, 1.0f);
    }
}

// A 60 ms loop lowers the track's seam fade to 30 ms for all its later loops.
TEST_F(LooperTest, AShortLoopShortensTheSeamForLaterLoops) {
    looper.act(3, LoopAction::record);
    feed_value(looper, 2880, 1.0f);
    looper.act(3, LoopAction::record);
    EXPECT_EQ(looper.track(3).fade, 1440u);
    EXPECT_EQ(looper.track(3).seam, 1440u);

    looper.act(3, LoopAction::clear);
    looper.act(3, LoopAction::record);
    feed_value(looper, 96000, 1.0f);
    looper.act(3, LoopAction::play);
    EXPECT_EQ(looper.track(3).fade, 1440u);
    const std::vector<float> added = feed_value(looper, 2000, 0.0f);
    EXPECT_NEAR(added[1439], std::sin(1439.5 / 1440 * std::numbers::pi / 2), 1e-6);
    EXPECT_EQ(added[1440], 1.0f);
    // Other tracks keep the full 50 ms.
    EXPECT_EQ(looper.track(0).fade, 2400u);
}

// Records a loop of `length` samples of a constant value and plays one pass of silence, so that the
// seam is written and the whole loop holds its final content.
void record_constant(Looper& looper, std::size_t track, std::size_t length, float value) {
    looper.act(track, LoopAction::record);
    feed_value(looper, length, value);
    looper.act(track, LoopAction::record);
    feed_value(looper, length, 0.0f);
}

TEST_F(LooperTest, FeedbackScalesOlderLayersOnEveryPass) {
    const std::size_t length = 24000;
    record_constant(looper, 0, length, 1.0f);
    looper.set_control(1, 0.5f);  // Feedback 1
    looper.act(0, LoopAction::record);
    ASSERT_EQ(meter_of(looper, 0).state, LoopState::overdubbing);
    // Each pass plays the loop as it was before the pass's overdub.
    for (const float expected : {1.0f, 0.5f, 0.25f, 0.125f}) {
        const std::vector<float> added = feed_value(looper, length, 0.0f);
        EXPECT_EQ(added[length / 2], expected);
    }

    // Level 0 silences the track, but overdubs still go in.
    looper.set_control(0, 0.0f);
    const std::vector<float> silent = feed_value(looper, length, 0.3f);
    for (float a : silent) ASSERT_EQ(a, 0.0f);
    looper.set_control(0, 1.0f);
    looper.act(0, LoopAction::play);
    const std::vector<float> added = feed_value(looper, length, 0.0f);
    EXPECT_FLOAT_EQ(added[length / 2], 0.3f + 0.5f * 0.0625f);
}

TEST_F(LooperTest, LevelsAndFeedbacksBelongToTheirTracks) {
    record_constant(looper, 0, 12000, 0.5f);
    record_constant(looper, 1, 12000, 0.25f);
    looper.set_control(2, 0.5f);  // Level 2
    looper.set_control(7, 0.1f);  // Feedback 4
    EXPECT_EQ(looper.track(1).level, 0.5f);
    EXPECT_EQ(looper.track(0).level, 1.0f);
    EXPECT_EQ(looper.track(3).feedback, 0.1f);
    EXPECT_EQ(looper.track(1).feedback, 1.0f);
    // Both loops are 12000 long and in step: mid-loop the sum is 0.5 + 0.5 x 0.25.
    const Meter a = meter_of(looper, 0), b = meter_of(looper, 1);
    ASSERT_EQ(a.position, b.position);
    const std::vector<float> added = feed_value(looper, 12000, 0.0f);
    EXPECT_FLOAT_EQ(added[(18000 - a.position) % 12000], 0.5f + 0.125f);
}

// Stereo feeds the pair's average and adds the tracks to both channels.
TEST_F(LooperTest, StereoRecordsTheAverageAndPlaysOnBothChannels) {
    looper.act(0, LoopAction::record);
    std::vector<float> left(4800, 0.6f), right(4800, 0.2f);
    looper.process_stereo(left, right);
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 0.6f);
        ASSERT_EQ(right[i], 0.2f);
    }
    looper.act(0, LoopAction::play);
    for (int pass = 0; pass < 2; ++pass) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        looper.process_stereo(left, right);
    }
    EXPECT_FLOAT_EQ(left[3000], 0.4f);
    EXPECT_FLOAT_EQ(right[3000], 0.4f);
    // The shorter buffer counts.
    std::vector<float> l2(100, 0.0f), r2(50, 0.0f);
    const std::uint32_t before = meter_of(looper, 0).position;
    looper.process_stereo(l2, r2);
    EXPECT_EQ(meter_of(looper, 0).position, before + 50);
    EXPECT_EQ(l2[60], 0.0f);
}

// Undo restores exactly the pages that the overdub run touched, spread over the following buffers.
TEST_F(LooperTest, UndoRestoresThePagesOfTheLastOverdubRun) {
    const std::size_t length = 10 * Looper::page_size;
    looper.act(0, LoopAction::record);
    feed_looper(looper, length, looper_ramp);
    looper.act(0, LoopAction::record);
    feed_value(looper, length, 0.0f);  // a full pass writes the seam
    const std::vector<float> before(looper.track(0).content.begin(), looper.track(0).content.begin() + length);

    // Undo without an overdub does nothing.
    looper.act(0, LoopAction::undo);
    EXPECT_FALSE(looper.track(0).restoring);
    EXPECT_EQ(meter_of(looper, 0).state, LoopState::playing);

    // Overdub from page 3 into page 5.
    feed_value(looper, 3 * Looper::page_size + 100, 0.0f);
    looper.act(0, LoopAction::record);
    feed_value(looper, 2 * Looper::page_size, 0.7f);
    looper.act(0, LoopAction::record);
    EXPECT_TRUE(looper.track(0).has_undo);
    const auto& saved = looper.track(0).saved;
    for (std::size_t p = 0; p < 10; ++p) EXPECT_EQ(saved[p] != 0, p >= 3 && p <= 5) << p;
    EXPECT_NE(looper.track(0).content[4 * Looper::page_size], before[4 * Looper::page_size]);

    looper.act(0, LoopAction::undo);
    EXPECT_TRUE(looper.track(0).restoring);
    const std::size_t pages = looper.track(0).saved.size();
    const std::size_t buffers = (pages + 7) / 8;
    for (std::size_t b = 0; b + 1 < buffers; ++b) feed_value(looper, 16, 0.0f);
    EXPECT_TRUE(looper.track(0).restoring);
    feed_value(looper, 16, 0.0f);
    EXPECT_FALSE(looper.track(0).restoring);
    EXPECT_FALSE(looper.track(0).has_undo);
    for (std::size_t i = 0; i < length; ++i) ASSERT_EQ(looper.track(0).content[i], before[i]) << i;
    EXPECT_EQ(meter_of(looper, 0).state, LoopState::playing);
}

TEST_F(LooperTest, UndoWhileOverdubbingGoesBackToPlaying) {
    record_constant(looper, 0, 12000, 0.5f);
    looper.act(0, LoopAction::record);
    feed_value(looper, 12000, 0.5f);
    looper.act(0, LoopAction::undo);
    EXPECT_EQ(meter_of(looper, 0).state, LoopState::playing);
    feed_value(looper, 100 * chunk, 0.0f);
    const std::uint32_t start = meter_of(looper, 0).position;
    const std::vector<float> added = feed_value(looper, 12000, 0.0f);
    // Past the seam the loop holds its first layer again.
    for (std::size_t i = 0; i < added.size(); ++i) {
        if ((start + i) % 12000 >= 2400) {
            ASSERT_EQ(added[i], 0.5f) << i;
        }
    }
}

TEST_F(LooperTest, ANewOverdubDropsTheUndoOfTheLastOne) {
    record_constant(looper, 0, 12000, 0.5f);
    looper.act(0, LoopAction::record);
    feed_value(looper, 12000, 0.25f);
    looper.act(0, LoopAction::play);
    looper.act(0, LoopAction::record);
    EXPECT_FALSE(looper.track(0).has_undo);
    looper.act(0, LoopAction::undo);
    EXPECT_EQ(meter_of(looper, 0).state, LoopState::playing);
    EXPECT_FALSE(looper.track(0).restoring);
}

// While bypassed the looper only keeps time; re-enabled, it is in step with one that played on.
TEST_F(LooperTest, AdvanceKeepsALoopInTimeWhileBypassed) {
    Looper other;
    other.prepare(looper_rate);
    for (Looper* l : {&looper, &other}) {
        l->act(0, LoopAction::record);
        feed_looper(*l, 30000, looper_ramp);
        l->act(0, LoopAction::record);
    }
    const std::size_t bypassed = 40 * chunk;
    feed_value(other, bypassed, 0.0f);
    for (std::size_t done = 0; done < bypassed; done += chunk) looper.advance(chunk);
    EXPECT_EQ(meter_of(looper, 0).position, meter_of(other, 0).position);
    EXPECT_EQ(looper.track(0).seam, 0u);
    const std::vector<float> a = feed_value(looper, 20000, 0.1f);
    const std::vector<float> b = feed_value(other, 20000, 0.1f);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << i;

    // Round the loop's end.
    looper.advance(25000);
    EXPECT_EQ(meter_of(looper, 0).position, (bypassed + 20000 + 25000) % 30000);
}

// Everything after prepare runs on the audio thread: none of it may allocate.
TEST_F(LooperTest, AudioThreadWorkDoesNotAllocate) {
    if (!test::count_allocations()) GTEST_SKIP() << "allocations are counted in the sanitizer build";
    std::vector<float> left(chunk, 0.25f), right(chunk, -0.25f);
    const long before = test::allocations.load();
    for (std::size_t t = 0; t < Looper::track_count; ++t) looper.act(t, LoopAction::record);
    for (int i = 0; i < 200; ++i) looper.process_stereo(left, right);
    for (std::size_t t = 0; t < Looper::track_count; ++t) {
        looper.act(t, LoopAction::record);
        looper.act(t, LoopAction::record);
        looper.set_control(2 * t + 1, 0.5f);
    }
    for (int i = 0; i < 200; ++i) looper.process_mono(left);
    looper.act(0, LoopAction::undo);
    looper.advance(1000);
    for (int i = 0; i < 100; ++i) looper.process_stereo(left, right);
    looper.act(1, LoopAction::clear);
    looper.reset();
    EXPECT_EQ(test::allocations.load() - before, 0);
}

}  // namespace
}  // namespace ondrel::engine
