#pragma once
// The pieces every protocol record reader is made of (internal to the protocol module).
//
// A reader takes its value straight from the line's text at a reading cursor, in one pass and
// without building a tree of the line: texts go directly into the record, keys are compared where
// they stand in the line. It gives a success or the reading message, without its position: the
// request reader adds the position, which for every error inside a command is the end of the
// request object. A failure of the text's own syntax halts the cursor instead; the parser then
// holds the error, which wins over any reading message.
//
// Common rules: keys in any order, compared exactly; a key that names no field is passed over
// whatever its value; a field given twice fails; after the object, the first required field absent
// in declaration order fails; absent fields keep the default the record was made with. A nested
// record may also be a JSON array of its fields in declaration order, ending early only where the
// remaining fields may be left out. "Declaration order" is the order of the record's field list
// (protocol_fields.hpp), which the readers below walk.
#include "ondrel-studio/protocol.hpp"
#include "ondrel-studio/protocol_fields.hpp"
#include "ondrel-studio/protocol_names.hpp"
#include "ondrel-studio/wire.hpp"

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

namespace ondrel::protocol::reading {

using wire::Object;
using wire::Value;
using Status = Result<void>;

inline Status ok() { return {}; }

// The reading cursor: the line's parser, standing on (or before blanks before) the value to read.
struct In {
    wire::Parser& p;
    // The nesting level of the container that holds the value at the cursor.
    int depth = 1;
    // Set once the text failed to parse (the parser holds the error) or the line's reading ended
    // with an error held elsewhere; the status returned then carries no message.
    bool halted = false;
    // The path of the field whose reading failed, innermost last ("setup.blocks.0.oversampling");
    // the readers of enclosing records and lists put their own key or index in front as the failure
    // goes out through them.
    std::string field{};

    void within(std::string_view part) {
        if (field.empty()) {
            field = part;
        } else {
            field.insert(0, 1, '.');
            field.insert(0, part);
        }
    }

    Status halt() {
        halted = true;
        return Status(error(std::string()));
    }
    // Passes over the value at the cursor, checking its syntax.
    Status skip() { return p.skip_value(depth) ? ok() : halt(); }
};

// The reading messages.
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);
std::string invalid_type(const Value& found, std::string_view expected);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string unknown_variant(std::string_view name, const std::string_view* names, std::size_t count);
// "<m> elements in sequence" ("1 element in sequence").
std::string elements_in_sequence(std::size_t m);

// The reading message for the value at the cursor when it is not of the `expected` kind: a scalar
// is read whole to be shown, a container is named by its kind and left unread.
Status invalid_type_here(In& in, std::string_view expected);
// Reads the scalar at the cursor into `v`; a container fails as not `expected`.
Status read_scalar(In& in, Value& v, std::string_view expected);
// A u32 from a value already read (the request's "id").
Status read(Value& v, std::uint32_t& out);

// Primitive kinds.
Status read(In& in, bool& out);
Status read(In& in, std::string& out);
Status read(In& in, float& out);
Status read(In& in, std::uint8_t& out);
Status read(In& in, std::uint16_t& out);
Status read(In& in, std::uint32_t& out);
Status read(In& in, std::int16_t& out);
Status read(In& in, std::int32_t& out);

// Enumerations: a name, or a one-member object {"name": null} / {"name": {}}.
Status read(In& in, Format& out);
Status read(In& in, LoopAction& out);
Status read(In& in, GuitarInput& out);
Status read(In& in, MidiKind& out);
Status read(In& in, MidiSet& out);
Status read(In& in, MidiEncoding& out);
Status read(In& in, Form& out);
Status read(In& in, Surface& out);
Status read(In& in, KnobModel& out);
Status read(In& in, Weave& out);
Status read(In& in, PlaceKind& out);

// Records.
Status read(In& in, Finish& out);
Status read(In& in, Place& out);
Status read(In& in, Source& out);
Status read(In& in, Control& out);
Status read(In& in, SetupBlock& out);
Status read(In& in, RigSetup& out);
Status read(In& in, SnapshotBlock& out);
Status read(In& in, Snapshot& out);
Status read(In& in, Metronome& out);
Status read(In& in, GuitarNote& out);
Status read(In& in, GuitarTempo& out);
Status read(In& in, GuitarSignature& out);
Status read(In& in, GuitarLoop& out);
Status read(In& in, PortLink& out);
Status read(In& in, TargetNote& out);
Status read(In& in, BeatGrid& out);
Status read(In& in, VoiceTarget& out);
Status read(In& in, MidiSource& out);
Status read(In& in, MidiTarget& out);
Status read(In& in, MidiMapping& out);
Status read(In& in, MidiSnapshot& out);

