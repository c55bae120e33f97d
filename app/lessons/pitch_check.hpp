#pragma once
// Follows the pitches played or sung in a play or sing step and moves through the step's notes,
// one after another, as each is held in tune for 0.3 s without a break.
#include <optional>
#include <vector>

namespace ondrel::app {

class PitchCheck {
  public:
    static constexpr double hold = 0.3;  // seconds

    // targets: MIDI notes in order; tolerance: cents; sing: the octave does not count.
    PitchCheck(std::vector<int> targets, double tolerance, bool sing);

    // One reading (hertz, or none without a pitch) at time t in seconds; nothing once complete.
    void hear(std::optional<double> hertz, double t);

    bool complete() const { return index_ >= targets_.size(); }
    std::size_t index() const { return index_; }
    const std::optional<double>& cents() const { return cents_; }
    const std::optional<double>& since() const { return since_; }
    const std::vector<int>& targets() const { return targets_; }

  private:
    std::vector<int> targets_;
    double tolerance_;
    bool sing_;
    std::size_t index_ = 0;
    std::optional<double> cents_;
    std::optional<double> since_;
};

}  // namespace ondrel::app
