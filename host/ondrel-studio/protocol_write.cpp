// Writing messages: one compact JSON object per message, "type" first, every record's keys in the
// order of its field list, and a sparse field left out while it holds its record's default.
#include "ondrel-studio/protocol.hpp"
#include "ondrel-studio/protocol_fields.hpp"
#include "ondrel-studio/protocol_names.hpp"

#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

namespace ondrel::protocol {

using wire::Writer;

namespace {

template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;

template <class T>
inline constexpr bool is_list = false;
template <class T>
inline constexpr bool is_list<std::vector<T>> = true;

// The record every sparse field is compared with.
template <class R>
inline const R defaults{};

template <class T>
void write_value(Writer& w, const T& v);

// Whether a field before field `i` of `R`'s list is always written.
template <class R>
constexpr bool written_before(std::size_t i) {
    return std::apply(
        [i](const auto&... f) {
            std::size_t at = 0;
            return ((at++ < i && f.need != fields::Need::sparse) || ...);
        },
        fields::Fields<R>::list);
}

// Whether the value of a sparse field is its record's default, compared as the member's kind
// compares: a -0.0 equals 0.0 and is left out, a NaN equals nothing and is written.
template <class R, class M>
bool is_default(const M& v, M R::*member) {
    if constexpr (is_optional<M>) {
        return !v;
    } else if constexpr (is_list<M>) {
        return v.empty();
    } else {
        return v == defaults<R>.*member;
    }
}

// The fields of `r`, after the members already written unless `Open`. Which field is the first
// written is settled at compile time wherever an always-written field comes before.
template <bool Open, class R>
void write_fields(Writer& w, const R& r) {
    constexpr auto& list = fields::Fields<R>::list;
    [[maybe_unused]] bool first = Open;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                constexpr auto& f = std::get<I>(list);
                const auto& v = r.*(f.member);
                if constexpr (f.need == fields::Need::sparse) {
                    if (is_default(v, f.member)) return;
                }
                if constexpr (!Open || written_before<R>(I)) {
                    w.key(f.key);
                } else if constexpr (I == 0) {
                    w.key(f.key, true);
                    first = false;
                } else {
                    w.key(f.key, first);
                    first = false;
                }
                write_value(w, v);
            }(),
            ...);
    }(std::make_index_sequence<std::tuple_size_v<std::remove_cvref_t<decltype(list)>>>{});
}

// The tag of a tagged record, then the chosen alternative's fields.
template <class Variant, std::size_t M>
void write_alternative(Writer& w, std::string_view tag, const std::array<std::string_view, M>& names,
                       const Variant& kind, bool first) {
    w.key(tag, first);
    w.text(names[kind.index()]);
    std::visit([&](const auto& alternative) { write_fields<false>(w, alternative); }, kind);
}

template <class Variant, std::size_t M>
void write_tagged(Writer& w, std::string_view tag, const std::array<std::string_view, M>& names,
                  const Variant& kind) {
    w.raw('{');
    write_alternative(w, tag, names, kind, true);
    w.raw('}');
}

template <class T>
void write_value(Writer& w, const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        w.boolean(v);
    } else if constexpr (std::is_same_v<T, std::string>) {
        w.text(v);
    } else if constexpr (std::is_floating_point_v<T>) {
        w.real(v);
    } else if constexpr (std::is_integral_v<T> && std::is_unsigned_v<T>) {
        w.unsigned_integer(v);
    } else if constexpr (std::is_integral_v<T>) {
        w.signed_integer(v);
    } else if constexpr (std::is_enum_v<T>) {
        w.text(name_of(v));
    } else if constexpr (std::is_same_v<T, wire::Value>) {
        w.value(v);
    } else if constexpr (is_optional<T>) {
        if (v) {
            write_value(w, *v);
        } else {
            w.null();
        }
    } else if constexpr (is_list<T>) {
        w.raw('[');
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) w.raw(',');
            write_value(w, v[i]);
        }
        w.raw(']');
    } else if constexpr (std::is_same_v<T, std::pair<float, float>>) {
        w.raw('[');
        w.real(v.first);
        w.raw(',');
        w.real(v.second);
        w.raw(']');
    } else if constexpr (requires { fields::Tagged<T>::tag; }) {
        using Tag = fields::Tagged<T>;
        write_tagged(w, Tag::tag, Tag::names, v.kind);
    } else {
        // Any other kind is a record with a field list; one without fails to compile here.
        w.raw('{');
        write_fields<true>(w, v);
        w.raw('}');
    }
}

}  // namespace

void write(Writer& w, const Metronome& metronome) { write_value(w, metronome); }
void write(Writer& w, const MidiMapping& mapping) { write_value(w, mapping); }
void write(Writer& w, const Block& block) { write_value(w, block); }
void write(Writer& w, const RigState& state) { write_value(w, state); }

void to_json_line(const Message& message, std::string& line) {
    line.clear();
    Writer w(line);
    write_tagged(w, "type", names::message, message);
    w.finish();
}

std::string to_json_line(const Request& request) {
    std::string line;
    Writer w(line);
    w.raw('{');
    w.key("id", true);
    w.unsigned_integer(request.id);
    write_alternative(w, "type", names::command, request.command.kind, false);
    w.raw('}');
    w.finish();
    return line;
}

std::string to_json_line(const Message& message) {
    // Lines are built in a buffer kept per thread and handed out at their exact size, so that a
    // large state costs one allocation instead of a dozen growing ones. A buffer that grew past
    // what ordinary lines need (a long asset text) is let go again.
    constexpr std::size_t kept_capacity = std::size_t{1} << 20;
    thread_local std::string scratch;
    if (scratch.capacity() < 128) scratch.reserve(128);
    to_json_line(message, scratch);
    std::string line(scratch);
    if (scratch.capacity() > kept_capacity) std::string().swap(scratch);
    return line;
}

}  // namespace ondrel::protocol
