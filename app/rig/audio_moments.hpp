#pragma once
// The engine's audio clock on the app's clock, from messages that tell the audio moment they were
// written at: a message can only arrive late, so the smallest lag (arrival less audio moment) of
// the latest ones is the nearest to the true offset. An audio clock that goes back (a new stream)
// starts afresh.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <optional>

namespace ondrel::app {

class AudioMoments {
  public:
    static constexpr std::size_t kept = 64;

    void arrived(double time, double audio) {
        if (!std::isfinite(time) || !std::isfinite(audio)) return;
        if (!lags_.empty() && audio < lastAudio_) lags_.clear();
        lastAudio_ = audio;
        lags_.push_back(time - audio);
        while (lags_.size() > kept) lags_.pop_front();
    }
    // The app's time of an audio moment; none before any message.
    std::optional<double> timeOf(double audio) const {
        if (lags_.empty()) return std::nullopt;
        return audio + *std::min_element(lags_.begin(), lags_.end());
    }
    void clear() { lags_.clear(); }

  private:
    std::deque<double> lags_;  // oldest first
    double lastAudio_ = 0;
};

}  // namespace ondrel::app
