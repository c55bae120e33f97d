#pragma once
// The JSON vocabulary of the app's side of the engine wire: one ordered JSON type (keys keep the
// order they were written in, and integers stay apart from numbers with a fraction), the three
// failures of reading and writing, and the small readers every record uses.
//
// Readers throw: a TypeError for a required key that is missing or null or a value of the wrong
// JSON kind, a FormatError for the fixed texts ("unknown value `x`", ...). Records never catch
// their own failures; Message::fromLine decides what a failed line means.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::app {

using Json = nlohmann::ordered_json;

// A failure with one of the fixed texts of the wire ("unknown value `x`", "not a message", ...).
struct FormatError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A required key missing or null, or a value of the wrong kind; the text describes which.
struct TypeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value that cannot be written as JSON text (a double that is not finite).
struct WriteError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The compact one-line JSON text of a value: no spaces, doubles in their shortest form that reads
// back to the same double (always with a point or an exponent). Throws WriteError when a double
// anywhere in the value is not finite or a text is not valid UTF-8.
std::string writeCompact(const Json& value);

// The value under key, or null when the key is absent (a null value counts as missing everywhere).
const Json& member(const Json& object, std::string_view key);

// How a value is named in the fixed error texts: a text as it stands, anything else as its JSON
// text, and a missing value as "null".
std::string describe(const Json& value);

// The wire name of a lowerCamelCase name: every capital A-Z becomes "_" and its lower-case letter.
std::string snake(std::string_view name);

// The object itself; throws TypeError when the value is not an object (what names it in the text).
const Json& requireObject(const Json& value, std::string_view what);

// Required members: throw TypeError when missing, null or of the wrong kind.
std::int64_t requireInt(const Json& object, std::string_view key);
double requireDouble(const Json& object, std::string_view key);
std::string requireText(const Json& object, std::string_view key);
bool requireFlag(const Json& object, std::string_view key);
const Json& requireObjectMember(const Json& object, std::string_view key);
const Json& requireList(const Json& object, std::string_view key);

// Optional members: missing or null gives none; a value of the wrong kind throws TypeError.
std::optional<std::int64_t> optionalInt(const Json& object, std::string_view key);
std::optional<double> optionalDouble(const Json& object, std::string_view key);
std::optional<std::string> optionalText(const Json& object, std::string_view key);
std::optional<bool> optionalFlag(const Json& object, std::string_view key);
// An optional list: missing or null gives nullptr, anything but an array throws TypeError.
const Json* optionalList(const Json& object, std::string_view key);
// An optional object: missing or null gives null, anything but an object throws TypeError.
const Json& optionalObjectMember(const Json& object, std::string_view key);

// Whether a text read from a document is one of the names given.
inline bool oneOf(std::string_view value, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), value) != names.end();
}

// Any JSON number as a double (3 reads as 3.0); throws TypeError for anything else.
double toDouble(const Json& value, std::string_view what);
// A JSON number written without fraction or exponent, in the signed 64-bit range.
std::int64_t toInt(const Json& value, std::string_view what);

// The JSON list of records, each written by its own toJson().
template <class T>
Json recordsToJson(const std::vector<T>& records) {
    Json list = Json::array();
    for (const T& record : records) list.push_back(record.toJson());
    return list;
}

// Reads every element of an optional list with read; a missing list gives an empty vector.
template <class T, class Read>
std::vector<T> listOf(const Json& object, std::string_view key, Read read) {
    std::vector<T> out;
    if (const Json* list = optionalList(object, key)) {
        out.reserve(list->size());
        for (const Json& element : *list) out.push_back(read(element));
    }
    return out;
}

}  // namespace ondrel::app
