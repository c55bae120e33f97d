// Readers of the protocol's kinds, enumerations and nested records.
#include "ondrel-studio/protocol_reading.hpp"

#include <limits>
#include <type_traits>

namespace ondrel::protocol::reading {

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }
std::string duplicate_field(std::string_view key) { return "duplicate field `" + std::string(key) + "`"; }

std::string invalid_type(const Value& found, std::string_view expected) {
    return "invalid type: " + wire::describe(found) + ", expected " + std::string(expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return "invalid value: " + std::string(found) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t n, std::string_view expected) {
    return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}

std::string unknown_variant(std::string_view name, const std::string_view* names, std::size_t count) {
    std::string text = "unknown variant `" + std::string(name) + "`, expected ";
    if (count == 1) return text + "`" + std::string(names[0]) + "`";
    if (count == 2) return text + "`" + std::string(names[0]) + "` or `" + std::string(names[1]) + "`";
    text += "one of ";
    for (std::size_t i = 0; i < count; ++i) {
        if (i) text += ", ";
        text += "`";
        text += names[i];
        text += "`";
    }
    return text;
}

std::string elements_in_sequence(std::size_t m) {
    return m == 1 ? std::string("1 element in sequence") : std::to_string(m) + " elements in sequence";
}

Status invalid_type_here(In& in, std::string_view expected) {
    const auto c = in.p.skip_whitespace();
    if (c == '[') return error("invalid type: sequence, expected " + std::string(expected));
    if (c == '{') return error("invalid type: map, expected " + std::string(expected));
    Value found;
    if (!in.p.parse_value(found, in.depth)) return in.halt();
    return error(invalid_type(found, expected));
}

Status read_scalar(In& in, Value& v, std::string_view expected) {
    const auto c = in.p.skip_whitespace();
    if (c == '[' || c == '{') return invalid_type_here(in, expected);
    return in.p.parse_value(v, in.depth) ? ok() : in.halt();
}

// ---------------------------------------------------------------------------------------------
// Primitive kinds

Status read(In& in, bool& out) {
    Value v;
    if (auto s = read_scalar(in, v, "a boolean"); !s) return s;
    if (const bool* b = v.as_bool()) {
        out = *b;
        return ok();
    }
    return error(invalid_type(v, "a boolean"));
}

Status read(In& in, std::string& out) {
    if (in.p.skip_whitespace() != '"') return invalid_type_here(in, "a string");
    in.p.advance();
    out.clear();
    return in.p.parse_string_body(out) ? ok() : in.halt();
}

Status read(In& in, float& out) {
    Value v;
    if (auto s = read_scalar(in, v, "f32"); !s) return s;
    // Integers convert straight to the nearest float; reals go through their double.
    if (const auto* n = std::get_if<std::uint64_t>(&v.data)) {
        out = static_cast<float>(*n);
    } else if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
        out = static_cast<float>(*i);
    } else if (const auto* x = std::get_if<double>(&v.data)) {
        out = static_cast<float>(*x);  // beyond the float range: an infinity of the same sign
    } else {
        return error(invalid_type(v, "f32"));
    }
    return ok();
}

namespace {

template <class Int>
Status read_integer(Value& v, Int& out, std::string_view kind) {
    if (const auto* n = std::get_if<std::uint64_t>(&v.data)) {
        if (*n <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            out = static_cast<Int>(*n);
            return ok();
        }
        return error(invalid_value("integer `" + std::to_string(*n) + "`", kind));
    }
    if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
        if constexpr (std::is_signed_v<Int>) {
            if (*i >= std::numeric_limits<Int>::min()) {
                out = static_cast<Int>(*i);
                return ok();
            }
        }
        return error(invalid_value("integer `" + std::to_string(*i) + "`", kind));
    }
    return error(invalid_type(v, kind));
}

template <class Int>
Status read_integer(In& in, Int& out, std::string_view kind) {
    Value v;
    if (auto s = read_scalar(in, v, kind); !s) return s;
    return read_integer(v, out, kind);
}

