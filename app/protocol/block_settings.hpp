#pragma once
// The settings a block carries both in a set-up ("set_rig", presets, sessions) and in the engine's
// state, listed once in wire order; the set-up's reader and writer, the state block's reader and
// the copy from one to the other all walk this list.
#include "app/protocol/records.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace ondrel::app::block_settings {

template <class R, class M>
struct Field {
    std::string_view key;
    M R::*member;
    bool required;  // read with a failure when absent; an optional field absent keeps its default
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member, bool required = false) {
    return {key, member, required};
}

template <class R>
constexpr auto fields() {
    return std::tuple{field("asset", &R::asset, true),      field("bypassed", &R::bypassed),
                      field("oversampling", &R::oversampling), field("controls", &R::controls),
                      field("laws", &R::laws),               field("learned", &R::learned)};
}

inline void readMember(const Json& object, std::string_view key, std::string& out) { out = requireText(object, key); }
inline void readMember(const Json& object, std::string_view key, bool& out) {
    if (const auto flag = optionalFlag(object, key)) out = *flag;
}
inline void readMember(const Json& object, std::string_view key, std::int64_t& out) {
    if (const auto n = optionalInt(object, key)) out = *n;
}
inline void readMember(const Json& object, std::string_view key, std::vector<Control>& out) {
    out = controlsFrom(object, key);
}
inline void readMember(const Json& object, std::string_view key, std::optional<std::string>& out) {
    out = optionalText(object, key);
}

inline Json memberJson(const std::string& text) { return text; }
inline Json memberJson(bool flag) { return flag; }
inline Json memberJson(std::int64_t n) { return n; }
inline Json memberJson(const std::vector<Control>& controls) { return controlsToJson(controls); }
inline Json memberJson(const std::optional<std::string>& text) { return *text; }

// Whether an optional setting holds its default and is left out: a list while empty, a text
// while none, anything else while it equals the record's default.
template <class M>
bool isDefault(const M& value, const M& fallback) {
    return value == fallback;
}
inline bool isDefault(const std::vector<Control>& controls, const std::vector<Control>&) { return controls.empty(); }
inline bool isDefault(const std::optional<std::string>& text, const std::optional<std::string>&) { return !text; }

// Reads the settings from `object` into `out`, in list order (so the first failure is the same
// whichever record reads them).
template <class R>
void read(const Json& object, R& out) {
    std::apply([&](const auto&... f) { (readMember(object, f.key, out.*(f.member)), ...); }, fields<R>());
}

// Writes the settings into `json`: the required ones always, the others only while they differ
// from the record's default.
template <class R>
void write(Json& json, const R& record) {
    static const R defaults{};
    std::apply(
        [&](const auto&... f) {
            const auto one = [&](const auto& f) {
                const auto& value = record.*(f.member);
                if (!f.required && isDefault(value, defaults.*(f.member))) return;
                json[std::string(f.key)] = memberJson(value);
            };
            (one(f), ...);
        },
        fields<R>());
}

// Copies the settings of one record into another that lists them too.
template <class To, class From>
void copy(To& to, const From& from) {
    constexpr auto to_fields = fields<To>();
    constexpr auto from_fields = fields<From>();
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((to.*(std::get<I>(to_fields).member) = from.*(std::get<I>(from_fields).member)), ...);
    }(std::make_index_sequence<std::tuple_size_v<decltype(to_fields)>>{});
}

}  // namespace ondrel::app::block_settings
