#include "app/engine/mock_track.hpp"

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

void ticks(MockTrack& track, int count) {
    for (int i = 0; i < count; ++i) track.advance();
}

TEST(MockTrack, recordClosesToPlayingThenOverdubUndoStopPlay) {
    MockTrack track;
    track.apply(LoopAction::record);
    EXPECT_EQ(track.state(), LoopState::recording);
    ticks(track, 50);  // 2 s
    EXPECT_NEAR(track.position(), 2.0, 1e-9);
    track.apply(LoopAction::record);
    EXPECT_EQ(track.state(), LoopState::playing);
    EXPECT_NEAR(track.seconds(), 2.0, 1e-9);
    EXPECT_EQ(track.position(), 0.0);
    ticks(track, 60);  // 2.4 s of a 2 s loop: wraps to 0.4
    EXPECT_NEAR(track.position(), 0.4, 1e-9);
    track.apply(LoopAction::record);
    EXPECT_EQ(track.state(), LoopState::overdubbing);
    track.apply(LoopAction::undo);
    EXPECT_EQ(track.state(), LoopState::playing);
    track.apply(LoopAction::stop);
    EXPECT_EQ(track.state(), LoopState::stopped);
    track.apply(LoopAction::play);
    EXPECT_EQ(track.state(), LoopState::playing);
    EXPECT_EQ(track.position(), 0.0);
    track.apply(LoopAction::clear);
    EXPECT_EQ(track.state(), LoopState::empty);
    EXPECT_EQ(track.seconds(), 0.0);
}

TEST(MockTrack, stopBeforeAnyTickLeavesTheTrackEmpty) {
    MockTrack track;
    track.apply(LoopAction::record);
    track.apply(LoopAction::stop);
    EXPECT_EQ(track.state(), LoopState::empty);
    for (LoopAction action : {LoopAction::play, LoopAction::stop, LoopAction::undo}) {
        track.apply(action);  // nothing to play, stop or undo
        EXPECT_EQ(track.state(), LoopState::empty);
    }
}

TEST(MockTrack, recordingClosesByItselfAtThirtySeconds) {
    MockTrack track;
    track.apply(LoopAction::record);
    int count = 0;
    while (track.state() == LoopState::recording && count < 1000) {
        track.advance();
        ++count;
    }
    // 0.04 s steps summed in floating point reach 30 at the 750th or 751st tick.
    EXPECT_GE(count, 750);
    EXPECT_LE(count, 751);
    EXPECT_EQ(track.state(), LoopState::playing);
    EXPECT_NEAR(track.seconds(), 30.0, 0.041);
}

TEST(MockTrack, stoppedTrackOverdubsFromTheStart) {
    MockTrack track;
    track.apply(LoopAction::record);
    ticks(track, 25);
    track.apply(LoopAction::stop);
    EXPECT_EQ(track.state(), LoopState::stopped);
    EXPECT_NEAR(track.seconds(), 1.0, 1e-9);
    track.apply(LoopAction::record);
    EXPECT_EQ(track.state(), LoopState::overdubbing);
    EXPECT_EQ(track.position(), 0.0);
}

}  // namespace
}  // namespace ondrel::app