// optional X: null is none, anything else is read as X.
template <class T>
Status read(In& in, std::optional<T>& out) {
    if (in.p.skip_whitespace() == 'n') {
        Value null;
        if (!in.p.parse_value(null, in.depth)) return in.halt();
        out.reset();
        return ok();
    }
    T item{};
    if (auto s = read(in, item); !s) return s;
    out = std::move(item);
    return ok();
}

// The members of the object at the cursor, one at a time. Passes over the member named `skip`
// (the tag of a tagged record) without giving it.
class Members {
public:
    static constexpr bool positional = false;

    // The cursor stands on the object's "{".
    explicit Members(In& in, std::string_view skip = {}) : in_(in), skip_(skip), level_(in.depth + 1) {
        if (level_ > wire::Parser::max_depth) {
            in_.p.fail_next("recursion limit exceeded");
            in_.halted = true;
            closed_ = true;
            return;
        }
        in_.p.advance();
        in_.depth = level_;
    }
    Members(const Members&) = delete;
    Members& operator=(const Members&) = delete;

    // Moves to the next member: true with the cursor on its value, which the caller reads or
    // skips before asking for the next; false once the closing brace is taken or the text failed.
    bool next() {
        for (;;) {
            if (closed_) return false;
            auto c = in_.p.skip_whitespace();
            if (!c) return fail_next("EOF while parsing an object");
            if (*c == '}') {
                in_.p.advance();
                in_.depth = level_ - 1;
                closed_ = true;
                return false;
            }
            if (!first_) {
                if (*c != ',') return fail_next("expected `,` or `}`");
                in_.p.advance();
                c = in_.p.skip_whitespace();
                if (!c) return fail_next("EOF while parsing a value");
                if (*c == '}') return fail_next("trailing comma");
            }
            first_ = false;
            if (*c != '"') return fail_next("key must be a string");
            in_.p.advance();
            if (!in_.p.parse_key(key_, scratch_) || !in_.p.parse_colon()) return stop();
            if (!skip_.empty() && key_ == skip_) {
                if (!in_.skip()) return stop();
                continue;
            }
            return true;
        }
    }
    // The key of the member at the cursor; valid until the next call of `next`.
    std::string_view key() const { return key_; }
    In& in() { return in_; }

private:
    bool fail_next(const char* message) {
        in_.p.fail_next(message);
        return stop();
    }
    bool stop() {
        in_.halted = true;
        closed_ = true;
        return false;
    }

    In& in_;
    std::string_view skip_;
    int level_;
    bool first_ = true;
    bool closed_ = false;
    std::string_view key_;
    std::string scratch_;
};

// The elements of the array at the cursor, one at a time.
class Elements {
public:
    static constexpr bool positional = true;

    // The cursor stands on the array's "[".
    explicit Elements(In& in) : in_(in), level_(in.depth + 1) {
        if (level_ > wire::Parser::max_depth) {
            in_.p.fail_next("recursion limit exceeded");
            in_.halted = true;
            closed_ = true;
            return;
        }
        in_.p.advance();
        in_.depth = level_;
    }
    Elements(const Elements&) = delete;
    Elements& operator=(const Elements&) = delete;

    // Moves to the next element: true with the cursor on it, which the caller reads or skips
    // before asking for the next; false once the closing bracket is taken or the text failed.
    bool next() {
        if (closed_) return false;
        auto c = in_.p.skip_whitespace();
        if (!c) return fail_next("EOF while parsing a list");
        if (*c == ']') {
            in_.p.advance();
            in_.depth = level_ - 1;
            closed_ = true;
            return false;
        }
        if (taken_ > 0) {
            if (*c != ',') return fail_next("expected `,` or `]`");
            in_.p.advance();
            c = in_.p.skip_whitespace();
            if (!c) return fail_next("EOF while parsing a value");
            if (*c == ']') return fail_next("trailing comma");
        }
        ++taken_;
        return true;
    }
    // How many elements `next` has given so far.
    std::size_t taken() const { return taken_; }
    In& in() { return in_; }

private:
    bool fail_next(const char* message) {
        in_.p.fail_next(message);
        in_.halted = true;
        closed_ = true;
        return false;
    }

