#pragma once
// The app's copy of the engine's state: the chain (Rig, Block, Build), the audio settings (Io,
// Port, Take), the MIDI part (Midi, MidiDevice) and what the engine can do (Capabilities), each
// read from its JSON object with fixed defaults for missing keys; and RigState::apply, the
// revision rule by which one engine message moves the mirrored state forward.
#include "app/protocol/enums.hpp"
#include "app/protocol/json.hpp"
#include "app/protocol/look.hpp"
#include "app/protocol/midi.hpp"
#include "app/protocol/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ondrel::app {

struct Message;

// What building a block left to say.
struct Build {
    std::optional<std::string> error;  // the engine's text when building failed
    std::vector<std::string> warnings;
    std::int64_t latency = 0;  // samples
    bool stereo = false;
    std::int64_t learned = 0;

    static Build fromJson(const Json& json);
};

struct BlockChanges;

struct Block {
    std::int64_t id = 0;  // the engine's id, stable while the block lives
    std::string name;
    Form form = Form::pedal;
    Finish finish;
    std::vector<Place> layout;
    Format format = Format::netlist;
    std::string asset;
    bool bypassed = false;
    std::int64_t oversampling = 1;
    std::vector<Control> controls;  // a control is known by its index here
    std::optional<std::string> laws;  // the learned-laws asset in use
    bool learned = false;
    Build build;

    static Block fromJson(const Json& json);
    // id, format and oversampling always stay; a change left out keeps the block's value (so laws
    // can be replaced but not cleared here).
    Block copyWith(BlockChanges changes) const;
};

struct BlockChanges {
    std::optional<std::string> name = {};
    std::optional<Form> form = {};
    std::optional<Finish> finish = {};
    std::optional<std::vector<Place>> layout = {};
    std::optional<std::string> asset = {};
    std::optional<bool> bypassed = {};
    std::optional<std::vector<Control>> controls = {};
    std::optional<std::string> laws = {};
    std::optional<bool> learned = {};
    std::optional<Build> build = {};
};

struct Rig {
    double inputDb = 0;
    double outputDb = 0;
    std::vector<Block> blocks;  // chain order, first block first

    static Rig fromJson(const Json& json);
    // The chain as a set-up: levels and, per block, asset, bypass, oversampling, controls, laws, learned.
    RigSetup setup() const;
    // The chain as a snapshot: both levels present and, per block, its position, asset, bypass, controls.
    Snapshot snapshot() const;
};

// A device or an input channel.
struct Port {
    std::string id;
    std::string name;
};

// A recorded take the engine holds as an asset.
struct Take {
    std::string asset;
    std::string name;
    double seconds = 0;
};

struct Io {
    std::vector<Port> inputDevices;
    std::string inputDevice;
    bool inputMuted = false;
    bool cabinetsOff = false;
    std::optional<double> inputDbu;  // none: no calibration
    std::vector<Port> outputDevices;
    std::string outputDevice;
    std::vector<std::int64_t> sampleRates;
    std::int64_t sampleRate = 0;
    std::vector<std::int64_t> bufferSizes;
    std::int64_t bufferSize = 0;
    std::vector<Port> inputs;
    Source source = PortSource{};
    double clipSeconds = 0;
    bool playing = false;
    bool looping = false;
    bool recording = false;
    std::vector<Take> takes;

    static Io fromJson(const Json& json);
};

struct MidiDevice {
    std::string name;
    bool input = false;
    bool output = false;

    friend bool operator==(const MidiDevice&, const MidiDevice&) = default;
};

struct Midi {
    std::vector<MidiDevice> devices;
    std::vector<std::string> disabled;  // device names
    std::vector<MidiMapping> mappings;  // of both sets
    std::optional<std::int64_t> activeSnapshot;

    static Midi fromJson(const Json& json);
    bool isEmpty() const;
};

// What the engine can do, as its welcome says.
struct Capabilities {
    std::vector<Format> formats;
    std::vector<std::int64_t> oversampling;
    std::int64_t maxBlocks = 0;
    bool tuner = false;
    bool voice = false;
    bool clips = false;
    bool metronome = false;
    bool guitar = false;
    bool guitarTransport = false;
    bool inputMute = false;
    bool calibration = false;
    bool rigPresets = false;
    bool snapshots = false;
    std::int64_t recordingSeconds = 0;
    std::int64_t voiceTakes = 0;
    bool midi = false;
    bool backing = false;
    bool strikes = false;

    static Capabilities fromJson(const Json& json);
};

// The answer of RigState::apply.
enum class Applied {
    unchanged,  // the state returned is the one given
    changed,    // a new state is returned
    outOfStep,  // the state returned is the one given, and a change the engine made is missing
};

struct RigState {
    std::int64_t revision = 0;  // raised by one by the engine for every change
    Rig rig;
    Io io;
    Metronome metronome;  // off, 100 bpm, 4 beats of 4, volume 0.5, drop 0, keep one
    Midi midi;

    static RigState fromJson(const Json& json);

    // The revision rule. A full state (welcome, state) replaces this one unless its revision is
    // lower. A control change applies only when its revision is exactly one above this one and its
    // block and control exist; at or below this revision it is already here (unchanged); any other
    // control change means a change was missed (outOfStep: the caller asks for the whole state).
    // Every other message leaves the state unchanged. Never fails; never changes this state.
    std::pair<RigState, Applied> apply(const Message& message) const;
};

}  // namespace ondrel::app

template <>
struct std::hash<ondrel::app::MidiDevice> {
    std::size_t operator()(const ondrel::app::MidiDevice& device) const;
};
