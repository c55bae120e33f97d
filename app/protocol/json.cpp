/*
 * Checks and extracts JSON values for the records, and writes JSON text. Reading goes through
 * member, which gives a shared null for an absent key; the require readers turn that null into a
 * TypeError by way of required, and the optional ones into an empty result. Both then check the
 * kind before calling get, so a mismatch is reported with the key's name and not with the
 * library's own text. Writing first walks the whole value for doubles that JSON cannot hold, then
 * dumps it.
 */
#include "app/protocol/json.hpp"

#include <cmath>
#include <limits>

namespace ondrel::app {
namespace {

// Needed because dump() would write NaN or an infinity as null without an error. Recurses into
// arrays and objects, so one bad double at any depth stops the write before any text is made.
void checkWritable(const Json& value) {
    switch (value.type()) {
    case Json::value_t::number_float:
        if (!std::isfinite(value.get<double>())) throw WriteError("a number that is not finite cannot be written");
        break;
    case Json::value_t::array:
        for (const Json& element : value) checkWritable(element);
        break;
    case Json::value_t::object:
        for (const auto& [key, element] : value.items()) checkWritable(element);
        break;
    default:
        break;
    }
}

std::string quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

// Builds texts such as `"take" is string, expected an integer`; callers pass a key already quoted,
// or a phrase like "a place".
[[noreturn]] void wrongKind(std::string_view what, std::string_view expected, const Json& value) {
    throw TypeError(std::string(what) + " is " + value.type_name() + ", expected " + std::string(expected));
}

// Tests for null before the caller tests the kind, so a key holding null is reported as missing,
// not as the wrong kind.
const Json& required(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (value.is_null()) throw TypeError("missing " + quoted(key));
    return value;
}

}  // namespace

std::string writeCompact(const Json& value) {
    checkWritable(value);
    try {
        return value.dump();
    } catch (const Json::exception& e) {
        // dump() throws on a text that is not valid UTF-8; the library's exception becomes a
        // WriteError so that callers have one type to catch.
        throw WriteError(e.what());
    }
}

// The result refers either into `object`, and is then valid only as long as that is, or to the
// static null, which outlives the call. A value that is not an object gives null too, as if the
// key were absent.
const Json& member(const Json& object, std::string_view key) {
    static const Json null;
    if (!object.is_object()) return null;
    auto it = object.find(key);
    return it == object.end() ? null : *it;
}

std::string describe(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    // Invalid UTF-8 is replaced here instead of throwing, so that building an error text does not
    // itself fail.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// "inputPeak" becomes "input_peak". A leading capital gives a leading "_", and digits and other
// bytes pass unchanged. The 4 extra bytes only save reallocation; longer results still grow.
std::string snake(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 4);
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') {
            out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) wrongKind(what, "an object", value);
    return value;
}

double toDouble(const Json& value, std::string_view what) {
    if (!value.is_number()) wrongKind(what, "a number", value);
    return value.get<double>();
}

std::int64_t toInt(const Json& value, std::string_view what) {
    // The unsigned case comes first because the parser stores non-negative integers as unsigned,
    // and is_number_integer() holds for those too. Without the range test 9223372036854775808, one
    // above the maximum, would turn negative in the conversion.
    if (value.is_number_unsigned()) {
        auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw TypeError(std::string(what) + " is out of the integer range");
        return static_cast<std::int64_t>(u);
    }
    // 3.0 is stored as a double and is refused here, although its value is whole.
    if (!value.is_number_integer()) wrongKind(what, "an integer", value);
    return value.get<std::int64_t>();
}

std::int64_t requireInt(const Json& object, std::string_view key) { return toInt(required(object, key), quoted(key)); }

double requireDouble(const Json& object, std::string_view key) { return toDouble(required(object, key), quoted(key)); }

std::string requireText(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_string()) wrongKind(quoted(key), "a text", value);
    return value.get<std::string>();
}

bool requireFlag(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_boolean()) wrongKind(quoted(key), "a flag", value);
    return value.get<bool>();
}

const Json& requireObjectMember(const Json& object, std::string_view key) {
    return requireObject(required(object, key), quoted(key));
}

const Json& requireList(const Json& object, std::string_view key) {
    const Json& value = required(object, key);
    if (!value.is_array()) wrongKind(quoted(key), "a list", value);
    return value;
}

std::optional<std::int64_t> optionalInt(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (value.is_null()) return std::nullopt;
    return toInt(value, quoted(key));
}

std::optional<double> optionalDouble(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (value.is_null()) return std::nullopt;
    return toDouble(value, quoted(key));
}

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (value.is_null()) return std::nullopt;
    if (!value.is_string()) wrongKind(quoted(key), "a text", value);
    return value.get<std::string>();
}

std::optional<bool> optionalFlag(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (value.is_null()) return std::nullopt;
    if (!value.is_boolean()) wrongKind(quoted(key), "a flag", value);
    return value.get<bool>();
}

// The pointer keeps a missing list (nullptr) apart from an empty one, and refers into `object`.
const Json* optionalList(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (value.is_null()) return nullptr;
    if (!value.is_array()) wrongKind(quoted(key), "a list", value);
    return &value;
}

const Json& optionalObjectMember(const Json& object, std::string_view key) {
    const Json& value = member(object, key);
    if (!value.is_null()) requireObject(value, quoted(key));
    return value;
}

}  // namespace ondrel::app
