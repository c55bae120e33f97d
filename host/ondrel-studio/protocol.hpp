#pragma once
// The engine host's side of the wire protocol: every command the app sends, every message the
// host answers with, and every record and enumeration inside them.
//
// `parse_request` turns one request line into a `Request`; `to_json_line` turns one `Message` into
// one line. Both are pure, keep no state between calls and run on the host's main thread. Readers
// check presence, kind and width of every field and never a range: ranges are the engine's to
// refuse (the metronome's with `Metronome::is_valid`).
//
// Records own their texts and lists. Fields stand in their wire declaration order, which is also
// the order of a record given as a JSON array and the order in which writers write the keys.
#include "ondrel-studio/asset_id.hpp"
#include "ondrel-studio/result.hpp"
#include "ondrel-studio/wire.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ondrel::protocol {

// The protocol number a "hello" must carry and "welcome" reports.
inline constexpr std::uint32_t PROTOCOL = 1;

// ---------------------------------------------------------------------------------------------
// Enumerations. Each value travels as its name; the declaration order is the wire order.

// The format of an asset's text.
enum class Format : std::uint8_t { netlist, schematic, nam, wav, looper, octaver, harmonizer, humbucker, p90, laws };

// What a looper does on one track.
enum class LoopAction : std::uint8_t { record, play, stop, undo, clear };

// What becomes of the player's own input while a guitar performance plays.
enum class GuitarInput : std::uint8_t { mixed, muted };

enum class MidiKind : std::uint8_t { cc, cc14, note, program };
enum class MidiSet : std::uint8_t { rig, controller };
enum class MidiEncoding : std::uint8_t { absolute, twos_complement, offset64, sign_magnitude };

// Look enumerations: any name that is none of the others reads as `other`.
enum class Form : std::uint8_t {
    pedal_mini, pedal, pedal_double, lunchbox, head, combo_1x12, combo_2x12, half_stack, full_stack,
    cabinet_1x12, cabinet_2x12, cabinet_4x12, other
};
enum class Surface : std::uint8_t { paint, matt, metallic, other };
enum class KnobModel : std::uint8_t { plain, fluted, chicken_head, capped, aluminium, other };
enum class Weave : std::uint8_t { fine, basket, striped, bright, diamond, other };
enum class PlaceKind : std::uint8_t { knob, switch_, selector, other };  // wire name of switch_: "switch"

// Why a request was refused (written only).
enum class Reason : std::uint8_t { protocol, unknown_block, unknown_asset, unknown_control, bad_asset, unsupported, full };

// The state of one looper track (written only).
enum class LoopState : std::uint8_t { empty, recording, playing, overdubbing, stopped };

// Wire names, for logs and tests.
std::string_view name_of(Format);
std::string_view name_of(LoopAction);
std::string_view name_of(GuitarInput);
std::string_view name_of(MidiKind);
std::string_view name_of(MidiSet);
std::string_view name_of(MidiEncoding);
std::string_view name_of(Form);
std::string_view name_of(Surface);
std::string_view name_of(KnobModel);
std::string_view name_of(Weave);
std::string_view name_of(PlaceKind);
std::string_view name_of(Reason);
std::string_view name_of(LoopState);

// ---------------------------------------------------------------------------------------------
// Gear look.

// The colours and materials of a piece of gear. Colours are "#rrggbb" texts, carried unchecked.
struct Finish {
    std::optional<std::string> color;
    Surface surface = Surface::paint;
    KnobModel knob = KnobModel::plain;
    std::optional<std::string> panel;
    std::optional<std::string> grille;
    std::optional<std::string> thread;
    std::optional<Weave> weave;
    std::optional<std::string> piping;
    std::optional<std::string> badge;

    friend bool operator==(const Finish&, const Finish&) = default;
};

// Where one control sits on the gear's face: x and y are fractions of the face's width and height.
struct Place {
    std::string control;
    float x = 0.0f;
    float y = 0.0f;
    float size = 1.0f;
    PlaceKind kind = PlaceKind::knob;
    std::optional<std::string> label;

    friend bool operator==(const Place&, const Place&) = default;
};

// ---------------------------------------------------------------------------------------------
// Sources, setups, snapshots, metronome.

