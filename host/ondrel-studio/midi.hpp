#pragma once
// The MIDI mapper: what incoming MIDI means for the rig, and what the controllers must be sent back.
//
// receive() decodes the bytes of one delivery, completes a pending learn or turns each message into
// the command its mapping asks for; output() works out the feedback, lights, pad colours and screen
// texts due on every output port. The mapper reads the engine through a MidiView and changes only
// its own fields. Everything here runs on the host's main thread.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ondrel-studio/profile.hpp"
#include "ondrel-studio/protocol.hpp"

namespace ondrel::engine {

// Time since the host's MIDI clock started.
using MidiTime = std::chrono::nanoseconds;
using MidiBytes = std::vector<std::uint8_t>;

// What the mapper reads of the engine; it never changes any of it.
struct MidiView {
    const std::vector<protocol::MidiMapping>& mappings;
    const std::vector<protocol::MidiDevice>& devices;
    const std::vector<std::string>& disabled;
    const std::vector<protocol::Block>& blocks;
    std::optional<std::uint32_t> active_snapshot;
    const protocol::Metronome& metronome;
};

// The state of every looper track of the rig, by (block position, track 0 to 3).
using LoopStates = std::map<std::pair<std::uint32_t, std::uint32_t>, protocol::LoopState>;
std::optional<protocol::LoopState> loop_state(const LoopStates& states, std::uint32_t position,
                                              std::uint32_t track);

// One thing the engine must do for a received message, in the order given.
struct MidiAction {
    // A command to run as if the app had sent it.
    struct Command {
        protocol::Command command;
    };
    // A learn completed: the engine turns it into a mapping.
    struct Learned {
        protocol::MidiSource source;
        protocol::MidiTarget target;
        protocol::MidiSet set = protocol::MidiSet::rig;
    };
    // A message arrived: value 0 to 1; pickup is the value a control not yet picked up was sent.
    struct Activity {
        protocol::MidiSource source;
        float value = 0.0f;
        std::optional<float> pickup;
    };
    std::variant<Command, Learned, Activity> kind;
};

// Sources ordered field by field, so that they can key a map.
struct SourceLess {
    bool operator()(const protocol::MidiSource& a, const protocol::MidiSource& b) const;
};

// What the mapper keeps for one mapped source.
struct SourceState {
    std::optional<MidiBytes> last_feedback;      // the feedback last sent or recorded
    std::optional<MidiTime> last_feedback_at;    // when feedback was last sent
    std::optional<float> previous_target;        // the last value that did not pick the control up
    std::optional<float> expected;               // the value this source last gave the control
    bool picked_up = false;
    std::uint8_t high = 0;                       // the high part of a 14-bit pair
};

// Text waiting for a port's screen.
struct ScreenState {
    std::optional<std::vector<std::string>> lines;
    std::optional<MidiTime> sent_at;
};

// The mapping that serves a source: the first rig-set mapping with that source, else the first
// controller-set one, else none.
const protocol::MidiMapping* find_mapping(const std::vector<protocol::MidiMapping>& mappings,
                                          const protocol::MidiSource& source);

// The name of the device that a port's name belongs to (a controller whose two ports the host
// lists as one device); the name itself when no device holds it as a port.
std::string device_named(const std::vector<protocol::MidiDevice>& devices, const std::string& name);

// Mappings and disabled names kept under the name of a port that is now part of a device take the
// device's name, so that what was mapped or switched off before the ports were paired still serves
// it; a mapping that then has the source of an earlier one of its set goes. True when anything
// changed.
bool adopt_device_names(protocol::Midi& midi);

// "#RRGGBB" (hexadecimal digits in either case) as 7-bit components; anything else gives none.
std::optional<std::array<std::uint8_t, 3>> parse_colour(std::string_view text);

class MidiMapper;

// The message that shows the mapping's target on its controller, or none.
std::optional<MidiBytes> feedback_message(const MidiMapper& mapper, const MidiView& view,
                                          const protocol::MidiMapping& mapping, const LoopStates& loops);

class MidiMapper {
public:
    // The snapshot shown on the screens: unknown, none, or an index.
    struct Unknown {};
    using Shown = std::variant<Unknown, std::monostate, std::uint32_t>;

    // Set by the engine: the MIDI snapshots from "set_midi_snapshots", the loaded profiles, and the
    // pending learn (target and set) from "midi_learn".
    std::vector<protocol::MidiSnapshot> snapshots;
    std::vector<MidiProfile> profiles;
    std::optional<std::pair<protocol::MidiTarget, protocol::MidiSet>> learn;

    // Decodes one delivery from a port and gives what it asks for; nothing from a disabled port.
    std::vector<MidiAction> receive(const MidiView& view, std::string_view port, std::span<const std::uint8_t> bytes,
                                    MidiTime now);

    // A source was just moved on its controller: record what it shows, so that it is not echoed,
    // and put a touched control's name and value on the device's screen.
    void touched(const MidiView& view, const protocol::MidiSource& source, const LoopStates& loops);

    // What each output port must be sent now: at most one entry per port, in order of first use.
    std::vector<std::pair<std::string, MidiBytes>> output(const MidiView& view, const LoopStates& loops,
                                                          MidiTime now);

    // Forgets the output last sent for every source and the snapshot on the screens, so that the
    // next output sends everything again. Pick-up states stay.
    void forget_sent();
    // The same for the controllers on these ports alone (they came back and show nothing yet):
    // their feedback, their lights taken and the snapshot on the screens go out again.
    void forget_sent_to(const std::vector<std::string>& ports);
    // Empties the per-source records (the mapping list changed).
    void forget_sources() { states_.clear(); }

    // The profile of a port: the first that fits its name.
    const MidiProfile* profile_of(std::string_view port) const;

    // Read access for tests.
    const SourceState* state(const protocol::MidiSource& source) const;
    const std::set<std::string>& lit_ports() const { return lit_ports_; }
    const std::vector<MidiTime>& taps() const { return taps_; }

private:
    struct LastCc {
        std::string device;
        std::uint8_t channel = 0;
        std::uint8_t number = 0;
    };
    void event(const MidiView& view, const protocol::MidiSource& source, std::uint8_t raw, MidiTime now,
               std::vector<MidiAction>& actions);
    std::optional<float> tap(MidiTime now);
    void show_lines(const std::string& port, std::vector<std::string> lines);

    std::vector<MidiTime> taps_;  // oldest first, at most 6
    std::optional<LastCc> last_cc_;
    std::map<protocol::MidiSource, SourceState, SourceLess> states_;
    std::set<std::string> lit_ports_;
    std::map<std::string, ScreenState> screens_;
    Shown shown_snapshot_ = Unknown{};
};

}  // namespace ondrel::engine
