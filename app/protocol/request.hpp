#pragma once
// The app's requests to the engine: 41 commands, each a small value with its wire name (`type`)
// and its own fields (`fields()`, in wire order, with every key that holds the engine's default
// for a missing key already left out). A Request wraps one command with its id; its line is
// "id", then "type", then the fields, as compact JSON.
#include "app/protocol/enums.hpp"
#include "app/protocol/json.hpp"
#include "app/protocol/look.hpp"
#include "app/protocol/midi.hpp"
#include "app/protocol/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ondrel::app {

using Integer = std::int64_t;

// Commands in wire order. A command with fields answers them with fields(); the five without
// fields answer an empty object.
struct Hello {
    static constexpr std::string_view type = "hello";
    Integer protocol = 1;
    std::string client;
    Json fields() const;
};
struct GetState {
    static constexpr std::string_view type = "get_state";
    Json fields() const { return Json::object(); }
};
struct Watch {
    static constexpr std::string_view type = "watch";
    bool meters = false;
    bool tuner = false;
    bool mute = false;
    bool voice = false;
    bool midi = false;
    Json fields() const;
};
struct GetAsset {
    static constexpr std::string_view type = "get_asset";
    std::string asset;
    Json fields() const;
};
struct Inspect {
    static constexpr std::string_view type = "inspect";
    std::string asset;
    Json fields() const;
};
struct SetAudio {
    static constexpr std::string_view type = "set_audio";
    std::string inputDevice;
    std::string outputDevice;
    Integer sampleRate = 0;
    Integer bufferSize = 0;
    // Connections of an earlier engine's ports to make again; written only when there are some.
    std::vector<PortLink> links;
    Json fields() const;
};
struct SetSource {
    static constexpr std::string_view type = "set_source";
    Source source;
    Json fields() const;
};
struct SetPlayer {
    static constexpr std::string_view type = "set_player";
    bool playing = false;
    bool looping = false;
    Json fields() const;
};
struct Record {
    static constexpr std::string_view type = "record";
    bool recording = false;
    Json fields() const;
};
struct PutAsset {
    static constexpr std::string_view type = "put_asset";
    std::string asset;  // the asset id of text
    std::string name;
    Form form = Form::pedal;
    Finish finish;
    std::vector<Place> layout;
    Format format = Format::netlist;
    std::string text;
    Json fields() const;
};
struct AddBlock {
    static constexpr std::string_view type = "add_block";
    Integer at = 0;
    std::string asset;
    Json fields() const;
};
struct RemoveBlock {
    static constexpr std::string_view type = "remove_block";
    Integer block = 0;
    Json fields() const;
};
struct MoveBlock {
    static constexpr std::string_view type = "move_block";
    Integer block = 0;
    Integer to = 0;
    Json fields() const;
};
struct SetAsset {
    static constexpr std::string_view type = "set_asset";
    Integer block = 0;
    std::string asset;
    Json fields() const;
};
struct SetBypass {
    static constexpr std::string_view type = "set_bypass";
    Integer block = 0;
    bool bypassed = false;
    Json fields() const;
};
struct Loop {
    static constexpr std::string_view type = "loop";
    Integer block = 0;
    Integer track = 0;
    LoopAction action = LoopAction::record;
    Json fields() const;
};
struct SetControl {
    static constexpr std::string_view type = "set_control";
    Integer block = 0;
    Integer control = 0;  // the control's index on the block
    double value = 0;
    Json fields() const;
};
struct SetLaws {
    static constexpr std::string_view type = "set_laws";
    Integer block = 0;
    std::optional<std::string> laws;
    Json fields() const;
};
struct SetOversampling {
    static constexpr std::string_view type = "set_oversampling";
    Integer block = 0;
    Integer factor = 1;
    Json fields() const;
};
struct SetInputMute {
    static constexpr std::string_view type = "set_input_mute";
    bool muted = false;
    Json fields() const;
};
struct SetCabinetsOff {
    static constexpr std::string_view type = "set_cabinets_off";
    bool off = false;
    Json fields() const;
};
struct SetCalibration {
    static constexpr std::string_view type = "set_calibration";
    std::optional<double> inputDbu;  // absent switches calibration off
    Json fields() const;
};
struct SetLevels {
    static constexpr std::string_view type = "set_levels";
    double inputDb = 0;
    double outputDb = 0;
    Json fields() const;
};
struct SetMetronome {
    static constexpr std::string_view type = "set_metronome";
    Metronome metronome;
    Json fields() const;
};
// "notes", "tempos" and "signatures" are the wire's guitar note, tempo and signature objects,
// built by the caller from its guitar plan and passed through unchanged.
struct PlayGuitar {
    static constexpr std::string_view type = "play_guitar";
    Integer bpm = 0;
    std::vector<Json> notes;
    bool throughRig = false;
    Integer from = 0;
    std::vector<Json> tempos;
    std::vector<Json> signatures;
    bool muteInput = false;  // written as "input": "muted"
    Json fields() const;
};
struct StopGuitar {
    static constexpr std::string_view type = "stop_guitar";
    Json fields() const { return Json::object(); }
};
struct SeekGuitar {
    static constexpr std::string_view type = "seek_guitar";
    Integer tick = 0;
    Json fields() const;
};
struct LoopGuitar {
    static constexpr std::string_view type = "loop_guitar";
    std::optional<GuitarLoop> looping;  // none is written as null
    Json fields() const;
};
struct RecordVoice {
    static constexpr std::string_view type = "record_voice";
    bool recording = false;
    std::optional<VoiceTarget> target;
    Json fields() const;
};
struct PlayVoice {
    static constexpr std::string_view type = "play_voice";
    Integer take = 0;
    double from = 0;
    double to = 0;
    bool looping = false;
    Json fields() const;
};
struct StopVoice {
    static constexpr std::string_view type = "stop_voice";
    Json fields() const { return Json::object(); }
};
struct PlayBacking {
    static constexpr std::string_view type = "play_backing";
    std::string asset;
    std::optional<double> at;
    double from = 0;
    double to = 0;
    double speed = 1;
    Json fields() const;
};
struct StopBacking {
    static constexpr std::string_view type = "stop_backing";
    Json fields() const { return Json::object(); }
};
struct LoadVoice {
    static constexpr std::string_view type = "load_voice";
    std::string name;
    std::string wav;  // a WAV file in standard base64
    Json fields() const;
};
struct SetRig {
    static constexpr std::string_view type = "set_rig";
    RigSetup setup;
    Json fields() const;
};
struct SetSnapshot {
    static constexpr std::string_view type = "set_snapshot";
    Snapshot snapshot;
    std::optional<Integer> index;
    Json fields() const;
};
struct SetMidiEnabled {
    static constexpr std::string_view type = "set_midi_enabled";
    std::string device;
    bool enabled = false;
    Json fields() const;
};
struct SetMidiMap {
    static constexpr std::string_view type = "set_midi_map";
    MidiSet set = MidiSet::rig;  // always written
    std::vector<MidiMapping> mappings;
    Json fields() const;
};
struct SetMidiSnapshots {
    static constexpr std::string_view type = "set_midi_snapshots";
    std::vector<MidiSnapshot> snapshots;
    Json fields() const;
};
struct MidiLearn {
    static constexpr std::string_view type = "midi_learn";
    MidiTarget target;
    MidiSet set = MidiSet::rig;  // written only when not rig
    Json fields() const;
};
struct MidiLearnCancel {
    static constexpr std::string_view type = "midi_learn_cancel";
    Json fields() const { return Json::object(); }
};

struct Command
    : std::variant<Hello, GetState, Watch, GetAsset, Inspect, SetAudio, SetSource, SetPlayer, Record, PutAsset,
                   AddBlock, RemoveBlock, MoveBlock, SetAsset, SetBypass, Loop, SetControl, SetLaws,
                   SetOversampling, SetInputMute, SetCabinetsOff, SetCalibration, SetLevels, SetMetronome,
                   PlayGuitar, StopGuitar, SeekGuitar, LoopGuitar, RecordVoice, PlayVoice, StopVoice,
                   PlayBacking, StopBacking, LoadVoice, SetRig, SetSnapshot, SetMidiEnabled, SetMidiMap,
                   SetMidiSnapshots, MidiLearn, MidiLearnCancel> {
    using variant::variant;

    std::string_view type() const;
    Json fields() const;
};

struct Request {
    Integer id = 0;
    Command command;

    // "id", then "type", then the command's fields.
    Json toJson() const;
    // The compact one-line JSON text, without a line end. Throws WriteError when a double in the
    // command is not finite: such a request cannot be sent.
    std::string toLine() const;
};

}  // namespace ondrel::app