// What feeds the rig: an input of the input device, or a clip asset.
struct Source {
    struct Port {
        std::string port;
        friend bool operator==(const Port&, const Port&) = default;
    };
    struct Clip {
        std::string asset;
        friend bool operator==(const Clip&, const Clip&) = default;
    };
    std::variant<Port, Clip> kind;

    friend bool operator==(const Source&, const Source&) = default;
};

// One control's setting, 0 to 1, by the control's name.
struct Control {
    std::string name;
    float value = 0.0f;

    friend bool operator==(const Control&, const Control&) = default;
};

// One block of a whole rig, as "set_rig" carries it.
struct SetupBlock {
    std::string asset;
    bool bypassed = false;
    std::uint32_t oversampling = 1;
    std::vector<Control> controls;
    std::optional<std::string> laws;
    bool learned = false;

    friend bool operator==(const SetupBlock&, const SetupBlock&) = default;
};

// A whole rig: levels in decibels and the chain in signal order.
struct RigSetup {
    float input_db = 0.0f;
    float output_db = 0.0f;
    std::vector<SetupBlock> blocks;

    friend bool operator==(const RigSetup&, const RigSetup&) = default;
};

// Settings for the block at `position` in the chain, which must still hold `asset`.
struct SnapshotBlock {
    std::uint32_t position = 0;
    std::string asset;
    bool bypassed = false;
    std::vector<Control> controls;

    friend bool operator==(const SnapshotBlock&, const SnapshotBlock&) = default;
};

// Settings for the rig that is there; a level of none keeps the present level.
struct Snapshot {
    std::optional<float> input_db;
    std::optional<float> output_db;
    std::vector<SnapshotBlock> blocks;

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The metronome's settings. The default value is the engine's starting metronome.
struct Metronome {
    bool on = false;
    float bpm = 100.0f;      // quarter notes per minute, whatever `unit` is
    std::uint8_t beats = 4;  // clicks in a bar
    std::uint8_t unit = 4;   // the note value each click marks
    float volume = 0.5f;
    float drop = 0.0f;       // chance that a click is left out
    bool keep_one = true;    // the first beat of a bar always sounds

    // True when bpm is 20 to 400, beats 1 to 16, unit 2, 4, 8 or 16, volume and drop 0 to 1 (all
    // bounds included; NaN fails). The engine takes a metronome only when this holds.
    bool is_valid() const;

    // Reals compared as numbers (so -0 equals 0): the state leaves out a metronome equal to the default.
    friend bool operator==(const Metronome&, const Metronome&) = default;
};

// ---------------------------------------------------------------------------------------------
// Guitar performance and voice targets. Ticks: 480 to a quarter note.

struct GuitarNote {
    std::uint32_t start = 0;
    std::uint32_t duration = 0;
    std::uint8_t pitch = 0;  // MIDI note number
    std::uint8_t velocity = 0;
    std::uint8_t string = 0;  // 0 the lowest
    bool mute = false;
    bool legato = false;
    std::uint8_t vibrato = 0;  // cents
    std::int16_t bend_from = 0;  // cents
    std::int16_t bend_to = 0;    // cents
    std::uint32_t bend_ticks = 0;

    friend bool operator==(const GuitarNote&, const GuitarNote&) = default;
};

struct GuitarTempo {
    std::uint32_t tick = 0;
    std::uint16_t bpm = 0;
    friend bool operator==(const GuitarTempo&, const GuitarTempo&) = default;
};

struct GuitarSignature {
    std::uint32_t tick = 0;
    std::uint8_t beats = 0;
    std::uint8_t unit = 0;
    friend bool operator==(const GuitarSignature&, const GuitarSignature&) = default;
};

struct GuitarLoop {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    friend bool operator==(const GuitarLoop&, const GuitarLoop&) = default;
};

// A connection of one of the engine's ports on its sound server, both ends by the server's full
// port names ("client:port").
struct PortLink {
    std::string port;  // the engine's own port
    std::string peer;  // the port of the other end
    friend bool operator==(const PortLink&, const PortLink&) = default;
};

// Times in seconds from the start of the take.
struct TargetNote {
    float start = 0.0f;
    float end = 0.0f;
    float midi = 0.0f;
    friend bool operator==(const TargetNote&, const TargetNote&) = default;
};

struct BeatGrid {
    float first = 0.0f;
    float period = 0.0f;
    std::optional<std::uint32_t> subdivision;
    friend bool operator==(const BeatGrid&, const BeatGrid&) = default;
};

struct VoiceTarget {
    std::vector<TargetNote> notes;
    std::optional<BeatGrid> beat;
    friend bool operator==(const VoiceTarget&, const VoiceTarget&) = default;
};

// ---------------------------------------------------------------------------------------------
// MIDI.

// One control of one controller. Two sources are the same when all four fields are equal.
struct MidiSource {
    std::string device;
    std::uint8_t channel = 0;  // from 0
    MidiKind kind = MidiKind::cc;
    std::uint8_t number = 0;