// An enumeration value. With `catch_all`, a name that is none of the others reads as the last
// value (`other`) instead of failing.
template <class E, std::size_t N>
Status read_enum(In& in, E& out, const std::array<std::string_view, N>& names, bool catch_all) {
    const auto pick = [&](std::string_view name) -> Status {
        for (std::size_t i = 0; i < N; ++i) {
            if (names[i] == name) {
                out = static_cast<E>(i);
                return ok();
            }
        }
        if (catch_all) {
            out = static_cast<E>(N - 1);
            return ok();
        }
        return error(unknown_variant(name, names.data(), N));
    };
    const auto c = in.p.skip_whitespace();
    if (c == '"') {
        in.p.advance();
        std::string_view name;
        std::string scratch;
        if (!in.p.parse_string_view(name, scratch)) return in.halt();
        return pick(name);
    }
    if (c == '{') {
        // Counted first: a map of any other size fails before its names are looked at.
        const std::size_t start = in.p.offset();
        std::size_t count = 0;
        {
            Members members(in);
            while (members.next()) {
                ++count;
                if (auto s = in.skip(); !s) return s;
            }
            if (in.halted) return in.halt();
        }
        if (count != 1) return error(invalid_value("map", "map with a single key"));
        in.p.seek(start);
        Members members(in);
        members.next();
        if (auto s = pick(members.key()); !s) return s;
        const auto content = in.p.skip_whitespace();
        if (content == 'n') {
            Value null;
            if (!in.p.parse_value(null, in.depth)) return in.halt();
        } else if (content == '{') {
            Members inner(in);
            if (inner.next()) return error(invalid_type(Value(Object{}), "unit"));
            if (in.halted) return in.halt();
        } else {
            return invalid_type_here(in, "unit");
        }
        members.next();  // the closing brace, already checked
        return ok();
    }
    return invalid_type_here(in, "string or map");
}

}  // namespace

Status read(Value& v, std::uint32_t& out) { return read_integer(v, out, "u32"); }

Status read(In& in, std::uint8_t& out) { return read_integer(in, out, "u8"); }
Status read(In& in, std::uint16_t& out) { return read_integer(in, out, "u16"); }
Status read(In& in, std::uint32_t& out) { return read_integer(in, out, "u32"); }
Status read(In& in, std::int16_t& out) { return read_integer(in, out, "i16"); }
Status read(In& in, std::int32_t& out) { return read_integer(in, out, "i32"); }

Status read(In& in, Format& out) { return read_enum(in, out, names::format, false); }
Status read(In& in, LoopAction& out) { return read_enum(in, out, names::loop_action, false); }
Status read(In& in, GuitarInput& out) { return read_enum(in, out, names::guitar_input, false); }
Status read(In& in, MidiKind& out) { return read_enum(in, out, names::midi_kind, false); }
Status read(In& in, MidiSet& out) { return read_enum(in, out, names::midi_set, false); }
Status read(In& in, MidiEncoding& out) { return read_enum(in, out, names::midi_encoding, false); }
Status read(In& in, Form& out) { return read_enum(in, out, names::form, true); }
Status read(In& in, Surface& out) { return read_enum(in, out, names::surface, true); }
Status read(In& in, KnobModel& out) { return read_enum(in, out, names::knob_model, true); }
Status read(In& in, Weave& out) { return read_enum(in, out, names::weave, true); }
Status read(In& in, PlaceKind& out) { return read_enum(in, out, names::place_kind, true); }

// ---------------------------------------------------------------------------------------------
// Records

