#pragma once
// Streams and readings on a JACK server through libjack itself. PortAudio's own JACK client cannot
// outlive its server: once the server is gone, stopping, closing or ending PortAudio waits for
// callbacks that never come. A client of our own per stream can be dropped at any time and made
// again when the server is back, so the facility opens its server streams here and keeps PortAudio
// for the device list.
#include <jack/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ondrel-studio-host/audio_facility.hpp"

namespace ondrel::host {

// What the running server says of itself, read by a short-lived client; none without a server.
struct ServerFacts {
    std::uint32_t rate = 0;
    std::uint32_t period = 0;  // frames of one process cycle
};
std::optional<ServerFacts> read_server_facts();

// Keeps a client whose server went away reachable until the process ends, never closing it:
// libjack reads freed state when such a client is closed once a new server runs.
void abandon_client(jack_client_t* client);

// A client without ports that hears its server go away. Objects holding JACK clients made by
// libraries (PortAudio's, RtMidi's) ask it whether their clients went with the server, which they
// then must neither close nor use.
class ServerWatch {
public:
    ServerWatch();
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;
    // True once the server this watch was made on went away, when there was none, or once libjack
    // swept the process's clients.
    bool gone() const;
    // Whether the server began a cycle within the last second: one that ended or is stopped
    // begins none.
    bool cycling() const;
    // For what a stream on the server learnt: the server fell silent or went away, whether or not
    // this watch heard it.
    void mark_gone();

    // The MIDI connections the server made since the last call, each as the two full port names.
    std::vector<std::pair<std::string, std::string>> take_midi_links();
    // A mark of the MIDI connections heard made so far, for midi_link_heard_since.
    std::uint64_t midi_link_mark() const;
    // Whether the server told of a MIDI connection made between `port` and a port that `other`
    // accepts after `mark` was taken: a link already made, whether or not the server's port lists
    // show it yet.
    bool midi_link_heard_since(std::uint64_t mark, const std::string& port,
                               const std::function<bool(std::string_view)>& other) const;
    // The full names of the server's MIDI ports that send (`sources`) or receive, in the server's
    // order; empty without a server.
    std::vector<std::string> midi_ports(bool sources) const;
    // The full names of the ports connected to this one; none when the watch cannot tell (no
    // server, or no such port).
    std::optional<std::vector<std::string>> connections(const std::string& port) const;
    // Connects a sending port to a receiving one, both by their full names; whether they are
    // connected now.
    bool connect(const std::string& from, const std::string& to) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// The watch of the running server, shared while someone holds it; a fresh one once the last went away.
std::shared_ptr<ServerWatch> watch_server();

struct JackStreamSpec {
    bool input = false;
    std::string device;  // the client whose ports the stream connects to, "system" for the hardware
    StreamConfig config;
};

// A stream of `config.channels` ports of our own, connected in order to the device's first ports
// of the other direction. The sink sees interleaved samples in `config.format`; the server's period
// sets the block size. A server that goes away, or stops calling for two seconds, reaches the sink
// as device_gone once.
Result<std::unique_ptr<FacilityStream>> open_jack_stream(const JackStreamSpec& spec, std::unique_ptr<StreamSink> sink);

}  // namespace ondrel::host