    friend bool operator==(const MidiSource&, const MidiSource&) = default;
};

// What a mapping drives. Positions are places in the chain; controls are indices.
struct MidiTarget {
    struct Control {  // no default member initializers: see Command::Hello
        std::uint32_t position;
        std::uint32_t control;
        friend bool operator==(const Control&, const Control&) = default;
    };
    struct Bypass {
        std::uint32_t position = 0;
        friend bool operator==(const Bypass&, const Bypass&) = default;
    };
    struct Snapshot {
        std::uint32_t index = 0;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };
    struct SnapshotStep {
        std::int32_t delta = 0;
        friend bool operator==(const SnapshotStep&, const SnapshotStep&) = default;
    };
    struct Loop {
        std::uint32_t position = 0;
        std::uint32_t track = 0;
        LoopAction action = LoopAction::record;
        friend bool operator==(const Loop&, const Loop&) = default;
    };
    struct Metronome {
        friend bool operator==(const Metronome&, const Metronome&) = default;
    };
    struct TapTempo {
        friend bool operator==(const TapTempo&, const TapTempo&) = default;
    };
    std::variant<Control, Bypass, Snapshot, SnapshotStep, Loop, Metronome, TapTempo> kind;

    friend bool operator==(const MidiTarget&, const MidiTarget&) = default;
};

inline constexpr float MIDI_DEFAULT_STEP = 0.0078125f;  // 1/128

// One controller control mapped to one target. Fields equal to their defaults are left off the wire.
struct MidiMapping {
    MidiSource source;
    MidiTarget target;
    MidiSet set = MidiSet::rig;
    float min = 0.0f;
    float max = 1.0f;
    MidiEncoding encoding = MidiEncoding::absolute;
    float step = MIDI_DEFAULT_STEP;
    bool toggle = true;
    std::uint8_t dim = 0;

    friend bool operator==(const MidiMapping&, const MidiMapping&) = default;
};

// One snapshot that MIDI recalls and steps through (read only).
struct MidiSnapshot {
    Snapshot snapshot;
    std::optional<std::string> name;
    std::optional<std::string> colour;

    friend bool operator==(const MidiSnapshot&, const MidiSnapshot&) = default;
};

// One controller the engine sees (written only).
struct MidiDevice {
    std::string name;
    bool input = false;
    bool output = false;
    // The names of the MIDI system's ports it stands for when they are not its own name (a
    // controller whose two ports are one device): mappings kept under a port's name are its own.
    // Not written.
    std::vector<std::string> ports = {};
    friend bool operator==(const MidiDevice&, const MidiDevice&) = default;
};

// The MIDI part of the state (written only); left out of the state while it holds nothing.
struct Midi {
    std::vector<MidiDevice> devices;
    std::vector<std::string> disabled;
    std::vector<MidiMapping> mappings;
    std::optional<std::uint32_t> active_snapshot;