Status read(In& v, Finish& out) {
    static constexpr std::array<FieldSpec, 9> fields{{{"color", false},
                                                      {"surface", false},
                                                      {"knob", false},
                                                      {"panel", false},
                                                      {"grille", false},
                                                      {"thread", false},
                                                      {"weave", false},
                                                      {"piping", false},
                                                      {"badge", false}}};
    return read_record(v, "struct Finish", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.color);
            case 1: return read(x, out.surface);
            case 2: return read(x, out.knob);
            case 3: return read(x, out.panel);
            case 4: return read(x, out.grille);
            case 5: return read(x, out.thread);
            case 6: return read(x, out.weave);
            case 7: return read(x, out.piping);
            default: return read(x, out.badge);
        }
    });
}

Status read(In& v, Place& out) {
    static constexpr std::array<FieldSpec, 6> fields{
        {{"control", true}, {"x", true}, {"y", true}, {"size", false}, {"kind", false}, {"label", false}}};
    return read_record(v, "struct Place", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.control);
            case 1: return read(x, out.x);
            case 2: return read(x, out.y);
            case 3: return read(x, out.size);
            case 4: return read(x, out.kind);
            default: return read(x, out.label);
        }
    });
}

// The alternatives' fields (at namespace scope: a generic lambda reads them).
namespace {
constexpr std::array<FieldSpec, 1> port_fields{{{"port", true}}};
constexpr std::array<FieldSpec, 1> clip_fields{{{"asset", true}}};
}  // namespace

Status read(In& v, Source& out) {
    return read_tagged(v, "kind", "internally tagged enum Source", names::source,
                       [&](std::size_t index, auto& source) -> Status {
                           if (index == 0) {
                               return read_alternative_fields<Source::Port>(
                                   source, "struct variant Source::Port", port_fields, out.kind,
                                   [](auto& port, std::size_t, In& x) { return read(x, port.port); });
                           }
                           return read_alternative_fields<Source::Clip>(
                               source, "struct variant Source::Clip", clip_fields, out.kind,
                               [](auto& clip, std::size_t, In& x) { return read(x, clip.asset); });
                       });
}

Status read(In& v, Control& out) {
    static constexpr std::array<FieldSpec, 2> fields{{{"name", true}, {"value", true}}};
    return read_record(v, "struct Control", fields, [&](std::size_t i, In& x) -> Status {
        return i == 0 ? read(x, out.name) : read(x, out.value);
    });
}

Status read(In& v, SetupBlock& out) {
    static constexpr std::array<FieldSpec, 6> fields{{{"asset", true},
                                                      {"bypassed", false},
                                                      {"oversampling", false},
                                                      {"controls", false},
                                                      {"laws", false},
                                                      {"learned", false}}};
    return read_record(v, "struct SetupBlock", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.asset);
            case 1: return read(x, out.bypassed);
            case 2: return read(x, out.oversampling);
            case 3: return read(x, out.controls);
            case 4: return read(x, out.laws);
            default: return read(x, out.learned);
        }
    });
}

Status read(In& v, RigSetup& out) {
    static constexpr std::array<FieldSpec, 3> fields{{{"input_db", false}, {"output_db", false}, {"blocks", false}}};
    return read_record(v, "struct RigSetup", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.input_db);
            case 1: return read(x, out.output_db);
            default: return read(x, out.blocks);
        }
    });
}

Status read(In& v, SnapshotBlock& out) {
    static constexpr std::array<FieldSpec, 4> fields{
        {{"position", true}, {"asset", true}, {"bypassed", false}, {"controls", false}}};
    return read_record(v, "struct SnapshotBlock", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.position);
            case 1: return read(x, out.asset);
            case 2: return read(x, out.bypassed);
            default: return read(x, out.controls);
        }
    });
}

Status read(In& v, Snapshot& out) {
    static constexpr std::array<FieldSpec, 3> fields{{{"input_db", false}, {"output_db", false}, {"blocks", false}}};
    return read_record(v, "struct Snapshot", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.input_db);
            case 1: return read(x, out.output_db);
            default: return read(x, out.blocks);
        }
    });
}

