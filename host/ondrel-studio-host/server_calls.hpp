#pragma once
// Calls into a sound server or a MIDI system, made on a thread of their own: a server that hangs
// holds that thread, and the main loop, which waits for a call only up to a deadline, goes on.
//
// One call runs at a time. A call that its caller stopped waiting for runs on to its end, and
// the calls offered meanwhile wait for it no longer than their own deadlines, so that nothing piles
// up behind a server that does not answer. Once idle again, the object the calls reach is the
// caller's alone.
#include <functional>
#include <memory>

#include "ondrel-studio-host/event_channel.hpp"

namespace ondrel::host {

class ServerCalls {
public:
    ServerCalls();
    // When a call still runs, its thread is left to end by itself (or with the process), keeping
    // what the call holds.
    ~ServerCalls();
    ServerCalls(const ServerCalls&) = delete;
    ServerCalls& operator=(const ServerCalls&) = delete;

    // No call runs.
    bool idle() const;
    // Runs `work` once the call before it has ended and waits for it, both until `deadline`; true
    // when it ended by then. False when the call before still runs at the deadline (`work` is not
    // run), or when `work` does: it then runs on, and `abandoned` runs after it on the same thread
    // (to undo what the caller will never learn of).
    bool run(std::function<void()> work, Instant deadline, std::function<void()> abandoned = {});
    // Starts `work` without waiting; false when another call still runs.
    bool start(std::function<void()> work);
    // Waits until no call runs or until `deadline`; true when idle.
    bool wait(Instant deadline);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ondrel::host
