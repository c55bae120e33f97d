#include "app/engine/clock.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace ondrel::app {

Millis QtClock::now() const {
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return Millis(started.elapsed());
}

void QtClock::at(Millis at, std::function<void()> action) {
    const auto wait = std::max<Millis::rep>(0, (at - now()).count());
    QTimer::singleShot(std::chrono::milliseconds(wait), QCoreApplication::instance(), std::move(action));
}

void VirtualClock::at(Millis at, std::function<void()> action) {
    // A past time runs at the next turn: the earliest slot not before now.
    due_.emplace(std::pair{std::max(at, now_), sequence_++}, std::move(action));
}

void VirtualClock::advance(Millis by) {
    const Millis until = now_ + by;
    while (!due_.empty() && due_.begin()->first.first <= until) {
        auto node = due_.extract(due_.begin());
        now_ = node.key().first;
        node.mapped()();
    }
    now_ = until;
}

void LineClocks::schedule(Millis& due, std::function<void()> action) {
    due = std::max(clock_.now() + delay_, due);
    clock_.at(due, std::move(action));
}

}  // namespace ondrel::app