Status read(In& v, Metronome& out) {
    static constexpr std::array<FieldSpec, 7> fields{{{"on", true},
                                                      {"bpm", true},
                                                      {"beats", true},
                                                      {"unit", true},
                                                      {"volume", true},
                                                      {"drop", false},
                                                      {"keep_one", false}}};
    return read_record(v, "struct Metronome", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.on);
            case 1: return read(x, out.bpm);
            case 2: return read(x, out.beats);
            case 3: return read(x, out.unit);
            case 4: return read(x, out.volume);
            case 5: return read(x, out.drop);
            default: return read(x, out.keep_one);
        }
    });
}

Status read(In& v, GuitarNote& out) {
    static constexpr std::array<FieldSpec, 11> fields{{{"start", true},
                                                       {"duration", true},
                                                       {"pitch", true},
                                                       {"velocity", true},
                                                       {"string", true},
                                                       {"mute", false},
                                                       {"legato", false},
                                                       {"vibrato", false},
                                                       {"bend_from", false},
                                                       {"bend_to", false},
                                                       {"bend_ticks", false}}};
    return read_record(v, "struct GuitarNote", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.start);
            case 1: return read(x, out.duration);
            case 2: return read(x, out.pitch);
            case 3: return read(x, out.velocity);
            case 4: return read(x, out.string);
            case 5: return read(x, out.mute);
            case 6: return read(x, out.legato);
            case 7: return read(x, out.vibrato);
            case 8: return read(x, out.bend_from);
            case 9: return read(x, out.bend_to);
            default: return read(x, out.bend_ticks);
        }
    });
}

Status read(In& v, GuitarTempo& out) {
    static constexpr std::array<FieldSpec, 2> fields{{{"tick", true}, {"bpm", true}}};
    return read_record(v, "struct GuitarTempo", fields, [&](std::size_t i, In& x) -> Status {
        return i == 0 ? read(x, out.tick) : read(x, out.bpm);
    });
}

Status read(In& v, GuitarSignature& out) {
    static constexpr std::array<FieldSpec, 3> fields{{{"tick", true}, {"beats", true}, {"unit", true}}};
    return read_record(v, "struct GuitarSignature", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.tick);
            case 1: return read(x, out.beats);
            default: return read(x, out.unit);
        }
    });
}

Status read(In& v, GuitarLoop& out) {
    static constexpr std::array<FieldSpec, 2> fields{{{"from", true}, {"to", true}}};
    return read_record(v, "struct GuitarLoop", fields, [&](std::size_t i, In& x) -> Status {
        return i == 0 ? read(x, out.from) : read(x, out.to);
    });
}

Status read(In& v, PortLink& out) {
    static constexpr std::array<FieldSpec, 2> fields{{{"port", true}, {"peer", true}}};
    return read_record(v, "struct PortLink", fields, [&](std::size_t i, In& x) -> Status {
        return i == 0 ? read(x, out.port) : read(x, out.peer);
    });
}

Status read(In& v, TargetNote& out) {
    static constexpr std::array<FieldSpec, 3> fields{{{"start", true}, {"end", true}, {"midi", true}}};
    return read_record(v, "struct TargetNote", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.start);
            case 1: return read(x, out.end);
            default: return read(x, out.midi);
        }
    });
}

Status read(In& v, BeatGrid& out) {
    static constexpr std::array<FieldSpec, 3> fields{{{"first", true}, {"period", true}, {"subdivision", false}}};
    return read_record(v, "struct BeatGrid", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.first);
            case 1: return read(x, out.period);
            default: return read(x, out.subdivision);
        }
    });
}

Status read(In& v, VoiceTarget& out) {
    static constexpr std::array<FieldSpec, 2> fields{{{"notes", false}, {"beat", false}}};
    return read_record(v, "struct VoiceTarget", fields, [&](std::size_t i, In& x) -> Status {
        return i == 0 ? read(x, out.notes) : read(x, out.beat);
    });
}

