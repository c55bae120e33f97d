#pragma once
// The JACK path of this platform: one client, "Ondrel Studio", holding the stream's input and output
// ports, with the block callback run inside the client's process callback, so that the captured
// input of a period is rendered and played in that same period.
//
// The stream outlives its server: when the server goes away the client is dropped and made again,
// under the same client and port names, once a server runs; the connections the ports had (made by
// the stream or by anyone else) are made again as their other ends appear. While no process call
// comes (no server, or a server that stopped calling) the stream counts as interrupted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ondrel-driver/lib.hpp"

namespace ondrel::driver {

// The frames a server ran without a client since the client's previous cycle, from the server's
// frame time at the start of each cycle (jack_last_frame_time). A cycle run late reads the next
// cycle's time (and the one after it the same again), so the frames counted are held at the most
// the server's time has told: lateness counts as missed frames at most once, never adding up. A gap
// of more than a second is an interruption (a server that was stopped), not lost cycles: the count
// starts again from it.
class MissedCycles {
  public:
    // The frames missed before a cycle of `frames` that began at `now` (the server's count, which
    // wraps at 2^32).
    std::uint64_t missed(std::uint32_t now, std::uint32_t frames, std::uint32_t rate) noexcept {
        std::uint64_t gap = 0;
        if (timed_) {
            const std::uint32_t step = now - last_;
            if (step < 0x80000000u) elapsed_ += step;
            if (elapsed_ > counted_) gap = elapsed_ - counted_;
            if (gap > rate) {
                gap = 0;
                counted_ = elapsed_;
            }
        }
        timed_ = true;
        last_ = now;
        counted_ += gap + frames;
        return gap;
    }

  private:
    bool timed_ = false;
    std::uint32_t last_ = 0;
    std::uint64_t elapsed_ = 0;  // server frames since the first cycle
    std::uint64_t counted_ = 0;  // frames run or missed since then
};

// Device ids of this path begin so; the rest names the server.
inline constexpr std::string_view jack_prefix = "jack:";

// The client name of the stream.
inline constexpr const char* jack_client_name = "Ondrel Studio";

// What a running server offers: its one rate and period, and its hardware ports of each direction.
struct JackServerFacts {
    std::string server;  // the server's name ("default" unless JACK_DEFAULT_SERVER names another)
    std::uint32_t rate = 0;
    std::uint32_t period = 0;
    std::uint16_t capture = 0;   // "system" ports that carry sound in
    std::uint16_t playback = 0;  // "system" ports that carry sound out
};

// Makes the stream's client, without ports and never activated (so never woken by the server), when
// a server runs and no stream holds it: the client name stays this program's for the stream to
// come, whatever other clients of the process (MIDI ports) are made before it. A closed stream
// gives its client back the same way.
void reserve_jack_client();

// The name of the server that clients of this process reach.
std::string jack_server_name();

// The running server's facts; the open stream's while one runs, else read by a client that is never
// activated; none without a server.
std::optional<JackServerFacts> jack_server_facts();

// The JACK server as one device that goes both ways, with the rate and period it runs at; empty
// without a server.
SystemDevices list_jack_devices();

// Opens the stream on the server that the ids name: `inputs` ports "in_1" … and `outputs` ports
// "out_1" …, connected in order to the server's hardware ports. A rate or a period other than the
// server's is refused, naming the server and what it runs at.
BasicResult<std::unique_ptr<StreamHandle>, OpenFailure> open_jack_stream(const StreamConfig& config,
                                                                          CallbackPtr callback,
                                                                          StreamInfo& info,
                                                                          std::shared_ptr<StreamShared>& shared);

// Whether either id names this path.
bool names_jack(const StreamConfig& config);

// A connection of one of the stream's ports, both ends by their full names.
struct JackLink {
    std::string port;  // the stream's port ("Ondrel Studio:out_1")
    std::string peer;  // the other end
    friend bool operator==(const JackLink&, const JackLink&) = default;
};

// The connections the open stream keeps: those its ports have, those whose other end went away
// (made again once that port is registered again) and those handed to it that wait for their
// other end. A connection undone while both ends stay is forgotten. None without an open stream.
std::optional<std::vector<JackLink>> jack_stream_links();

// Hands the open stream connections to keep, made as soon as both ends are there (an earlier
// engine's). Those of ports that are not the stream's are passed over.
void jack_keep_links(const std::vector<JackLink>& links);

}  // namespace ondrel::driver
