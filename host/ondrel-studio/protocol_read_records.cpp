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

// The names come as a pointer and a count, so arrays of any size share this one function. The
// wording depends on the count: two names give "expected `rig` or `controller`", three or more
// give "expected one of" and a comma-separated list.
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

// Used when an array has more elements than its record has fields: three elements for two fields
// give "invalid length 3, expected 2 elements in sequence".
std::string elements_in_sequence(std::size_t m) {
    return m == 1 ? std::string("1 element in sequence") : std::to_string(m) + " elements in sequence";
}

// At the end of the text `c` is empty and matches neither bracket, so the parser is left to report
// the error.
Status invalid_type_here(In& in, std::string_view expected) {
    const auto c = in.p.skip_whitespace();
    if (c == '[') return error("invalid type: sequence, expected " + std::string(expected));
    if (c == '{') return error("invalid type: map, expected " + std::string(expected));
    Value found;
    // A malformed scalar halts the cursor here, so its syntax error is reported and not the wrong
    // kind.
    if (!in.p.parse_value(found, in.depth)) return in.halt();
    return error(invalid_type(found, expected));
}

// Containers are turned away before `parse_value`, so no tree is built for a value that is bound
// to fail.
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
    // The kind is checked before `out` is cleared, so a value of another kind leaves the text the
    // record already held.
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
        // Going through a double would round twice. For 2^60 + 2^36 + 1 the double drops the 1,
        // leaving a tie that rounds down to 2^60, while the direct conversion rounds up to 2^60 +
        // 2^37.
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