Status read(In& v, MidiSource& out) {
    static constexpr std::array<FieldSpec, 4> fields{
        {{"device", true}, {"channel", true}, {"kind", true}, {"number", false}}};
    return read_record(v, "struct MidiSource", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.device);
            case 1: return read(x, out.channel);
            case 2: return read(x, out.kind);
            default: return read(x, out.number);
        }
    });
}

// The alternatives' fields (at namespace scope: a generic lambda reads them).
namespace {
constexpr std::array<FieldSpec, 2> control_fields{{{"position", true}, {"control", true}}};
constexpr std::array<FieldSpec, 1> position_fields{{{"position", true}}};
constexpr std::array<FieldSpec, 1> index_fields{{{"index", true}}};
constexpr std::array<FieldSpec, 1> delta_fields{{{"delta", true}}};
constexpr std::array<FieldSpec, 3> loop_fields{{{"position", true}, {"track", true}, {"action", true}}};
}  // namespace

Status read(In& v, MidiTarget& out) {
    return read_tagged(
        v, "type", "internally tagged enum MidiTarget", names::midi_target,
        [&](std::size_t index, auto& source) -> Status {
            switch (index) {
                case 0:
                    return read_alternative_fields<MidiTarget::Control>(
                        source, "struct variant MidiTarget::Control", control_fields, out.kind,
                        [](auto& t, std::size_t i, In& x) {
                            return i == 0 ? read(x, t.position) : read(x, t.control);
                        });
                case 1:
                    return read_alternative_fields<MidiTarget::Bypass>(
                        source, "struct variant MidiTarget::Bypass", position_fields, out.kind,
                        [](auto& t, std::size_t, In& x) { return read(x, t.position); });
                case 2:
                    return read_alternative_fields<MidiTarget::Snapshot>(
                        source, "struct variant MidiTarget::Snapshot", index_fields, out.kind,
                        [](auto& t, std::size_t, In& x) { return read(x, t.index); });
                case 3:
                    return read_alternative_fields<MidiTarget::SnapshotStep>(
                        source, "struct variant MidiTarget::SnapshotStep", delta_fields, out.kind,
                        [](auto& t, std::size_t, In& x) { return read(x, t.delta); });
                case 4:
                    return read_alternative_fields<MidiTarget::Loop>(
                        source, "struct variant MidiTarget::Loop", loop_fields, out.kind,
                        [](auto& t, std::size_t i, In& x) -> Status {
                            switch (i) {
                                case 0: return read(x, t.position);
                                case 1: return read(x, t.track);
                                default: return read(x, t.action);
                            }
                        });
                case 5: return read_unit_alternative<MidiTarget::Metronome>(source, out.kind);
                default: return read_unit_alternative<MidiTarget::TapTempo>(source, out.kind);
            }
        });
}

Status read(In& v, MidiMapping& out) {
    static constexpr std::array<FieldSpec, 9> fields{{{"source", true},
                                                      {"target", true},
                                                      {"set", false},
                                                      {"min", false},
                                                      {"max", false},
                                                      {"encoding", false},
                                                      {"step", false},
                                                      {"toggle", false},
                                                      {"dim", false}}};
    return read_record(v, "struct MidiMapping", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.source);
            case 1: return read(x, out.target);
            case 2: return read(x, out.set);
            case 3: return read(x, out.min);
            case 4: return read(x, out.max);
            case 5: return read(x, out.encoding);
            case 6: return read(x, out.step);
            case 7: return read(x, out.toggle);
            default: return read(x, out.dim);
        }
    });
}

Status read(In& v, MidiSnapshot& out) {
    static constexpr std::array<FieldSpec, 3> fields{{{"snapshot", true}, {"name", false}, {"colour", false}}};
    return read_record(v, "struct MidiSnapshot", fields, [&](std::size_t i, In& x) -> Status {
        switch (i) {
            case 0: return read(x, out.snapshot);
            case 1: return read(x, out.name);
            default: return read(x, out.colour);
        }
    });
}

}  // namespace ondrel::protocol::reading
