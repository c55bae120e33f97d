#pragma once
// The host's MIDI: one connection to every MIDI port present, kept in step once a second; the
// controller profiles read at start; and the MIDI steps of a device session's start.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "ondrel-studio-host/event_channel.hpp"
#include "ondrel-studio-host/midi_facility.hpp"
#include "ondrel-studio-host/session.hpp"
#include "ondrel-studio/profile.hpp"

namespace ondrel::host {

// True for a port of this program's own: "Ondrel Studio:…", and "Ondrel Studio-01:…" and on, the
// names a JACK server gives our second and later clients. A port named "Ondrel Studio" is not ours.
bool is_own_port(std::string_view name);

// One controller as its user knows it: a name, and the ports of the MIDI system it stands for
// (ours to read from, ours to write to).
struct MidiController {
    std::string name;
    std::optional<std::string> input;
    std::optional<std::string> output;
    friend bool operator==(const MidiController&, const MidiController&) = default;
};

// The controllers behind the port names, in name order. A name listed both ways is one controller
// under that name. Otherwise the ports of one client ("FootCtl:out" and "FootCtl:in" on JACK,
// "FootCtl:out 20:0" and "FootCtl:in 20:1" as RtMidi names the ALSA sequencer's) pair up: a
// client's only two ports, one each way, are one controller named after the client; with more, the
// ports whose names match but for the direction ("in"/"out", "input"/"output",
// "capture"/"playback") are one, named "client:" with the rest of the port name. A port left
// alone, or a pair whose name another controller takes, keeps its own port name: a given set of
// ports always gives the same names.
std::vector<MidiController> pair_ports(std::vector<std::string> inputs, std::vector<std::string> outputs);

// Cuts bytes into whole MIDI messages: a new one starts at every status byte but F7, which closes
// its System Exclusive message.
std::vector<std::vector<std::uint8_t>> split_messages(const std::vector<std::uint8_t>& bytes);

// Connections to the MIDI ports, one device per controller (pair_ports). ports and send run on
// the main thread, never at once; each input connection posts a MidiInEvent with its controller's
// name on the event channel from the facility's thread. Dropping the object closes every
// connection.
class MidiConnections final : public MidiPorts {
public:
    MidiConnections(std::unique_ptr<MidiFacility> facility, EventSender sender);
    ~MidiConnections() override;
    MidiConnections(const MidiConnections&) = delete;
    MidiConnections& operator=(const MidiConnections&) = delete;

    // Opens the ports that came, closes the ones that went; the device list when it differs from
    // the one returned last, none when it is the same. Ports that fail to open are logged and tried
    // again at the next call; they stay in the list. A device whose name is not its port's own
    // carries its ports' names, so that mappings kept under them find it.
    std::optional<std::vector<protocol::MidiDevice>> ports() override;
    // Sends one or more whole messages to the output connection of the device of that name;
    // dropped without a word when it has none, and the rest dropped after a failing send (logged).
    void send(std::string_view port, const std::vector<std::uint8_t>& bytes) override;
    // The devices whose ports were connected since the last call: by ports (new, or made again
    // after their link was lost) and by anyone else, as the MIDI system tells; each name once, in
    // name order.
    std::vector<std::string> take_linked() override;
    // The connections other clients made to our ports, named by the device port each of ours
    // reaches: "Ondrel Studio:midi-in:{port}" for ours that reads that port, "Ondrel
    // Studio:midi-out:{port}" for ours that writes it (a server numbers our clients as it likes, so
    // our own port names say nothing to a next engine). A connection whose other end, or whose
    // port of ours, went away is kept until both are back, then made again; one undone while both
    // ends stay is forgotten at the next call that still finds it undone. Kept in step by ports.
    std::optional<std::vector<protocol::PortLink>> links() const override;
    void keep_links(const std::vector<protocol::PortLink>& links) override;

private:
    std::vector<std::string> input_names();
    std::vector<std::string> output_names();
    void open_input(const std::string& port, const std::string& device);
    void open_output(const std::string& port, const std::string& device);
    void follow_links();

    // An open connection, with the port it reaches and the device that port belongs to.
    template <class Connection>
    struct Open {
        std::string port;
        std::string device;
        std::unique_ptr<Connection> connection;
    };

    std::unique_ptr<MidiFacility> facility_;  // first: outlives every client and connection
    EventSender sender_;
    std::unique_ptr<MidiInputClient> input_client_;
    std::unique_ptr<MidiOutputClient> output_client_;
    std::vector<Open<MidiInputConnection>> inputs_;
    std::vector<Open<MidiOutputConnection>> outputs_;
    std::optional<std::vector<protocol::MidiDevice>> last_;
    std::map<std::string, std::string> device_of_port_;  // as the last ports call paired them
    std::vector<std::string> linked_;  // devices connected since take_linked last ran

    // A connection of another client's port (`peer`) to ours that reads or writes `remote`.
    struct OtherLink {
        std::string remote;
        bool reads = false;
        std::string peer;
        bool made = false;  // seen standing since both ends were last there
        int undone = 0;     // calls that found it undone with both ends there
        bool operator==(const OtherLink& other) const {
            return remote == other.remote && reads == other.reads && peer == other.peer;
        }
    };
    std::vector<OtherLink> others_;
    bool others_told_ = false;  // the MIDI system told of connections at least once
    std::mutex handed_mutex_;   // over handed_, which keep_links fills from any thread
    std::vector<OtherLink> handed_;
};

// One entry of a listed folder: its path, and the error met on reaching it (none when it was read).
struct FolderEntry {
    std::filesystem::path path;
    std::error_code error;
};

// The folder's entries in the order the system gives them, or none when the folder cannot be
// listed. An entry whose status cannot be had carries that error and the listing goes on; a step
// of the listing itself that fails ends it with an entry for the folder carrying the error.
std::optional<std::vector<FolderEntry>> list_folder(const std::string& folder);

// Reads every "*.json" profile of the folder, in the byte order of the file names. Never fails:
// an unreadable folder, entry or file and a refused profile are logged and left out, and the
// other entries are read.
std::vector<engine::MidiProfile> load_midi_profiles(const std::string& folder);
// The same over entries already listed from the folder.
std::vector<engine::MidiProfile> load_midi_profiles(const std::vector<FolderEntry>& entries);

// The MIDI steps of a device session's start, from the values of ONDREL_MIDI and
// ONDREL_MIDI_PROFILES (null when unset): unless MIDI is "off", hands the profiles to the engine
// and attaches MidiConnections over RtMidi with a clone of the sender.
void start_midi(Session& session, const EventSender& sender, const char* midi, const char* profiles);

}  // namespace ondrel::host