    In& in_;
    int level_;
    std::size_t taken_ = 0;
    bool closed_ = false;
};

// list of X: a JSON array of any length; the first element that does not read fails the list.
template <class T>
Status read(In& in, std::vector<T>& out) {
    if (in.p.skip_whitespace() != '[') return invalid_type_here(in, "a sequence");
    out.clear();
    Elements items(in);
    if (items.next()) {
        // The length is not known before the end; room for a few spares the first growths.
        out.reserve(8);
        do {
            if (auto s = read(in, out.emplace_back()); !s) {
                if (!in.halted) in.within(std::to_string(out.size() - 1));
                return s;
            }
        } while (items.next());
    }
    return in.halted ? in.halt() : ok();
}

// A field of a record: its key and whether it must be given.
struct FieldSpec {
    std::string_view key;
    bool required;
};

// Reads the fields of one record from `source`: the members of an object (`Members`, or the
// request's own), or the elements of an array (`Elements`) from the one after those already
// taken. `read_field(i, in)` reads field i at the cursor; `array_name` describes the record when an
// array lacks a required element ("struct Place with 6 elements").
template <class Source, std::size_t N, class ReadField>
Status read_fields(Source& source, std::string_view array_name, const std::array<FieldSpec, N>& fields,
                   ReadField&& read_field) {
    In& in = source.in();
    if constexpr (!Source::positional) {
        std::bitset<N == 0 ? 1 : N> seen;
        while (source.next()) {
            const std::string_view key = source.key();
            std::size_t i = 0;
            while (i < N && fields[i].key != key) ++i;
            if (i == N) {
                if (auto s = in.skip(); !s) return s;
                continue;
            }
            if (seen[i]) {
                in.within(fields[i].key);
                return error(duplicate_field(fields[i].key));
            }
            seen[i] = true;
            if (auto s = read_field(i, in); !s) {
                if (!in.halted) in.within(fields[i].key);
                return s;
            }
        }
        if (in.halted) return in.halt();
        for (std::size_t i = 0; i < N; ++i) {
            if (fields[i].required && !seen[i]) {
                in.within(fields[i].key);
                return error(missing_field(fields[i].key));
            }
        }
        return ok();
    } else {
        const std::size_t offset = source.taken();
        while (source.next()) {
            const std::size_t i = source.taken() - 1 - offset;
            if (i >= N) {
                if (auto s = in.skip(); !s) return s;
                continue;
            }
            if (auto s = read_field(i, in); !s) {
                if (!in.halted) in.within(fields[i].key);
                return s;
            }
        }
        if (in.halted) return in.halt();
        const std::size_t given = source.taken() - offset;
        for (std::size_t i = given; i < N; ++i) {
            if (fields[i].required) {
                return error(invalid_length(i, std::string(array_name) + " with " + std::to_string(N) +
                                                   (N == 1 ? " element" : " elements")));
            }
        }
        if (given > N) return error(invalid_length(given, elements_in_sequence(N)));
        return ok();
    }
}

// Reads the fields of alternative `A` of a tagged record or of the request into `out`, a variant
// that is left as it was when they do not read. `read_field(alternative, i, in)` reads field i.
template <class A, class Variant, class Source, std::size_t N, class ReadField>
Status read_alternative_fields(Source& source, std::string_view array_name, const std::array<FieldSpec, N>& fields,
                               Variant& out, ReadField&& read_field) {
    A alternative{};
    auto s = read_fields(source, array_name, fields,
                         [&](std::size_t i, In& in) { return read_field(alternative, i, in); });
    if (s) out = std::move(alternative);
    return s;
}

// Reads a nested record given as an object or an array; anything else fails as "struct <Name>".
template <std::size_t N, class ReadField>
Status read_record(In& in, std::string_view name, const std::array<FieldSpec, N>& fields, ReadField&& read_field) {
    const auto c = in.p.skip_whitespace();
    if (c == '{') {
        Members members(in);
        return read_fields(members, name, fields, read_field);
    }
    if (c == '[') {
        Elements items(in);
        return read_fields(items, name, fields, read_field);
    }
    return invalid_type_here(in, name);
}

