#pragma once
// Time for the simulated engine, injected so that tests run on virtual time: the current time and
// one-shot actions at a given time. Everything runs on the UI thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace ondrel::app {

using Millis = std::chrono::milliseconds;

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual Millis now() const = 0;
    // Runs action once at `at`; a time already past runs it at the next turn of the event loop.
    // Actions due at the same time run in the order they were scheduled.
    virtual void at(Millis at, std::function<void()> action) = 0;
};

// The event loop's timers and a steady clock.
class QtClock final : public Clock {
public:
    Millis now() const override;
    void at(Millis at, std::function<void()> action) override;
};

// Virtual time for tests: nothing runs until advance() moves time on.
class VirtualClock final : public Clock {
public:
    Millis now() const override { return now_; }
    void at(Millis at, std::function<void()> action) override;
    // Moves time on by `by`, running every action due up to the new time in time order (actions
    // that those actions schedule within the span run too).
    void advance(Millis by);

private:
    Millis now_{0};
    std::uint64_t sequence_ = 0;
    std::map<std::pair<Millis, std::uint64_t>, std::function<void()>> due_;
};

// Two first-in, first-out line clocks (requests in, messages out): every line waits `delay` and
// never overtakes the line before it in its direction, also when the delay is lowered meanwhile.
class LineClocks {
public:
    explicit LineClocks(Clock& clock) : clock_(clock) {}

    Millis delay() const { return delay_; }
    void setDelay(Millis delay) { delay_ = delay; }

    void request(std::function<void()> action) { schedule(requestsDue_, std::move(action)); }
    void message(std::function<void()> action) { schedule(messagesDue_, std::move(action)); }

private:
    void schedule(Millis& due, std::function<void()> action);

    Clock& clock_;
    Millis delay_{0};
    Millis requestsDue_{0};
    Millis messagesDue_{0};
};

}  // namespace ondrel::app