    bool empty() const { return devices.empty() && disabled.empty() && mappings.empty() && !active_snapshot; }
    friend bool operator==(const Midi&, const Midi&) = default;
};

// ---------------------------------------------------------------------------------------------
// Commands.

struct Command {
    // The first alternative of each variant has no default member initializers, so that the
    // variant stays default-constructible inside its enclosing record; the variant zeroes it.
    struct Hello {
        std::uint32_t protocol;
        std::string client;
        friend bool operator==(const Hello&, const Hello&) = default;
    };
    struct GetState {
        friend bool operator==(const GetState&, const GetState&) = default;
    };
    struct Watch {
        bool meters = false;
        bool tuner = false;
        bool mute = false;
        bool voice = false;
        bool midi = false;
        friend bool operator==(const Watch&, const Watch&) = default;
    };
    struct GetAsset {
        std::string asset;
        friend bool operator==(const GetAsset&, const GetAsset&) = default;
    };
    struct Inspect {
        std::string asset;
        friend bool operator==(const Inspect&, const Inspect&) = default;
    };
    struct SetAudio {
        std::string input_device;
        std::string output_device;
        std::uint32_t sample_rate = 0;
        std::uint32_t buffer_size = 0;  // 0 when the app changes a device
        // Connections an earlier engine's ports had, to make again on the opened stream; optional
        // on the wire, absent when empty.
        std::vector<PortLink> links;
        friend bool operator==(const SetAudio&, const SetAudio&) = default;
    };
    struct SetSource {
        Source source;
        friend bool operator==(const SetSource&, const SetSource&) = default;
    };
    struct SetPlayer {
        bool playing = false;
        bool looping = false;
        friend bool operator==(const SetPlayer&, const SetPlayer&) = default;
    };
    struct Record {
        bool recording = false;
        friend bool operator==(const Record&, const Record&) = default;
    };
    struct PutAsset {
        std::string asset;
        std::string name;
        Form form = Form::pedal;
        Finish finish;
        std::vector<Place> layout;
        Format format = Format::netlist;
        std::string text;
        friend bool operator==(const PutAsset&, const PutAsset&) = default;
    };
    struct AddBlock {
        std::uint32_t at = 0;
        std::string asset;
        friend bool operator==(const AddBlock&, const AddBlock&) = default;
    };
    struct RemoveBlock {
        std::uint32_t block = 0;
        friend bool operator==(const RemoveBlock&, const RemoveBlock&) = default;
    };
    struct MoveBlock {
        std::uint32_t block = 0;
        std::uint32_t to = 0;
        friend bool operator==(const MoveBlock&, const MoveBlock&) = default;
    };
    struct SetAsset {
        std::uint32_t block = 0;
        std::string asset;
        friend bool operator==(const SetAsset&, const SetAsset&) = default;
    };
    struct SetBypass {
        std::uint32_t block = 0;
        bool bypassed = false;
        friend bool operator==(const SetBypass&, const SetBypass&) = default;
    };
    struct Loop {
        std::uint32_t block = 0;
        std::uint32_t track = 0;
        LoopAction action = LoopAction::record;
        friend bool operator==(const Loop&, const Loop&) = default;
    };
    struct SetControl {
        std::uint32_t block = 0;
        std::uint32_t control = 0;
        float value = 0.0f;
        friend bool operator==(const SetControl&, const SetControl&) = default;
    };
    struct SetLaws {
        std::uint32_t block = 0;
        std::optional<std::string> laws;
        friend bool operator==(const SetLaws&, const SetLaws&) = default;
    };
    struct SetOversampling {
        std::uint32_t block = 0;
        std::uint32_t factor = 0;
        friend bool operator==(const SetOversampling&, const SetOversampling&) = default;
    };
    struct SetInputMute {
        bool muted = false;
        friend bool operator==(const SetInputMute&, const SetInputMute&) = default;
    };
    struct SetCabinetsOff {
        bool off = false;
        friend bool operator==(const SetCabinetsOff&, const SetCabinetsOff&) = default;
    };
    struct SetCalibration {
        std::optional<float> input_dbu;
        friend bool operator==(const SetCalibration&, const SetCalibration&) = default;
    };
    struct SetLevels {
        float input_db = 0.0f;
        float output_db = 0.0f;
        friend bool operator==(const SetLevels&, const SetLevels&) = default;
    };
    struct SetMetronome {
        Metronome metronome;
        friend bool operator==(const SetMetronome&, const SetMetronome&) = default;
    };
    struct PlayGuitar {
        std::uint16_t bpm = 0;
        std::vector<GuitarNote> notes;
        bool through_rig = false;
        std::uint32_t from = 0;
        std::vector<GuitarTempo> tempos;
        std::vector<GuitarSignature> signatures;
        GuitarInput input = GuitarInput::mixed;
        friend bool operator==(const PlayGuitar&, const PlayGuitar&) = default;
    };
    struct StopGuitar {
        friend bool operator==(const StopGuitar&, const StopGuitar&) = default;
    };
    struct SeekGuitar {
        std::uint32_t tick = 0;
        friend bool operator==(const SeekGuitar&, const SeekGuitar&) = default;
    };
    struct LoopGuitar {
        std::optional<GuitarLoop> looping;
        friend bool operator==(const LoopGuitar&, const LoopGuitar&) = default;
    };
    struct RecordVoice {
        bool recording = false;
        std::optional<VoiceTarget> target;
        friend bool operator==(const RecordVoice&, const RecordVoice&) = default;
    };
    struct PlayVoice {
        std::uint32_t take = 0;
        float from = 0.0f;
        float to = 0.0f;
        bool looping = false;
        friend bool operator==(const PlayVoice&, const PlayVoice&) = default;
    };
    struct StopVoice {
        friend bool operator==(const StopVoice&, const StopVoice&) = default;
    };
    struct PlayBacking {
        std::string asset;
        std::optional<float> at;
        float from = 0.0f;
        float to = 0.0f;
        float speed = 1.0f;
        friend bool operator==(const PlayBacking&, const PlayBacking&) = default;
    };
    struct StopBacking {
        friend bool operator==(const StopBacking&, const StopBacking&) = default;
    };
    struct LoadVoice {
        std::string name;
        std::string wav;  // base64, kept undecoded
        friend bool operator==(const LoadVoice&, const LoadVoice&) = default;
    };
    struct SetRig {
        RigSetup setup;
        friend bool operator==(const SetRig&, const SetRig&) = default;
    };
    struct SetSnapshot {
        Snapshot snapshot;
        std::optional<std::uint32_t> index;
        friend bool operator==(const SetSnapshot&, const SetSnapshot&) = default;
    };
    struct SetMidiEnabled {
        std::string device;
        bool enabled = false;
        friend bool operator==(const SetMidiEnabled&, const SetMidiEnabled&) = default;
    };
    struct SetMidiMap {
        MidiSet set = MidiSet::rig;
        std::vector<MidiMapping> mappings;
        friend bool operator==(const SetMidiMap&, const SetMidiMap&) = default;
    };
    struct SetMidiSnapshots {
        std::vector<MidiSnapshot> snapshots;
        friend bool operator==(const SetMidiSnapshots&, const SetMidiSnapshots&) = default;
    };
    struct MidiLearn {
        MidiTarget target;
        MidiSet set = MidiSet::rig;
        friend bool operator==(const MidiLearn&, const MidiLearn&) = default;
    };
    struct MidiLearnCancel {
        friend bool operator==(const MidiLearnCancel&, const MidiLearnCancel&) = default;
    };

