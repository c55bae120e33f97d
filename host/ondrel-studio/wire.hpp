#pragma once
// The strict JSON reader and writer behind the host's wire protocol.
//
// Reading: `Parser` walks one line of text and turns values into `Value`s, reporting every syntax
// error with the exact message and byte position that the protocol's error texts carry. The
// protocol reader drives it member by member (it must read "id" before anything else).
//
// Writing: `Writer` appends compact JSON to one text: texts with the protocol's escapes, integers,
// single- and double-precision reals in their shortest round-trip form, and generic values with
// their object members in ascending byte order of their keys.
//
// Everything here is pure and keeps no state between lines; it runs on the host's main thread.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace ondrel::wire {

struct Value;
using Array = std::vector<Value>;
using Member = std::pair<std::string, Value>;
// Object members in arrival order, duplicates kept: the protocol reader decides what a key given
// twice means.
using Object = std::vector<Member>;

// A generic JSON value. Non-negative integer literals are `std::uint64_t`, negative ones
// `std::int64_t`; a literal with a fraction or an exponent, "-0" and an integer beyond 64 bits are
// reals.
struct Value {
    using Data = std::variant<std::monostate, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object>;
    Data data;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : data(b) {}
    Value(std::uint64_t n) : data(n) {}
    Value(std::int64_t n) : data(n) {}
    Value(int n) : data(n < 0 ? Data(std::int64_t{n}) : Data(std::uint64_t(n))) {}
    Value(double x) : data(x) {}
    Value(std::string s) : data(std::move(s)) {}
    Value(const char* s) : data(std::string(s)) {}
    Value(Array a) : data(std::move(a)) {}
    Value(Object o) : data(std::move(o)) {}

    bool is_null() const { return std::holds_alternative<std::monostate>(data); }
    const bool* as_bool() const { return std::get_if<bool>(&data); }
    std::string* as_text() { return std::get_if<std::string>(&data); }
    const std::string* as_text() const { return std::get_if<std::string>(&data); }
    Array* as_array() { return std::get_if<Array>(&data); }
    const Array* as_array() const { return std::get_if<Array>(&data); }
    Object* as_object() { return std::get_if<Object>(&data); }
    const Object* as_object() const { return std::get_if<Object>(&data); }

    friend bool operator==(const Value&, const Value&) = default;
};

// What a reading error says the reader found: "null", "boolean `true`", "integer `5`",
// "floating point `1.0`", "string \"x\"", "sequence" or "map".
std::string describe(const Value& value);

// The shortest text that reads back as the same double, always with a fraction or an exponent
// ("3.0", "0.5", "1e300"); "NaN", "inf" or "-inf" when not finite.
std::string real_text(double x);

// A syntax error: its message and the byte offset where the reader stood.
struct SyntaxError {
    std::string message;
    std::size_t offset = 0;
};

// A cursor over one line of JSON text. Each reading step either succeeds or leaves a
// `SyntaxError` in `error()`; the caller stops at the first failure.
class Parser {
public:
    // Arrays and objects nest at most this deep, the outermost value counting as the first level.
    static constexpr int max_depth = 127;

    explicit Parser(std::string_view text) : text_(text) {}

    std::size_t offset() const { return pos_; }
    bool at_end() const { return pos_ >= text_.size(); }
    void advance() { ++pos_; }

