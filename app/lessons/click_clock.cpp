#include "app/lessons/click_clock.hpp"

#include <algorithm>
#include <cmath>

namespace ondrel::app {

double toMicroseconds(double seconds) {
    return std::round(seconds * 1e6) / 1e6;
}

namespace {

// The position at moment t from the newest marks whose moment `of` gives, back to the first that
// gives none.
template <class Moment>
std::optional<double> positionAt(const std::deque<ClickClock::Mark>& marks, double t, Moment of) {
    const ClickClock::Mark* oldest = nullptr;
    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        const std::optional<double> moment = of(*mark);
        if (!moment) break;
        if (*moment <= t) return mark->position + std::clamp((t - *moment) / mark->period, 0.0, 1.0);
        oldest = &*mark;
    }
    if (oldest == nullptr) return std::nullopt;
    return oldest->position + std::clamp((t - *of(*oldest)) / oldest->period, -1.0, 0.0);
}

}  // namespace

void ClickClock::mark(double time, double position, double period, std::optional<double> audio) {
    marks_.push_back(Mark{.position = position, .time = time, .period = period, .audio = audio});
    while (marks_.size() > capacity) marks_.pop_front();
}

std::optional<double> ClickClock::at(double time, double latency) const {
    return positionAt(marks_, toMicroseconds(time - latency),
                      [](const Mark& mark) { return std::optional<double>(mark.time); });
}

std::optional<double> ClickClock::atAudio(double audio, double latency) const {
    return positionAt(marks_, audio - latency, [](const Mark& mark) { return mark.audio; });
}

std::optional<double> ClickClock::last() const {
    if (marks_.empty()) return std::nullopt;
    return marks_.back().time;
}

}  // namespace ondrel::app
