#pragma once
// One track of a simulated looper block: the state machine of the looper's actions and its
// movement by one clock tick of 0.04 s. A recording pass closes by itself at 30 s.
#include "app/protocol/enums.hpp"

namespace ondrel::app {

class MockTrack {
public:
    static constexpr double tick = 0.04;
    static constexpr double limit = 30;

    void apply(LoopAction action);
    void advance();

    LoopState state() const { return state_; }
    double seconds() const { return seconds_; }
    double position() const { return position_; }  // while recording: the seconds recorded so far

private:
    // Ends a recording pass towards `to`; a pass that recorded nothing leaves the track empty.
    void close(LoopState to);

    LoopState state_ = LoopState::empty;
    double seconds_ = 0;
    double position_ = 0;
};

}  // namespace ondrel::app