// The choice of an alternative at the cursor: its wire name, or its index as a non-negative
// integer.
template <std::size_t M>
Status read_alternative(In& in, std::size_t& index, const std::array<std::string_view, M>& names) {
    if (in.p.skip_whitespace() == '"') {
        in.p.advance();
        std::string_view name;
        std::string scratch;
        if (!in.p.parse_string_view(name, scratch)) return in.halt();
        for (std::size_t i = 0; i < M; ++i) {
            if (names[i] == name) {
                index = i;
                return ok();
            }
        }
        return error(unknown_variant(name, names.data(), M));
    }
    Value v;
    if (auto s = read_scalar(in, v, "variant identifier"); !s) return s;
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
// `read_fields_of(index, source)` reads the chosen alternative from `source` (`Members` or
// `Elements`).
template <std::size_t M, class ReadAlternative>
Status read_tagged(In& in, std::string_view tag, std::string_view name, const std::array<std::string_view, M>& names,
                   ReadAlternative&& read_fields_of) {
    const auto c = in.p.skip_whitespace();
    if (c == '{') {
        // The tag first, wherever it stands; then the object again for the fields.
        const std::size_t start = in.p.offset();
        std::optional<std::size_t> chosen;
        {
            Members members(in);
            while (members.next()) {
                if (members.key() != tag) {
                    if (auto s = in.skip(); !s) return s;
                    continue;
                }
                if (chosen) return error(duplicate_field(tag));
                std::size_t index = 0;
                if (auto s = read_alternative(in, index, names); !s) return s;
                chosen = index;
            }
            if (in.halted) return in.halt();
        }
        if (!chosen) return error(missing_field(tag));
        in.p.seek(start);
        Members members(in, tag);
        return read_fields_of(*chosen, members);
    }
    if (c == '[') {
        Elements items(in);
        if (!items.next()) return in.halted ? in.halt() : Status(error(missing_field(tag)));
        std::size_t index = 0;
        if (auto s = read_alternative(in, index, names); !s) return s;
        return read_fields_of(index, items);
    }
    return invalid_type_here(in, name);
}

// ---------------------------------------------------------------------------------------------
// Walks of the field lists.

// The keys of record `R` and whether each must be given, in its list's order.
template <class R>
inline constexpr auto field_specs = std::apply(
    [](const auto&... f) {
        return std::array<FieldSpec, sizeof...(f)>{FieldSpec{f.key, f.need == fields::Need::required}...};
    },
    fields::Fields<R>::list);

// Reads field i of `R`'s list at the cursor into `out`.
template <class R, std::size_t I = 0>
Status read_field(std::size_t i, In& in, R& out) {
    constexpr auto& list = fields::Fields<R>::list;
    constexpr std::size_t n = std::tuple_size_v<std::remove_cvref_t<decltype(list)>>;
    if constexpr (n == 0) {
        (void)i, (void)in, (void)out;
        return ok();
    } else if constexpr (I + 1 == n) {
        return read(in, out.*(std::get<I>(list).member));
    } else {
        if (i == I) return read(in, out.*(std::get<I>(list).member));
        return read_field<R, I + 1>(i, in, out);
    }
}

// A record given as an object or an array of its fields.
template <class R>
Status read_listed(In& in, R& out) {
    return read_record(in, fields::Fields<R>::name, field_specs<R>,
                       [&](std::size_t i, In& x) { return read_field(i, x, out); });
}

// Reads alternative `index` of `out` from `source` (members or elements, after the tag), each
// alternative by its own list.
template <class Variant, std::size_t I = 0, class Source>
Status read_listed_alternative(std::size_t index, Source& source, Variant& out) {
    using A = std::variant_alternative_t<I, Variant>;
    if constexpr (I + 1 < std::variant_size_v<Variant>) {
        if (index != I) return read_listed_alternative<Variant, I + 1>(index, source, out);
    }
    return read_alternative_fields<A>(source, fields::Fields<A>::name, field_specs<A>, out,
                                      [](A& a, std::size_t i, In& x) { return read_field(i, x, a); });
}

// A tagged record by its tag and its alternatives' lists.
template <class R>
Status read_listed_tagged(In& in, R& out) {
    using T = fields::Tagged<R>;
    return read_tagged(in, T::tag, T::name, T::names, [&](std::size_t index, auto& source) -> Status {
        return read_listed_alternative(index, source, out.kind);
    });
}

}  // namespace ondrel::protocol::reading