// The range comes from `Int`, and `kind` serves only for the messages, so the two must agree. A
// value held as a double fails as a wrong type, even when it has no fraction.
template <class Int>
Status read_integer(Value& v, Int& out, std::string_view kind) {
    if (const auto* n = std::get_if<std::uint64_t>(&v.data)) {
        // The maximum is never negative, so comparing as 64-bit unsigned loses nothing. For a u8,
        // 255 passes and 256 gives "invalid value: integer `256`, expected u8".
        if (*n <= static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            out = static_cast<Int>(*n);
            return ok();
        }
        return error(invalid_value("integer `" + std::to_string(*n) + "`", kind));
    }
    if (const auto* i = std::get_if<std::int64_t>(&v.data)) {
        // Only the lower bound is tested, which relies on the parser keeping non-negative integers
        // in the unsigned alternative. An i16 takes -32768 and refuses -32769. For an unsigned
        // `Int` the test is compiled out and the value is refused whatever it is.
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
    // The position of the name becomes the enumeration's number, so `names` must follow the order
    // of `E`. `out` is untouched when no name matches and there is no catch-all.
    const auto pick = [&](std::string_view name) -> Status {
        for (std::size_t i = 0; i < N; ++i) {
            if (names[i] == name) {
                out = static_cast<E>(i);
                return ok();
            }
        }
        // For `Form`, the unknown name "combo_4x12" gives index 13 - 1 = 12, which is `other`.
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
        // Declared next to `name` so that it outlives the view, which may point into it while
        // `pick` compares.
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
                // Skipping still checks the syntax, so a fault anywhere in the map is reported
                // before a wrong member count.
                if (auto s = in.skip(); !s) return s;
            }
            // `next` returns false both at the closing brace and on a syntax failure; only
            // `halted` tells them apart.
            if (in.halted) return in.halt();
        }
        // Members are counted, not distinct keys, so {"cc": null, "cc": null} counts 2 and fails
        // just as {} does.
        if (count != 1) return error(invalid_value("map", "map with a single key"));
        // The first pass took the closing brace, which put `in.depth` back, so only the text
        // offset has to be restored.
        in.p.seek(start);
        Members members(in);
        members.next();
        // The name is judged before its content, so an unknown name is the error reported when
        // both are wrong. `out` is already set if the content then fails, so a caller must not use
        // it after an error.
        if (auto s = pick(members.key()); !s) return s;
        const auto content = in.p.skip_whitespace();
        // Null is the only JSON value that starts with n; `parse_value` refuses any other word.
        if (content == 'n') {
            Value null;
            if (!in.p.parse_value(null, in.depth)) return in.halt();
        } else if (content == '{') {
            Members inner(in);
            // The inner object has to be empty. The empty `Object` stands in for the one found,
            // since the message names only its kind.
            if (inner.next()) return error(invalid_type(Value(Object{}), "unit"));
            if (in.halted) return in.halt();
        } else {
            return invalid_type_here(in, "unit");
        }
        // Without this call the cursor would stay before the brace and the enclosing reader would
        // take it as the end of its own object; it also puts `in.depth` back.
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

// With the flag false an unknown name is an error that lists the accepted ones, as for "mp3" here.
Status read(In& in, Format& out) { return read_enum(in, out, names::format, false); }
Status read(In& in, LoopAction& out) { return read_enum(in, out, names::loop_action, false); }
Status read(In& in, GuitarInput& out) { return read_enum(in, out, names::guitar_input, false); }
Status read(In& in, MidiKind& out) { return read_enum(in, out, names::midi_kind, false); }
Status read(In& in, MidiSet& out) { return read_enum(in, out, names::midi_set, false); }
Status read(In& in, MidiEncoding& out) { return read_enum(in, out, names::midi_encoding, false); }
// From here to `PlaceKind` the flag is true, which is right only while the last name is the
// catch-all. A name added after "other" would receive all the unknown ones.
Status read(In& in, Form& out) { return read_enum(in, out, names::form, true); }
Status read(In& in, Surface& out) { return read_enum(in, out, names::surface, true); }
Status read(In& in, KnobModel& out) { return read_enum(in, out, names::knob_model, true); }
Status read(In& in, Weave& out) { return read_enum(in, out, names::weave, true); }
Status read(In& in, PlaceKind& out) { return read_enum(in, out, names::place_kind, true); }

// ---------------------------------------------------------------------------------------------
// Records, each by its field list

Status read(In& in, Finish& out) { return read_listed(in, out); }
// `read_listed` walks the field list and calls `read` on each member, so the member's type selects
// the overload, and records nest through these same functions. A new record type needs its field
// list, a declaration in the header and a line here. Fields are written straight into `out`, so a
// failure part way leaves the earlier ones changed.
Status read(In& in, Place& out) { return read_listed(in, out); }
Status read(In& in, Control& out) { return read_listed(in, out); }
Status read(In& in, SetupBlock& out) { return read_listed(in, out); }
Status read(In& in, RigSetup& out) { return read_listed(in, out); }
Status read(In& in, SnapshotBlock& out) { return read_listed(in, out); }
Status read(In& in, Snapshot& out) { return read_listed(in, out); }
Status read(In& in, Metronome& out) { return read_listed(in, out); }
Status read(In& in, GuitarNote& out) { return read_listed(in, out); }
Status read(In& in, GuitarTempo& out) { return read_listed(in, out); }
Status read(In& in, GuitarSignature& out) { return read_listed(in, out); }
Status read(In& in, GuitarLoop& out) { return read_listed(in, out); }
Status read(In& in, PortLink& out) { return read_listed(in, out); }
Status read(In& in, TargetNote& out) { return read_listed(in, out); }
Status read(In& in, BeatGrid& out) { return read_listed(in, out); }
Status read(In& in, VoiceTarget& out) { return read_listed(in, out); }
Status read(In& in, MidiSource& out) { return read_listed(in, out); }
Status read(In& in, MidiMapping& out) { return read_listed(in, out); }
Status read(In& in, MidiSnapshot& out) { return read_listed(in, out); }
// Unlike the plain records above, a tagged record is filled in a temporary alternative and moved
// into `out.kind` only once all its fields have been read.
Status read(In& in, Source& out) { return read_listed_tagged(in, out); }
Status read(In& in, MidiTarget& out) { return read_listed_tagged(in, out); }

}  // namespace ondrel::protocol::reading
