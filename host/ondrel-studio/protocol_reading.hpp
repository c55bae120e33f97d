#pragma once
// The pieces every protocol record reader is made of (internal to the protocol module).
//
// A reader takes one generic value that the line parser produced, moves what it keeps out of it
// (so a long asset text is never copied twice) and gives a success or the reading message, without
// its position: the request reader adds the position, which for every error inside a command is the
// end of the request object.
//
// Common rules: keys in any order, compared exactly; a key that names no field is passed over
// whatever its value; a field given twice fails; after the object, the first required field absent
// in declaration order fails; absent fields keep the default the record was made with. A nested
// record may also be a JSON array of its fields in declaration order, ending early only where the
// remaining fields may be left out.
#include "ondrel-studio/protocol.hpp"
#include "ondrel-studio/protocol_names.hpp"
#include "ondrel-studio/wire.hpp"

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::protocol::reading {

using wire::Array;
using wire::Object;
using wire::Value;
using Status = Result<void>;

inline Status ok() { return {}; }

// The reading messages.
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string unknown_variant(std::string_view name, const std::string_view* names, std::size_t count);
// "<m> elements in sequence" ("1 element in sequence").
std::string elements_in_sequence(std::size_t m);

// Primitive kinds.
Status read(Value& v, bool& out);
Status read(Value& v, std::string& out);
Status read(Value& v, float& out);
Status read(Value& v, std::uint8_t& out);
Status read(Value& v, std::uint16_t& out);
Status read(Value& v, std::uint32_t& out);
Status read(Value& v, std::int16_t& out);
Status read(Value& v, std::int32_t& out);

// Enumerations: a name, or a one-member object {"name": null} / {"name": {}}.
Status read(Value& v, Format& out);
Status read(Value& v, LoopAction& out);
Status read(Value& v, GuitarInput& out);
Status read(Value& v, MidiKind& out);
Status read(Value& v, MidiSet& out);
Status read(Value& v, MidiEncoding& out);
Status read(Value& v, Form& out);
Status read(Value& v, Surface& out);
Status read(Value& v, KnobModel& out);
Status read(Value& v, Weave& out);
Status read(Value& v, PlaceKind& out);

// Records.
Status read(Value& v, Finish& out);
Status read(Value& v, Place& out);
Status read(Value& v, Source& out);
Status read(Value& v, Control& out);
Status read(Value& v, SetupBlock& out);
Status read(Value& v, RigSetup& out);
Status read(Value& v, SnapshotBlock& out);
Status read(Value& v, Snapshot& out);
Status read(Value& v, Metronome& out);
Status read(Value& v, GuitarNote& out);
Status read(Value& v, GuitarTempo& out);
Status read(Value& v, GuitarSignature& out);
Status read(Value& v, GuitarLoop& out);
Status read(Value& v, TargetNote& out);
Status read(Value& v, BeatGrid& out);
Status read(Value& v, VoiceTarget& out);
Status read(Value& v, MidiSource& out);
Status read(Value& v, MidiTarget& out);
Status read(Value& v, MidiMapping& out);
Status read(Value& v, MidiSnapshot& out);

// optional X: null is none, anything else is read as X.
template <class T>
Status read(Value& v, std::optional<T>& out) {
    if (v.is_null()) {
        out.reset();
        return ok();
    }
    T item{};
    if (auto s = read(v, item); !s) return s;
    out = std::move(item);
    return ok();
}

// list of X: a JSON array of any length; the first element that does not read fails the list.
template <class T>
Status read(Value& v, std::vector<T>& out) {
    Array* items = v.as_array();
    if (!items) return error(invalid_type(v, "a sequence"));
    out.clear();
    out.reserve(items->size());
    for (Value& item : *items) {
        if (auto s = read(item, out.emplace_back()); !s) return s;
    }
    return ok();
}

// A field of a record: its key and whether it must be given.
struct FieldSpec {
    std::string_view key;
    bool required;
};

// Where a record's fields come from: the members of an object (passing over the tag key of a
// tagged record or of the request), or the elements of an array from `offset` on.
struct FieldSource {
    Object* object = nullptr;
    std::string_view skip;
    Array* array = nullptr;
    std::size_t offset = 0;
};

// Reads the fields of one record. `read_field(i, value)` reads field i; `array_name` describes the
// record when an array lacks a required element ("struct Place with 6 elements").
template <std::size_t N, class ReadField>
Status read_fields(FieldSource source, std::string_view array_name, const std::array<FieldSpec, N>& fields,
                   ReadField&& read_field) {
    if (source.object) {
        std::bitset<N == 0 ? 1 : N> seen;
        for (auto& [key, value] : *source.object) {
            if (!source.skip.empty() && key == source.skip) continue;
            std::size_t i = 0;
            while (i < N && fields[i].key != key) ++i;
            if (i == N) continue;
            if (seen[i]) return error(duplicate_field(key));
            seen[i] = true;
            if (auto s = read_field(i, value); !s) return s;
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (fields[i].required && !seen[i]) return error(missing_field(fields[i].key));
        }
        return ok();
    }
    Array& items = *source.array;
    const std::size_t given = items.size() - source.offset;
    for (std::size_t i = 0; i < N; ++i) {
        if (i >= given) {
            if (fields[i].required) {
                return error(invalid_length(i, std::string(array_name) + " with " + std::to_string(N) +
                                                   (N == 1 ? " element" : " elements")));
            }
            continue;
        }
        if (auto s = read_field(i, items[source.offset + i]); !s) return s;
    }
    if (given > N) return error(invalid_length(given, elements_in_sequence(N)));
    return ok();
}

// Reads the fields of alternative `A` of a tagged record or of the request into `out`, a variant
// that is left as it was when they do not read. `read_field(alternative, i, value)` reads field i.
template <class A, class Variant, std::size_t N, class ReadField>
Status read_alternative_fields(FieldSource source, std::string_view array_name,
                               const std::array<FieldSpec, N>& fields, Variant& out, ReadField&& read_field) {
    A alternative{};
    auto s = read_fields(source, array_name, fields,
                         [&](std::size_t i, Value& x) { return read_field(alternative, i, x); });
    if (s) out = std::move(alternative);
    return s;
}

// An alternative without fields: any members besides the tag are passed over.
template <class A, class Variant>
Status read_unit_alternative(FieldSource source, Variant& out) {
    static constexpr std::array<FieldSpec, 0> no_fields{};
    return read_alternative_fields<A>(source, "", no_fields, out,
                                      [](A&, std::size_t, Value&) { return ok(); });
}

// Reads a nested record given as an object or an array; anything else fails as "struct <Name>".
template <std::size_t N, class ReadField>
Status read_record(Value& v, std::string_view name, const std::array<FieldSpec, N>& fields, ReadField&& read_field) {
    if (Object* members = v.as_object()) return read_fields(FieldSource{members, {}, nullptr, 0}, name, fields, read_field);
    if (Array* items = v.as_array()) return read_fields(FieldSource{nullptr, {}, items, 0}, name, fields, read_field);
    return error(invalid_type(v, name));
}

// The choice of an alternative: its wire name, or its index as a non-negative integer.
template <std::size_t M>
Status read_alternative(Value& v, std::size_t& index, const std::array<std::string_view, M>& names) {
    if (const std::string* name = v.as_text()) {
        for (std::size_t i = 0; i < M; ++i) {
            if (names[i] == *name) {
                index = i;
                return ok();
            }
        }
        return error(unknown_variant(*name, names.data(), M));
    }
    if (const auto* n = std::get_if<std::uint64_t>(&v.data)) {
        if (*n < M) {
            index = static_cast<std::size_t>(*n);
            return ok();
        }
        return error(invalid_value("integer `" + std::to_string(*n) + "`",
                                   "variant index 0 <= i < " + std::to_string(M)));
    }
    return error(invalid_type(v, "variant identifier"));
}

// A tagged record: an object whose `tag` member (anywhere among the keys) chooses the alternative
// and whose other members are its fields, or an array of the tag and then the fields.
// `read_fields_of(index, source)` reads the chosen alternative.
template <std::size_t M, class ReadAlternative>
Status read_tagged(Value& v, std::string_view tag, std::string_view name, const std::array<std::string_view, M>& names,
                   ReadAlternative&& read_fields_of) {
    if (Object* members = v.as_object()) {
        std::optional<std::size_t> chosen;
        for (auto& [key, value] : *members) {
            if (key != tag) continue;
            if (chosen) return error(duplicate_field(tag));
            std::size_t index = 0;
            if (auto s = read_alternative(value, index, names); !s) return s;
            chosen = index;
        }
        if (!chosen) return error(missing_field(tag));
        return read_fields_of(*chosen, FieldSource{members, tag, nullptr, 0});
    }
    if (Array* items = v.as_array()) {
        if (items->empty()) return error(missing_field(tag));
        std::size_t index = 0;
        if (auto s = read_alternative(items->front(), index, names); !s) return s;
        return read_fields_of(index, FieldSource{nullptr, {}, items, 1});
    }
    return error(invalid_type(v, name));
}

}  // namespace ondrel::protocol::reading
