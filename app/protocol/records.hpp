#pragma once
// Value records that travel inside commands and messages: the rig set-up and its blocks, snapshots,
// control values, metronome settings, the sung-melody target, the guitar loop and the input source.
//
// Writers (toJson) put keys in wire order and leave an optional key out exactly when it holds the
// value a reader assumes for a missing key, so a record read back equals the one written. Readers
// (fromJson) look keys up by name, ignore unknown keys, treat null as missing, and throw TypeError
// for a required key that is missing or a value of the wrong kind (see json.hpp). No ranges are
// checked here: the engine checks them and refuses.
#include "app/protocol/enums.hpp"
#include "app/protocol/json.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ondrel::app {

inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// One control value of a block. Controls are known by their index in their block's list.
struct Control {
    std::string name;
    double value = 0;

    Json toJson() const;
};

// Reads the optional list of controls under key (missing gives an empty list).
std::vector<Control> controlsFrom(const Json& object, std::string_view key);
// Same length and, position by position, equal names and numerically equal values (NaN equals nothing).
bool sameControls(const std::vector<Control>& a, const std::vector<Control>& b);
std::size_t hashControls(const std::vector<Control>& controls);
Json controlsToJson(const std::vector<Control>& controls);

// One block of a rig set-up, as sent with "set_rig" and kept in presets.
struct SetupBlock {
    std::string asset;
    bool bypassed = false;
    std::int64_t oversampling = 1;
    std::vector<Control> controls;
    std::optional<std::string> laws;
    bool learned = false;

    Json toJson() const;
    static SetupBlock fromJson(const Json& json);
    friend bool operator==(const SetupBlock& a, const SetupBlock& b);
};

// The whole chain with its levels.
struct RigSetup {
    double inputDb = 0;
    double outputDb = 0;
    std::vector<SetupBlock> blocks;

    Json toJson() const;
    static RigSetup fromJson(const Json& json);
    friend bool operator==(const RigSetup& a, const RigSetup& b);
};

// One block of a snapshot, addressed by its position in the chain.
struct SnapshotBlock {
    std::int64_t position = 0;
    std::string asset;
    bool bypassed = false;
    std::vector<Control> controls;

    Json toJson() const;
    static SnapshotBlock fromJson(const Json& json);
    friend bool operator==(const SnapshotBlock& a, const SnapshotBlock& b);
};

// The values to recall on an existing chain. Absent levels leave the rig's levels alone, so an
// absent level never equals a present one.
struct Snapshot {
    std::optional<double> inputDb;
    std::optional<double> outputDb;
    std::vector<SnapshotBlock> blocks;

    Json toJson() const;
    static Snapshot fromJson(const Json& json);
    friend bool operator==(const Snapshot& a, const Snapshot& b);
};

struct MetronomeChanges;

// The seven metronome settings, all always written.
struct Metronome {
    bool on = false;
    double bpm = 100;
    std::int64_t beats = 4;
    std::int64_t unit = 4;
    double volume = 0.5;
    double drop = 0;
    bool keepOne = true;

    Json toJson() const;
    static Metronome fromJson(const Json& json);
    Metronome copyWith(const MetronomeChanges& changes) const;
    friend bool operator==(const Metronome& a, const Metronome& b) = default;
};

struct MetronomeChanges {
    std::optional<bool> on = {};
    std::optional<double> bpm = {};
    std::optional<std::int64_t> beats = {};
    std::optional<std::int64_t> unit = {};
    std::optional<double> volume = {};
    std::optional<double> drop = {};
    std::optional<bool> keepOne = {};
};

// One note of the melody a voice take is judged against: seconds and a MIDI pitch.
struct TargetNote {
    double start = 0;
    double end = 0;
    double midi = 0;
};

// The melody and beat that a voice take is judged against.
struct VoiceTarget {
    std::vector<TargetNote> notes;
    std::optional<double> first;
    std::optional<double> period;
    std::optional<std::int64_t> subdivision;

    Json toJson() const;
    static VoiceTarget fromJson(const Json& json);
};

// A loop of the synthesized guitar, in ticks (480 to a quarter note).
struct GuitarLoop {
    std::int64_t from = 0;
    std::int64_t to = 0;

    Json toJson() const;
    static GuitarLoop fromJson(const Json& json);
};

// An input port of the audio interface (an empty id is the first input).
// A connection of one of the engine's ports on its sound server, both ends by the server's full
// port names: the engine tells them in its meters, and the next engine is handed them.
struct PortLink {
    std::string port;  // the engine's own port
    std::string peer;  // the other end
    friend bool operator==(const PortLink&, const PortLink&) = default;
    static PortLink fromJson(const Json& json);
    Json toJson() const;
};

struct PortSource {
    std::string port;
    friend bool operator==(const PortSource&, const PortSource&) = default;
};

// A clip asset played as the rig's input.
struct ClipSource {
    std::string asset;
    friend bool operator==(const ClipSource&, const ClipSource&) = default;
};

// The input of the rig: equal when of the same kind with the same port or asset.
struct Source : std::variant<PortSource, ClipSource> {
    using variant::variant;

    Json toJson() const;
    // Throws FormatError "unknown source `<kind>`" for a kind other than "port" and "clip".
    static Source fromJson(const Json& json);
};


// Records nested in any JSON value are written through their own JSON form (presets, the session).
inline void to_json(Json& json, const Control& value) { json = value.toJson(); }
inline void to_json(Json& json, const SetupBlock& value) { json = value.toJson(); }
inline void to_json(Json& json, const RigSetup& value) { json = value.toJson(); }
inline void to_json(Json& json, const SnapshotBlock& value) { json = value.toJson(); }
inline void to_json(Json& json, const Snapshot& value) { json = value.toJson(); }
inline void to_json(Json& json, const Metronome& value) { json = value.toJson(); }
inline void to_json(Json& json, const VoiceTarget& value) { json = value.toJson(); }
inline void to_json(Json& json, const GuitarLoop& value) { json = value.toJson(); }
inline void to_json(Json& json, const Source& value) { json = value.toJson(); }

}  // namespace ondrel::app

template <>
struct std::hash<ondrel::app::SetupBlock> {
    std::size_t operator()(const ondrel::app::SetupBlock& block) const;
};
template <>
struct std::hash<ondrel::app::RigSetup> {
    std::size_t operator()(const ondrel::app::RigSetup& setup) const;
};
template <>
struct std::hash<ondrel::app::SnapshotBlock> {
    std::size_t operator()(const ondrel::app::SnapshotBlock& block) const;
};
template <>
struct std::hash<ondrel::app::Snapshot> {
    std::size_t operator()(const ondrel::app::Snapshot& snapshot) const;
};
template <>
struct std::hash<ondrel::app::Metronome> {
    std::size_t operator()(const ondrel::app::Metronome& metronome) const;
};
template <>
struct std::hash<ondrel::app::PortSource> {
    std::size_t operator()(const ondrel::app::PortSource& source) const;
};
template <>
struct std::hash<ondrel::app::ClipSource> {
    std::size_t operator()(const ondrel::app::ClipSource& source) const;
};
template <>
struct std::hash<ondrel::app::Source> {
    std::size_t operator()(const ondrel::app::Source& source) const;
};
