#include "app/lessons/click_clock.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {

double toMicroseconds(double seconds) {
    return std::round(seconds * 1e6) / 1e6;
}

void ClickClock::mark(double time, double position, double period) {
    marks_.push_back(Mark{.position = position, .time = time, .period = period});
    while (marks_.size() > capacity) marks_.pop_front();
}

std::optional<double> ClickClock::at(double time, double latency) const {
    if (marks_.empty()) return std::nullopt;
    const double t = toMicroseconds(time - latency);
    for (auto mark = marks_.rbegin(); mark != marks_.rend(); ++mark) {
        if (mark->time <= t) return mark->position + std::clamp((t - mark->time) / mark->period, 0.0, 1.0);
    }
    const Mark& oldest = marks_.front();
    return oldest.position + std::clamp((t - oldest.time) / oldest.period, -1.0, 0.0);
}

std::optional<double> ClickClock::last() const {
    if (marks_.empty()) return std::nullopt;
    return marks_.back().time;
}

}  // namespace ondrel::app
