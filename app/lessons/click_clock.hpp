#pragma once
// The moments at which clicks sounded, turned into a cursor position (in clicks) at any time: the
// newest 32 marks, each a click's position, the time it sounded and the click's period, and where
// the engine told it, the moment on the engine's audio clock at which it sounded. A position at an
// audio moment is exact however late the engine's messages reached the app.
#include <cstddef>
#include <deque>
#include <optional>

#include "app/rig/audio_moments.hpp"

namespace ondrel::app {

// Seconds taken to the nearest microsecond.
double toMicroseconds(double seconds);

class ClickClock {
  public:
    static constexpr std::size_t capacity = 32;

    struct Mark {
        double position = 0;  // clicks
        double time = 0;      // seconds
        double period = 0;    // seconds per click
        std::optional<double> audio;  // seconds on the engine's audio clock
    };

    // Appends a mark, dropping the oldest beyond the capacity.
    void mark(double time, double position, double period, std::optional<double> audio = std::nullopt);
    // The position at `time` heard `latency` seconds late: from the newest mark at or before it,
    // its position plus the share of its period gone by (at most one click); before every mark, the
    // oldest mark's position less the share still to come (at most one click). None without marks.
    std::optional<double> at(double time, double latency) const;
    // The same on the engine's audio clock, from the marks that hold an audio moment; none when the
    // newest mark holds none.
    std::optional<double> atAudio(double audio, double latency) const;
    // The time of the newest mark.
    std::optional<double> last() const;
    void clear() { marks_.clear(); }
    const std::deque<Mark>& marks() const { return marks_; }

  private:
    std::deque<Mark> marks_;  // oldest first
};

}  // namespace ondrel::app
