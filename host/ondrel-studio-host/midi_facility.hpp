#pragma once
// The MIDI port facility the host's MIDI ports are built on: clients that list the ports by name,
// input connections that call back once per message, output connections that send one message per
// call. The real one is RtMidi's (rtmidi_facility.hpp); unit tests give their own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ondrel-studio/result.hpp"

namespace ondrel::host {

// The messages an input connection drops before they reach its callback.
struct MidiFilter {
    bool sysex = false;           // F0 … F7
    bool timing = false;          // MIDI clock and MIDI time code
    bool active_sensing = false;  // FE
};

// Called on the facility's own thread, once per whole message.
using MidiReceiver = std::function<void(std::span<const std::uint8_t> message)>;

// Open while it lives; dropping it closes the connection and releases its receiver.
class MidiInputConnection {
public:
    virtual ~MidiInputConnection() = default;
    // True once the connection went with its MIDI system (a sound server that ended), or once its
    // port holds no link to ours any more (made anew): it is made again when its port is listed.
    virtual bool lost() const { return false; }
};

class MidiOutputConnection {
public:
    virtual ~MidiOutputConnection() = default;
    virtual bool lost() const { return false; }
    virtual Result<void> send(std::span<const std::uint8_t> message) = 0;
};

// A client sees the ports present when it lists them. Connecting spends the client, whatever the
// outcome: make a new one for the next connection.
class MidiInputClient {
public:
    virtual ~MidiInputClient() = default;
    virtual std::size_t port_count() = 0;
    // None when the port's name cannot be read (the port may have gone since it was counted).
    virtual std::optional<std::string> port_name(std::size_t index) = 0;
    virtual void set_filter(MidiFilter filter) = 0;
    virtual Result<std::unique_ptr<MidiInputConnection>> connect(std::size_t index, const std::string& name,
                                                                 MidiReceiver receiver) = 0;
};

class MidiOutputClient {
public:
    virtual ~MidiOutputClient() = default;
    virtual std::size_t port_count() = 0;
    virtual std::optional<std::string> port_name(std::size_t index) = 0;
    virtual Result<std::unique_ptr<MidiOutputConnection>> connect(std::size_t index, const std::string& name) = 0;
};

class MidiFacility {
public:
    virtual ~MidiFacility() = default;
    // None when no client can be made (no MIDI system to talk to).
    virtual std::unique_ptr<MidiInputClient> input_client() = 0;
    virtual std::unique_ptr<MidiOutputClient> output_client() = 0;
    // The ports, not ours, that a MIDI connection to or from one of our ports was made with since the
    // last call, whoever made it; empty when the MIDI system does not tell.
    virtual std::vector<std::string> take_linked() { return {}; }
    // The ports of others (neither ours nor `remote`) connected to our port that reads (`reads`)
    // or writes `remote`; none when the MIDI system does not tell, or no port of ours reaches it.
    virtual std::optional<std::vector<std::string>> others_linked(const std::string& /*remote*/, bool /*reads*/) {
        return std::nullopt;
    }
    // Connects `peer` to our port that reads or writes `remote`, in the direction of that port;
    // whether they are connected now.
    virtual bool link_other(const std::string& /*remote*/, bool /*reads*/, const std::string& /*peer*/) { return false; }
    // Whether a port of that full name is there.
    virtual bool has_port(const std::string& /*name*/) { return false; }
};

}  // namespace ondrel::host