    // The alternatives in wire order: index i is the command whose "type" may also be given as i.
    using Kind = std::variant<Hello, GetState, Watch, GetAsset, Inspect, SetAudio, SetSource, SetPlayer, Record,
                              PutAsset, AddBlock, RemoveBlock, MoveBlock, SetAsset, SetBypass, Loop, SetControl,
                              SetLaws, SetOversampling, SetInputMute, SetCabinetsOff, SetCalibration, SetLevels,
                              SetMetronome, PlayGuitar, StopGuitar, SeekGuitar, LoopGuitar, RecordVoice, PlayVoice,
                              StopVoice, PlayBacking, StopBacking, LoadVoice, SetRig, SetSnapshot, SetMidiEnabled,
                              SetMidiMap, SetMidiSnapshots, MidiLearn, MidiLearnCancel>;
    Kind kind;

    // The command's wire name, such as "set_control".
    std::string_view type() const;

    friend bool operator==(const Command&, const Command&) = default;
};

inline constexpr std::size_t COMMAND_COUNT = std::variant_size_v<Command::Kind>;
static_assert(COMMAND_COUNT == 41);

// The wire name of the command with index i (0 "hello" .. 40 "midi_learn_cancel").
std::string_view command_name(std::size_t index);

// One request line: the app's request number and its command.
struct Request {
    std::uint32_t id = 0;
    Command command;

