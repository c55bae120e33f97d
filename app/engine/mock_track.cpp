/*
 * Moves one simulated looper track through its states: apply switches the state on an action,
 * advance moves the position by one tick, and either can end a recording through close. While
 * recording, position_ counts up and seconds_ stays 0; close turns that position into the loop's
 * length, and playback then wraps at it.
 */
#include "app/engine/mock_track.hpp"

#include <cmath>

namespace ondrel::app {

void MockTrack::close(LoopState to) {
    if (position_ > 0) {
        seconds_ = position_;
        position_ = 0;
        state_ = to;
    } else {
        state_ = LoopState::empty;
        seconds_ = 0;
        position_ = 0;
    }
}

void MockTrack::apply(LoopAction action) {
    using S = LoopState;
    switch (action) {
    case LoopAction::record:
        switch (state_) {
        case S::empty: state_ = S::recording; seconds_ = 0; position_ = 0; break;
        case S::recording: close(S::playing); break;
        case S::playing: state_ = S::overdubbing; break;
        case S::overdubbing: state_ = S::playing; break;
        case S::stopped: state_ = S::overdubbing; position_ = 0; break;
        }
        break;
    case LoopAction::play:
        switch (state_) {
        case S::empty: break;
        case S::recording: close(S::playing); break;
        case S::playing: position_ = 0; break;
        case S::overdubbing: state_ = S::playing; break;
        case S::stopped: state_ = S::playing; position_ = 0; break;
        }
        break;
    case LoopAction::stop:
        switch (state_) {
        case S::recording: close(S::stopped); break;
        case S::playing:
        case S::overdubbing: state_ = S::stopped; break;
        case S::empty:
        case S::stopped: break;
        }
        break;
    case LoopAction::undo:
        // Undo only ends an overdub: length and position stay, so playback goes on from the same
        // place.
        if (state_ == S::overdubbing) state_ = S::playing;
        break;
    case LoopAction::clear:
        state_ = S::empty;
        seconds_ = 0;
        position_ = 0;
        break;
    }
}

void MockTrack::advance() {
    switch (state_) {
    case LoopState::recording:
        position_ += tick;
        if (position_ >= limit) close(LoopState::playing);
        break;
    case LoopState::playing:
    case LoopState::overdubbing:
        // Playback wraps at the loop's length: in a 2 s loop, 1.98 + 0.04 gives 0.02. The check on
        // the length keeps fmod from a zero divisor, which would give NaN.
        position_ = seconds_ > 0 ? std::fmod(position_ + tick, seconds_) : 0;
        break;
    case LoopState::empty:
    case LoopState::stopped: break;
    }
}

}  // namespace ondrel::app
