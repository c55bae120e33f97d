#pragma once
// The host's one main loop: events from the channel, a housekeeping tick every 33 ms, and every
// line the session produces written to standard output in order.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ondrel-studio-host/event_channel.hpp"

namespace ondrel::host {

inline constexpr std::chrono::nanoseconds tick_period{33'000'000};

// The deadline after a tick that timed out at now: the old deadline plus one period, or now when
// that lies in the past, so missed ticks are not made up.
Instant next_deadline(Instant old_deadline, Instant now);

// What the loop drives; Session is the real one.
class LoopSession {
public:
    virtual ~LoopSession() = default;
    // A trimmed, non-empty command line.
    virtual std::vector<std::string> handle_line(std::string_view line) = 0;
    // The start of a line too long to be read whole (see read_lines).
    virtual std::vector<std::string> handle_cut_line(std::string_view start) {
        (void)start;
        return {};
    }
    virtual std::vector<std::string> handle_midi(std::string_view port,
                                                 const std::vector<std::uint8_t>& bytes) = 0;
    virtual std::vector<std::string> tick() = 0;
    // A request carried out off the main loop has ended (a BuiltEvent): its lines, and those of
    // what waited behind it.
    virtual std::vector<std::string> handle_built() { return {}; }
    // True while the answer to a request (or a tick's report) is being finished off the main thread:
    // the loop then takes no events, so that lines keep their order, and goes on ticking.
    virtual bool holding() const { return false; }
    // Waits at most until `until` for what is held; its lines once it is ready, else none.
    virtual std::vector<std::string> release(Instant until) {
        (void)until;
        return {};
    }
    // Stops the running stream and drops the MIDI ports.
    virtual void close() = 0;
};

struct LoopIo {
    EventSource& events;
    std::function<Instant()> now;
    std::function<bool(std::string_view)> write_line;  // false ends the loop
};

// Runs until End, until every sender is gone, or until a write fails; then closes the session.
void run_main_loop(LoopSession& session, LoopIo io);

}  // namespace ondrel::host
