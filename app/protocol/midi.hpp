#pragma once
// MIDI records of the wire: where a message comes from (MidiSource), what it acts on (MidiTarget),
// the mapping between the two (MidiMapping) and the snapshots MIDI steps through (MidiSnapshot).
// MidiTarget and MidiMapping compare by their JSON text, so they serve as keys of hashed maps.
#include "app/protocol/enums.hpp"
#include "app/protocol/json.hpp"
#include "app/protocol/records.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace ondrel::app {

struct MidiSource {
    std::string device;  // the port's name
    std::int64_t channel = 0;
    MidiKind kind = MidiKind::cc;
    std::int64_t number = 0;  // controller (first of a 14-bit pair) or note

    Json toJson() const;
    static MidiSource fromJson(const Json& json);
    friend bool operator==(const MidiSource&, const MidiSource&) = default;
};

// The kinds of MIDI target; positions are block positions in the chain, controls are indexes.
struct MidiControl {
    std::int64_t position = 0;
    std::int64_t control = 0;
};
struct MidiBypass {
    std::int64_t position = 0;
};
struct MidiSnapshotRecall {
    std::int64_t index = 0;  // in the MIDI snapshot list
};
struct MidiSnapshotStep {
    std::int64_t delta = 0;  // forward, or back when negative
};
struct MidiLoop {
    std::int64_t position = 0;
    std::int64_t track = 0;
    LoopAction action = LoopAction::record;
};
struct MidiMetronome {};
struct MidiTapTempo {};

struct MidiTarget
    : std::variant<MidiControl, MidiBypass, MidiSnapshotRecall, MidiSnapshotStep, MidiLoop, MidiMetronome, MidiTapTempo> {
    using variant::variant;

    std::string_view type() const;
    // The target's own fields in wire order (without "type").
    Json fields() const;
    // "type" first, then the fields.
    Json toJson() const;
    // Throws FormatError "unknown MIDI target `<type>`" for a type none of the kinds has.
    static MidiTarget fromJson(const Json& json);
    // Same type and the same JSON text of the fields.
    friend bool operator==(const MidiTarget& a, const MidiTarget& b);
};

struct MidiMappingChanges;

struct MidiMapping {
    MidiSource source;
    MidiTarget target;
    MidiSet set = MidiSet::rig;
    double min = 0;
    double max = 1;
    MidiEncoding encoding = MidiEncoding::absolute;
    double step = 0.0078125;  // 1/128
    bool toggle = true;
    std::int64_t dim = 0;  // the value a dim light sends, carried for the engine

    Json toJson() const;
    static MidiMapping fromJson(const Json& json);
    // Replaces any of target, set, min, max, encoding and toggle; source, step and dim stay.
    MidiMapping copyWith(const MidiMappingChanges& changes) const;
    // Both give the same JSON text.
    friend bool operator==(const MidiMapping& a, const MidiMapping& b);
};

struct MidiMappingChanges {
    std::optional<MidiTarget> target = {};
    std::optional<MidiSet> set = {};
    std::optional<double> min = {};
    std::optional<double> max = {};
    std::optional<MidiEncoding> encoding = {};
    std::optional<bool> toggle = {};
};

// One entry of the list of snapshots that MIDI steps through.
struct MidiSnapshot {
    Snapshot snapshot;
    std::optional<std::string> name;
    std::optional<std::string> colour;  // "#" and six upper-case hexadecimal digits

    Json toJson() const;
};

// The JSON text used for equality and hashing: the compact form, never failing (a number that is
// not finite is written as null here; it cannot be sent anyway).
std::string identityText(const Json& json);


// Records nested in any JSON value are written through their own JSON form (presets, the session).
inline void to_json(Json& json, const MidiSource& value) { json = value.toJson(); }
inline void to_json(Json& json, const MidiTarget& value) { json = value.toJson(); }
inline void to_json(Json& json, const MidiMapping& value) { json = value.toJson(); }
inline void to_json(Json& json, const MidiSnapshot& value) { json = value.toJson(); }

}  // namespace ondrel::app

template <>
struct std::hash<ondrel::app::MidiSource> {
    std::size_t operator()(const ondrel::app::MidiSource& source) const;
};
template <>
struct std::hash<ondrel::app::MidiTarget> {
    std::size_t operator()(const ondrel::app::MidiTarget& target) const;
};
template <>
struct std::hash<ondrel::app::MidiMapping> {
    std::size_t operator()(const ondrel::app::MidiMapping& mapping) const;
};
