#pragma once
// The engine's audio clock on the app's clock, from messages that tell the audio moment they were
// written at: a message can only arrive late, so the smallest lag (arrival less audio moment) of
// the latest ones is the nearest to the true offset. An audio clock that goes back (a new stream)
// starts afresh, and so does one that stands still for a while (a stalled sound server): the
// offset grows with every moment it stands, so what was learnt before it no longer holds.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <optional>

namespace ondrel::app {

class AudioMoments {
  public:
    static constexpr std::size_t kept = 64;

    // How long the audio clock may stand before the offset is learnt again: longer than two
    // messages a busy engine writes within one audio cycle, far shorter than a stall.
    static constexpr double stands = 0.1;

    void arrived(double time, double audio) {
        if (!std::isfinite(time) || !std::isfinite(audio)) return;
        if (lastAudio_ && audio == *lastAudio_) {
            if (!stoodSince_) stoodSince_ = time;
            if (time - *stoodSince_ >= stands) lags_.clear();
            return;  // a moment that stands tells nothing of the offset
        }
        if (lastAudio_ && audio < *lastAudio_) lags_.clear();
        stoodSince_.reset();
        lastAudio_ = audio;
        lags_.push_back(time - audio);
        while (lags_.size() > kept) lags_.pop_front();
    }
    // The app's time of an audio moment; none before any message.
    std::optional<double> timeOf(double audio) const {
        if (lags_.empty()) return std::nullopt;
        return audio + *std::min_element(lags_.begin(), lags_.end());
    }
    void clear() {
        lags_.clear();
        lastAudio_.reset();
        stoodSince_.reset();
    }

  private:
    std::deque<double> lags_;  // oldest first
    std::optional<double> lastAudio_;
    std::optional<double> stoodSince_;  // the app's time of the first message whose moment stood
};

}  // namespace ondrel::app
