/*
 * Drives the session from a single loop that waits for an event until the tick deadline, hands it
 * to the matching session method and writes the returned lines before going on. A timeout becomes
 * a tick. The loop ends when the channel closes, End arrives or a write fails, and the session is
 * closed after it in each case.
 */
#include "ondrel-studio-host/main_loop.hpp"

#include <algorithm>

#include "ondrel-studio-host/lines.hpp"

namespace ondrel::host {

// A tick less than one period late keeps the old rhythm. One that is three periods late gets `now`
// instead, so missed ticks are not all made up in a burst.
Instant next_deadline(Instant old_deadline, Instant now) {
    return std::max(old_deadline + tick_period, now);
}

namespace {

bool write_all(const LoopIo& io, const std::vector<std::string>& lines) {
    for (const std::string& l : lines) {
        if (!io.write_line(l)) return false;
    }
    return true;
}

}  // namespace

void run_main_loop(LoopSession& session, LoopIo io) {
    Instant deadline = io.now() + tick_period;
    std::vector<std::string> lines;
    // A tick that fell due while events were being handled goes before the events still queued, so a
    // client that floods the host does not hold its ticks back; after each tick, events waiting at
    // its deadline come first again.
    bool handled_since_tick = false;
    for (;;) {
        // While the session holds, no events are taken from the channel; they wait there, but
        // ticks still run when due.
        if (session.holding()) {
            const Instant now = io.now();
            if (now >= deadline) {
                deadline = next_deadline(deadline, now);
                lines = session.tick();
            } else {
                lines = session.release(deadline);
            }
            if (!write_all(io, lines)) break;
            continue;
        }
        // The made-up timeout needs a handled event before it, so two ticks in a row always have a
        // `receive` between them.
        const Received got = handled_since_tick && io.now() > deadline ? Received{Received::Kind::timeout, EndEvent{}}
                                                                         : io.events.receive(deadline);
        handled_since_tick = got.kind == Received::Kind::event;
        if (got.kind == Received::Kind::closed) {
            break;
        }
        if (got.kind == Received::Kind::timeout) {
            deadline = next_deadline(deadline, io.now());
            lines = session.tick();
        } else if (const auto* line = std::get_if<LineEvent>(&got.event); line && line->cut) {
            lines = session.handle_cut_line(line->text);
        } else if (line) {
            const std::string_view trimmed = trim_white_space(line->text);
            if (trimmed.empty()) {
                continue;
            }
            lines = session.handle_line(trimmed);
        } else if (const auto* midi = std::get_if<MidiInEvent>(&got.event)) {
            lines = session.handle_midi(midi->port, midi->bytes);
        } else if (std::holds_alternative<BuiltEvent>(got.event)) {
            lines = session.handle_built();
        } else {
            break;  // End
        }
        if (!write_all(io, lines)) {
            break;
        }
    }
    session.close();
}

}  // namespace ondrel::host