    friend bool operator==(const Request&, const Request&) = default;
};

// Reads one request line (without its line end; the host trims and skips empty lines first).
// On failure the error text is the display form of the reading error:
// "not a message of protocol 1: <message> at line <l> column <c>", which the host logs behind
// "ondrel-studio-host: " and answers with nothing. Never throws; memory stays proportional to the line.
Result<Request> parse_request(std::string_view line);

// The reading of a request line with what a failed line still tells of itself, so that the host
// can answer a request whose number it read even when the rest does not read.
struct RequestReading {
    Result<Request> request;
    // The request number once "id" has read, also when the line failed later.
    std::optional<std::uint32_t> id;
    // The failure's reading or syntax message, without its position.
    std::string message;
    // The path of the field the command failed on ("setup.blocks.0.oversampling", "type"); empty
    // when the fault is in the text itself or in the envelope.
    std::string field;
};
RequestReading read_request(std::string_view line);

// ---------------------------------------------------------------------------------------------
// State records (written only).

struct Build {
    std::optional<std::string> error;  // why building failed; none when it built
    std::vector<std::string> warnings;
    std::uint32_t latency = 0;  // samples at the engine's rate
    bool stereo = false;
    std::uint32_t learned = 0;  // learned device laws in use
    friend bool operator==(const Build&, const Build&) = default;
};

struct Block {
    std::uint32_t id = 0;
    std::string name;
    Form form = Form::pedal;
    Finish finish;
    std::vector<Place> layout;
    Format format = Format::netlist;
    std::string asset;
    bool bypassed = false;
    std::uint32_t oversampling = 1;
    std::vector<Control> controls;  // in index order
    std::optional<std::string> laws;
    bool learned = false;
    Build build;
    friend bool operator==(const Block&, const Block&) = default;
};

struct Rig {
    float input_db = 0.0f;
    float output_db = 0.0f;
    std::vector<Block> blocks;
    friend bool operator==(const Rig&, const Rig&) = default;
};

struct Port {
    std::string id;
    std::string name;
    friend bool operator==(const Port&, const Port&) = default;
};

struct Take {
    std::string asset;
    std::string name;
    float seconds = 0.0f;
    friend bool operator==(const Take&, const Take&) = default;
};

struct Io {
    std::vector<Port> input_devices;
    std::string input_device;
    bool input_muted = false;
    bool cabinets_off = false;
    std::optional<float> input_dbu;
    std::vector<Port> output_devices;
    std::string output_device;
    std::vector<std::uint32_t> sample_rates;
    std::uint32_t sample_rate = 0;
    std::vector<std::uint32_t> buffer_sizes;
    std::uint32_t buffer_size = 0;
    std::vector<Port> inputs;
    Source source;
    float clip_seconds = 0.0f;
    bool playing = false;
    bool looping = false;
    bool recording = false;
    std::vector<Take> takes;
    friend bool operator==(const Io&, const Io&) = default;
};

struct RigState {
    std::uint64_t revision = 0;
    Rig rig;
    Io io;
    Metronome metronome;  // left off the wire while it equals Metronome{}
    Midi midi;            // left off the wire while it is empty
    friend bool operator==(const RigState&, const RigState&) = default;
};

struct Capabilities {
    std::vector<Format> formats;
    std::vector<std::uint32_t> oversampling;
    std::uint32_t max_blocks = 0;
    bool tuner = false;
    bool voice = false;
    bool clips = false;
    bool metronome = false;
    bool input_mute = false;
    bool calibration = false;
    bool guitar = false;
    bool guitar_transport = false;
    bool rig_presets = false;
    bool snapshots = false;
    std::uint32_t recording_seconds = 0;
    std::uint32_t voice_takes = 0;
    bool midi = false;
    bool backing = false;
    bool strikes = false;
    friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// ---------------------------------------------------------------------------------------------
// Live report records (written only).

// Milliseconds.
struct Latency {
    float input = 0.0f;
    float waiting = 0.0f;
    float rig = 0.0f;
    float output = 0.0f;
};

struct LoopMeter {
    std::uint32_t block = 0;
    std::uint32_t track = 0;
    LoopState state = LoopState::empty;
    float seconds = 0.0f;
    float position = 0.0f;
};

struct Click {
    std::uint32_t count = 0;
    std::uint8_t beat = 0;
    bool heard = false;
    std::optional<float> ago;
};

struct GuitarMeter {
    std::uint32_t tick = 0;
    bool ended = false;
};

struct StylePlacement {
    std::string measure;
    double value = 0.0;
    double percentile = 0.0;
    std::optional<std::string> verdict;
    double weight = 0.0;
};

struct StyleStanding {
    std::string style;
    bool profile = false;
    std::vector<StylePlacement> placements;
};

// ---------------------------------------------------------------------------------------------
// Messages.

struct Welcome {
    std::uint32_t protocol = PROTOCOL;
    std::string engine;
    Capabilities capabilities;
    RigState state;
};

struct Done {
    std::uint32_t request = 0;
};

struct Refused {
    std::uint32_t request = 0;
    Reason reason = Reason::unsupported;
    std::string detail;  // English, lower case, no final period
};

struct StateMessage {
    RigState state;
};

struct ControlMoved {
    std::uint64_t revision = 0;
    std::uint32_t block = 0;
    std::uint32_t control = 0;
    float value = 0.0f;
};

struct Meters {
    float input_peak = 0.0f;
    float output_peak = 0.0f;
    std::optional<float> output_peak_right;
    float load = 0.0f;
    float position = 0.0f;
    float recorded = 0.0f;
    std::optional<float> voice_position;
    std::optional<float> backing_position;
    std::vector<LoopMeter> loops;
    std::optional<Click> click;
    std::optional<Latency> latency;
    std::optional<GuitarMeter> guitar;
    // The stream is open but its device does not call it (a stalled or ended sound server); written
    // only when true, so that peers that do not know it read the meters as before.
    bool sound_lost = false;
    // Seconds of audio rendered since the stream started (the frame clock over the rate), when the
    // meters were taken; the click's "ago" counts back from it. None before any audio was rendered.
    std::optional<double> clock;
    // The connections the engine keeps for its ports (those it has, and those waiting for their
    // other end), written only when they differ from the last told: the app hands them to the next
    // engine.
    std::optional<std::vector<PortLink>> links;
};

struct Tuner {
    std::optional<float> hertz;  // none: no pitch found (written as null)
    float level = 0.0f;
    std::optional<float> strike;
    // On the meters' clock: the middle of the stretch of input the reading was found in, and the
    // strike's attack.
    std::optional<double> clock;
    std::optional<double> strike_clock;
};

struct Voice {
    std::optional<float> hertz;  // none: no pitch found (written as null)
    float voicing = 0.0f;
    float level = 0.0f;
    // On the meters' clock: the middle of the stretch of input the estimate describes.
    std::optional<double> clock;
};

struct VoiceTake {
    std::uint32_t take = 0;
    float seconds = 0.0f;
    std::vector<float> peaks;
    std::optional<std::string> name;
    std::vector<std::pair<float, float>> gaps;
    std::optional<std::string> asset;
};

struct VoiceReport {
    std::uint32_t take = 0;
    wire::Value report;  // written unchanged, object keys in ascending byte order
    std::vector<StyleStanding> styles;
};

struct MidiLearned {
    MidiMapping mapping;
    std::optional<MidiTarget> replaced;
};

struct MidiActivity {
    MidiSource source;
    float value = 0.0f;
    std::optional<float> pickup;
};

struct Inspected {
    Block block;
};

struct AssetMessage {
    std::string asset;
    std::string name;
    Form form = Form::pedal;
    Finish finish;
    std::vector<Place> layout;
    Format format = Format::netlist;
    std::string text;
};

// Everything the host says to the app, in wire order.
using Message = std::variant<Welcome, Done, Refused, StateMessage, ControlMoved, Meters, Tuner, Voice, VoiceTake,
                             VoiceReport, MidiLearned, MidiActivity, Inspected, AssetMessage>;

// The message's wire name, such as "done".
std::string_view message_type(const Message& message);

// One compact JSON object, "type" first, without a line end. Never fails: a non-finite real is
// written as null.
std::string to_json_line(const Message& message);

// The same line written into `line`, replacing its content and keeping its capacity, so that a
// caller that writes line after line into one buffer allocates only while lines grow.
void to_json_line(const Message& message, std::string& line);

// One request line, "id" and "type" first and then the command's fields in wire order, each
// optional field left out while it holds its default. What the reader reads back as the same
// request; for tests and tools that speak to a host in its own words.
std::string to_json_line(const Request& request);

// Writers of the records that travel inside messages, for callers that compose JSON of their own.
void write(wire::Writer& w, const RigState& state);
void write(wire::Writer& w, const Block& block);
void write(wire::Writer& w, const MidiMapping& mapping);
void write(wire::Writer& w, const Metronome& metronome);

}  // namespace ondrel::protocol