    // Skips blanks, tabs, line feeds and carriage returns; gives the byte that follows.
    std::optional<char> skip_whitespace() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
            ++pos_;
        }
        return std::nullopt;
    }

    // Failures. `fail_here` reports the cursor's offset, `fail_next` one byte further (the byte
    // that was looked at but not taken), both limited to the end of the text.
    bool fail_here(std::string message);
    bool fail_next(std::string message);
    const SyntaxError& error() const { return error_; }

    // Reads any value at the cursor (after whitespace). `depth` is the nesting level of the
    // container that holds it.
    bool parse_value(Value& out, int depth);
    // Reads a string whose opening quote the cursor has passed.
    bool parse_string_body(std::string& out);
    // Reads a string whose opening quote the cursor has passed without copying it where it can:
    // `out` views the text itself, or `scratch` when the string holds escapes.
    bool parse_string_view(std::string_view& out, std::string& scratch);
    // Reads an object key whose opening quote the cursor has passed, as `parse_string_view` does;
    // a short plain key (no escapes, no control or non-ASCII bytes) is taken in one quick look.
    bool parse_key(std::string_view& out, std::string& scratch) {
        const char* data = text_.data();
        const std::size_t n = text_.size();
        for (std::size_t i = pos_; i < n; ++i) {
            const auto b = static_cast<unsigned char>(data[i]);
            if (b == '"') {
                out = std::string_view(data + pos_, i - pos_);
                pos_ = i + 1;
                return true;
            }
            if (b == '\\' || b < 0x20 || b >= 0x80) break;
        }
        return parse_string_view(out, scratch);
    }
    // Checks the value at the cursor (after whitespace) as `parse_value` reads it, with the same
    // errors, and keeps nothing of it.
    bool skip_value(int depth);
    // Puts the cursor back (or forward) to a byte offset already reached on this text.
    void seek(std::size_t offset) { pos_ = offset; }
    // Skips whitespace and takes the ":" after an object key.
    bool parse_colon() {
        const auto c = skip_whitespace();
        if (c == ':') {
            ++pos_;
            return true;
        }
        return fail_next(c ? "expected `:`" : "EOF while parsing an object");
    }

private:
    // Reads a number; the cursor stands on its first byte ("-" or a digit).
    bool parse_number(Value& out);
    // Reads the rest of a literal ("ull" after "n").
    bool parse_ident(std::string_view rest);
    bool parse_array(Value& out, int depth);
    bool parse_object(Value& out, int depth);
    bool parse_escape(std::string& out);
    template <bool keep>
    bool string_body(std::string& out, bool& escaped);
    bool skip_array(int depth);
    bool skip_object(int depth);

    std::string_view text_;
    std::size_t pos_ = 0;
    SyntaxError error_;
    // Elements and members of the containers being read, innermost last: each container takes its
    // own from the end when it closes, so its vector is allocated once at its final size.
    std::vector<Value> items_;
    std::vector<Member> members_;
};

// Appends compact JSON to one text. The text holds the written bytes once the writer is done
// (`finish()` or the writer's end); while it writes, the text may be longer than what was written.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out), length_(out.size()) {}
    ~Writer() { finish(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void raw(std::string_view s) { put(s.data(), s.size()); }
    void raw(char c) { *room(1) = c; ++length_; }
    // `,"key":` or, for the first member, `"key":`; the key is written as it stands.
    void key(std::string_view k, bool first = false) {
        char* p = room(k.size() + 4);
        char* const begin = p;
        if (!first) *p++ = ',';
        *p++ = '"';
        std::memcpy(p, k.data(), k.size());
        p += k.size();
        *p++ = '"';
        *p++ = ':';
        length_ += static_cast<std::size_t>(p - begin);
    }

    void text(std::string_view s);
    void boolean(bool b) { b ? put("true", 4) : put("false", 5); }
    void null() { put("null", 4); }
    void unsigned_integer(std::uint64_t n);
    void signed_integer(std::int64_t n);
    // The shortest text that reads back as the same float; null when not finite.
    void real(float x);
    // The shortest text that reads back as the same double; null when not finite.
    void real(double x);
    // A generic value: objects with their members in ascending byte order of their keys (the last
    // of equal keys wins), reals as doubles.
    void value(const Value& v);

    // Trims the text to what was written.
    void finish() { out_.resize(length_); }

private:
    // Room for n more bytes at the end of what was written.
    char* room(std::size_t n) {
        if (length_ + n > out_.size()) grow(n);
        return out_.data() + length_;
    }
    void grow(std::size_t n);
    void put(const char* p, std::size_t n) {
        std::memcpy(room(n), p, n);
        length_ += n;
    }

    std::string& out_;
    std::size_t length_;
};

// Writes the shortest round-trip form of a float or a double into `buffer` (at least 32 bytes)
// and gives its length. Plain notation for floats from 1e-6 up to below 1e13 and for doubles from
// 1e-5 up to below 1e16, exponent notation ("1e-7", "1.5e13") outside; always with a fraction or
// an exponent. The value must be finite.
std::size_t format_shortest(float x, char* buffer);
std::size_t format_shortest(double x, char* buffer);

}  // namespace ondrel::wire
