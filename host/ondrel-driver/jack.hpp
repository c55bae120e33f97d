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

}  // namespace ondrel::driver
