/*
 * Turns JSON text into Value trees and Value trees back into compact JSON. Parser moves one
 * cursor, pos_, over text_: parse_value looks at the next byte and hands over to the reader for
 * that kind of value, and every reader returns false once it has stored an error with its offset.
 * Unfinished arrays and objects share two stacks, items_ and members_, on which each nesting level
 * owns only the entries above the size it found on entry. The skip_ methods walk the same grammar
 * without building containers or keeping strings. Writer appends to out_, whose used part ends at
 * length_, and shares the shortest-digits number layout with the error texts.
 */
#include "ondrel-studio/wire.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

namespace ondrel::wire {

namespace {

// Multiplying `ones` by a byte value copies that byte into all eight lanes of a word: ones * 0x22
// is 0x2222222222222222. `highs` picks the top bit of each lane, where the tests below leave their
// answer.
constexpr std::uint64_t ones = 0x0101010101010101ull;
constexpr std::uint64_t highs = 0x8080808080808080ull;

// Copying through memcpy lets p have any alignment. Eight bytes must be readable at p, so the
// scanning loops test `+ 8 <= n` before they call this. Byte order does not matter, since the word
// is only asked whether some byte matches, not which one.
inline std::uint64_t load_word(const char* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// High bits only, non-zero exactly when one of the eight bytes is a quote, a backslash or a
// control character (bytes of 0x80 and above never count).
inline std::uint64_t escape_bits(std::uint64_t v) {
    // The XOR turns a matching byte into zero. Subtracting 1 from a zero byte sets its top bit,
    // and `& ~quote` drops bytes whose top bit was set before. A borrow can also mark the byte
    // above a real match, so the result tells that there is a match but not reliably where.
    const std::uint64_t quote = v ^ (ones * '"');
    const std::uint64_t backslash = v ^ (ones * '\\');
    const std::uint64_t zero_quote = (quote - ones) & ~quote;
    const std::uint64_t zero_backslash = (backslash - ones) & ~backslash;
    // The same trick with 0x20: a byte below a space goes under zero and gets its top bit set,
    // while `& ~v` discards bytes that were 0x80 or more from the start.
    const std::uint64_t below_space = (v - ones * 0x20) & ~v;
    return (zero_quote | zero_backslash | below_space) & highs;
}

// Whether any of the eight bytes must be escaped in a written text. Exact.
inline bool word_needs_escape(std::uint64_t v) { return escape_bits(v) != 0; }

// Whether any of the eight bytes needs a look of its own inside a JSON string: one that must be
// escaped or a byte of a multi-byte UTF-8 sequence. May say yes for a clean word (the caller then
// looks byte by byte), never no for one that needs a look.
inline bool word_needs_look(std::uint64_t v) { return ((v & highs) | escape_bits(v)) != 0; }

inline bool byte_needs_escape(unsigned char c) { return c == '"' || c == '\\' || c < 0x20; }

// For a decimal literal whose double is out of range: whether it is too small (rounds to zero)
// rather than too large.
bool rounds_to_zero(const char* p, const char* end) {
    if (p < end && *p == '-') ++p;
    long magnitude = 0;  // 10^(magnitude-1) <= |x| < 10^magnitude, roughly
    bool seen_nonzero = false;
    for (; p < end && is_digit(*p); ++p) {
        if (*p != '0') seen_nonzero = true;
        if (seen_nonzero) ++magnitude;
    }
    if (p < end && *p == '.') {
        for (++p; p < end && is_digit(*p); ++p) {
            if (*p != '0') seen_nonzero = true;
            // Each zero between the point and the first non-zero digit lowers the magnitude by
            // one: 0.001 ends at -2, and 10^-3 <= 0.001 < 10^-2.
            if (!seen_nonzero) --magnitude;
        }
    }
    if (p < end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool negative = false;
        if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
        long exponent = 0;
        // The cap keeps a long run of exponent digits from overflowing `long`, even where that has
        // 32 bits.
        for (; p < end && is_digit(*p); ++p) exponent = std::min(exponent * 10 + (*p - '0'), 100000000L);
        magnitude += negative ? -exponent : exponent;
    }
    return magnitude <= 0;
}

// Length of the well-formed UTF-8 sequence that starts at text[i] (a byte of 0x80 or above), or 0.
std::size_t utf8_sequence(std::string_view text, std::size_t i) {
    // Reads past the end as 0, which is not a continuation byte, so a sequence cut off by the end
    // of the text counts as malformed without bounds checks of its own.
    const auto byte = [&](std::size_t k) -> unsigned { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0u; };
    const auto cont = [](unsigned b) { return b >= 0x80 && b <= 0xBF; };
    const unsigned b0 = byte(0);
    // Lead bytes 0xC0 and 0xC1 are left out because they could only encode values below 0x80,
    // which have a one-byte form.
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(byte(1)) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        const unsigned b1 = byte(1);
        // After 0xE0 a second byte below 0xA0 would be an overlong form, and after 0xED one above
        // 0x9F would encode a surrogate (U+D800 to U+DFFF). Neither is valid UTF-8.
        const bool ok1 = b0 == 0xE0 ? (b1 >= 0xA0 && b1 <= 0xBF) : b0 == 0xED ? (b1 >= 0x80 && b1 <= 0x9F) : cont(b1);
        return ok1 && cont(byte(2)) ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        const unsigned b1 = byte(1);
        // After 0xF0 a second byte below 0x90 would be overlong, and after 0xF4 one above 0x8F
        // would pass U+10FFFF, the last code point.
        const bool ok1 = b0 == 0xF0 ? (b1 >= 0x90 && b1 <= 0xBF) : b0 == 0xF4 ? (b1 >= 0x80 && b1 <= 0x8F) : cont(b1);
        return ok1 && cont(byte(2)) && cont(byte(3)) ? 4 : 0;
    }
    return 0;
}

// Splits the code point into groups of six bits behind a lead byte that tells the length: 0xE9
// becomes 0xC3 0xA9. Neither surrogates nor values above U+10FFFF are refused here; parse_escape
// sorts out surrogates before it calls, and a surrogate pair cannot give more than U+10FFFF.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Gives -1 for anything that is not a hex digit, which the caller must test before it uses the
// value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A text in double quotes with the escapes a reading error shows it with: \0 \t \r \n \\ \" and
// \u{..} for the other control characters.
std::string quoted_for_error(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // `continue` inside the switch goes on with the for loop, so a character handled here does
        // not reach the code for the remaining ones below.
        switch (c) {
            case '\0': out += "\\0"; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            default: break;
        }
        char hex[16];
        if (c < 0x20 || c == 0x7F) {
            auto end = std::to_chars(hex, hex + sizeof hex, unsigned{c}, 16).ptr;
            out += "\\u{";
            out.append(hex, end);
            out += "}";
        } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(s[i + 1]) <= 0x9F) {
            // C1 control characters U+0080 to U+009F.
            auto end = std::to_chars(hex, hex + sizeof hex, unsigned(static_cast<unsigned char>(s[i + 1])), 16).ptr;
            out += "\\u{";
            out.append(hex, end);
            out += "}";
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    out += "\"";
    return out;
}

// Lays out the shortest digits of a finite, non-zero |x| in plain or exponent notation.
// `max_plain` and `min_plain` bound the decimal exponent kk (10^(kk-1) <= |x| < 10^kk) for which
// plain notation is used: min_plain < kk <= max_plain.
template <class F>
std::size_t layout_shortest(F x, char* buffer, int max_plain, int min_plain) {
    char* p = buffer;
    // signbit also catches -0.0, which `x < 0` would miss, so a negative zero is written as
    // "-0.0".
    if (std::signbit(x)) {
        *p++ = '-';
        x = -x;
    }
    if (x == 0) {
        std::memcpy(p, "0.0", 3);
        return static_cast<std::size_t>(p + 3 - buffer);
    }
    char sci[64];
    // Without a precision, to_chars gives the fewest digits that read back as the same F. That is
    // why float and double need their own instantiation: 0.1f gives "0.1", whereas the same value
    // widened to double would need many more digits.
    const auto end = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific).ptr;
    char digits[32];
    int length = 0;
    const char* s = sci;
    digits[length++] = *s++;
    if (*s == '.') {
        ++s;
        while (*s != 'e') digits[length++] = *s++;
    }
    // From here on `s` is on the exponent, which to_chars writes with a sign in every case, as in
    // 1.5e+03; the sign can therefore be stepped over without a test.
    ++s;  // 'e'
    const bool negative_exponent = *s == '-';
    ++s;
    int exponent = 0;
    while (s < end) exponent = exponent * 10 + (*s++ - '0');
    if (negative_exponent) exponent = -exponent;

    const int kk = exponent + 1;  // 10^(kk-1) <= x < 10^kk
    const int k = kk - length;    // exponent of the last digit
    // A whole number: 1500 has the digits "15" and exponent 3, so kk is 4 and k is 2. Two zeros
    // fill it up and ".0" marks it as a real: "1500.0".
    if (0 <= k && kk <= max_plain) {
        std::memcpy(p, digits, static_cast<std::size_t>(length));
        p += length;
        for (int i = 0; i < k; ++i) *p++ = '0';
        *p++ = '.';
        *p++ = '0';
    } else if (0 < kk && kk <= max_plain) {
        std::memcpy(p, digits, static_cast<std::size_t>(kk));
        p += kk;
        *p++ = '.';
        std::memcpy(p, digits + kk, static_cast<std::size_t>(length - kk));
        p += length - kk;
    } else if (min_plain < kk && kk <= 0) {
        *p++ = '0';
        *p++ = '.';
        // -kk zeros stand between the point and the first digit: 0.00125 has kk -2 and becomes
        // "0." followed by "00" and "125".
        for (int i = 0; i < -kk; ++i) *p++ = '0';
        std::memcpy(p, digits, static_cast<std::size_t>(length));
        p += length;
    } else {
        *p++ = digits[0];
        if (length > 1) {
            *p++ = '.';
            std::memcpy(p, digits + 1, static_cast<std::size_t>(length - 1));
            p += length - 1;
        }
        *p++ = 'e';
        // The mantissa has one digit before the point, so its exponent is kk - 1. to_chars for
        // integers writes no plus sign and no padding, which gives "1e16" or "1e-7".
        p = std::to_chars(p, p + 8, kk - 1).ptr;
    }
    return static_cast<std::size_t>(p - buffer);
}

}  // namespace

// With these bounds a float is written plainly from 1e-6 up to below 1e13: 1e12f gives
// "1000000000000.0" and 1e13f gives "1e13". The buffer must hold the whole text, as no length is
// passed along.
std::size_t format_shortest(float x, char* buffer) { return layout_shortest(x, buffer, 13, -6); }
// For a double the plain range runs from 1e-5 up to below 1e16: 1e-5 gives "0.00001" and 1e-6
// gives "1e-6".
std::size_t format_shortest(double x, char* buffer) { return layout_shortest(x, buffer, 16, -5); }

// Covers the values that format_shortest cannot lay out. The names are for messages only, since
// JSON has no such numbers and Writer puts null in their place.
std::string real_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
    char buffer[64];
    return std::string(buffer, format_shortest(x, buffer));
}

// Names the kind of a value for an error message, with the content for scalars only. Arrays and
// objects get a bare word, so the text does not grow with their size.
std::string describe(const Value& value) {
    struct Describe {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool b) const { return b ? "boolean `true`" : "boolean `false`"; }
        std::string operator()(std::uint64_t n) const { return "integer `" + std::to_string(n) + "`"; }
        std::string operator()(std::int64_t n) const { return "integer `" + std::to_string(n) + "`"; }
        std::string operator()(double x) const { return "floating point `" + real_text(x) + "`"; }
        std::string operator()(const std::string& s) const { return "string " + quoted_for_error(s); }
        std::string operator()(const Array&) const { return "sequence"; }
        std::string operator()(const Object&) const { return "map"; }
    };
    return std::visit(Describe{}, value.data);
}

// ---------------------------------------------------------------------------------------------
// Parser

bool Parser::fail_here(std::string message) {
    error_ = SyntaxError{std::move(message), std::min(pos_, text_.size())};
    return false;
}

// For callers that have only looked at the offending byte: the offset is one further, as if that
// byte had been consumed. In "[1 2]" the 2 stands at index 3 and the error is reported at 4. At
// the end of the text the offset stays at its length.
bool Parser::fail_next(std::string message) {
    error_ = SyntaxError{std::move(message), std::min(pos_ + 1, text_.size())};
    return false;
}

// Checks the rest of a literal whose first letter the caller has consumed. The cursor moves before
// the comparison, so that an error offset takes in the wrong byte. What follows the literal is
// left for the caller to judge.
bool Parser::parse_ident(std::string_view rest) {
    for (char expected : rest) {
        if (at_end()) return fail_here("EOF while parsing a value");
        if (text_[pos_++] != expected) return fail_here("expected ident");
    }
    return true;
}

// `depth` counts the containers around this value, and a container is read one level deeper. `out`
// is assigned only when the value has been read completely, so a failure leaves it as it was.
bool Parser::parse_value(Value& out, int depth) {
    const auto c = skip_whitespace();
    if (!c) return fail_next("EOF while parsing a value");
    switch (*c) {
        case 'n':
            ++pos_;
            if (!parse_ident("ull")) return false;
            out.data = std::monostate{};
            return true;
        case 't':
            ++pos_;
            if (!parse_ident("rue")) return false;
            out.data = true;
            return true;
        case 'f':
            ++pos_;
            if (!parse_ident("alse")) return false;
            out.data = false;
            return true;
        case '"': {
            ++pos_;
            std::string s;
            if (!parse_string_body(s)) return false;
            out.data = std::move(s);
            return true;
        }
        case '[': return parse_array(out, depth + 1);
        case '{': return parse_object(out, depth + 1);
        default:
            if (*c == '-' || is_digit(*c)) return parse_number(out);
            return fail_next("expected value");
    }
}

// Collects the items on items_ and moves them into an Array of the final size at the end. For
// "[1,[2]]" the outer base is 0 and the inner one is 1: the inner array takes its 2 off the stack
// before it is itself pushed beside the 1.
bool Parser::parse_array(Value& out, int level) {
    if (level > max_depth) return fail_next("recursion limit exceeded");
    ++pos_;  // '['
    const std::size_t base = items_.size();
    for (bool first = true;; first = false) {
        auto c = skip_whitespace();
        if (!c) return fail_next("EOF while parsing a list");
        // Reached with `first` set for an empty array, and otherwise after an item. A bracket
        // right after a comma is caught further down as a trailing comma.
        if (*c == ']') break;
        if (!first) {
            if (*c != ',') return fail_next("expected `,` or `]`");
            ++pos_;
            c = skip_whitespace();
            if (!c) return fail_next("EOF while parsing a value");
            if (*c == ']') return fail_next("trailing comma");
        }
        if (*c == '[' || *c == '{') {
            // A nested container may push onto items_ and reallocate it, which would leave a
            // reference to a slot in it dangling. It is therefore read into a local and pushed
            // once its own entries are gone.
            Value item;
            if (!parse_value(item, level)) return false;
            items_.push_back(std::move(item));
        } else {
            // A scalar adds nothing to the stacks, so it can be read in place.
            if (!parse_value(items_.emplace_back(), level)) return false;
        }
    }
    ++pos_;  // ']'
    const auto from = items_.begin() + static_cast<std::ptrdiff_t>(base);
    out.data = Array(std::make_move_iterator(from), std::make_move_iterator(items_.end()));
    // Cuts the stack back to the size found on entry. The enclosing array relies on this, as its
    // own items must be the topmost ones again.
    items_.erase(from, items_.end());
    return true;
}

// Works like parse_array, with key and value pairs on members_. Repeated keys are all kept, in the
// order given; Writer::value settles which one counts.
bool Parser::parse_object(Value& out, int level) {
    if (level > max_depth) return fail_next("recursion limit exceeded");
    ++pos_;  // '{'
    const std::size_t base = members_.size();
    for (bool first = true;; first = false) {
        auto c = skip_whitespace();
        if (!c) return fail_next("EOF while parsing an object");
        if (*c == '}') break;
        if (!first) {
            if (*c != ',') return fail_next("expected `,` or `}`");
            ++pos_;
            c = skip_whitespace();
            if (!c) return fail_next("EOF while parsing a value");
            if (*c == '}') return fail_next("trailing comma");
        }
        if (*c != '"') return fail_next("key must be a string");
        ++pos_;
        // The entry is addressed by index, not by reference, because reading a nested object can
        // reallocate members_. Entries of a nested object lie above `at` and are gone when its
        // reader succeeds.
        const std::size_t at = members_.size();
        members_.emplace_back();
        if (!parse_string_body(members_[at].first)) return false;
        if (!parse_colon()) return false;
        const auto next = skip_whitespace();
        if (next == '[' || next == '{') {
            // A container adds to the stacks while it is read: read it aside, then move it in.
            Value nested;
            if (!parse_value(nested, level)) return false;
            members_[at].second = std::move(nested);
        } else if (!parse_value(members_[at].second, level)) {
            return false;
        }
    }
    ++pos_;  // '}'
    const auto from = members_.begin() + static_cast<std::ptrdiff_t>(base);
    out.data = Object(std::make_move_iterator(from), std::make_move_iterator(members_.end()));
    members_.erase(from, members_.end());
    return true;
}

// Moves past one value with the checks, messages and nesting limit that parse_value has, but
// without building containers or keeping strings. Other scalars go through parse_value into a
// throwaway, so a number out of range fails here too.
bool Parser::skip_value(int depth) {
    const auto c = skip_whitespace();
    if (!c) return fail_next("EOF while parsing a value");
    switch (*c) {
        case '"': {
            ++pos_;
            std::string unused;
            bool escaped = false;
            return string_body<false>(unused, escaped);
        }
        case '[': return skip_array(depth + 1);
        case '{': return skip_object(depth + 1);
        default: {
            Value scalar;
            return parse_value(scalar, depth);
        }
    }
}

bool Parser::skip_array(int level) {
    if (level > max_depth) return fail_next("recursion limit exceeded");
    ++pos_;  // '['
    for (bool first = true;; first = false) {
        auto c = skip_whitespace();
        if (!c) return fail_next("EOF while parsing a list");
        if (*c == ']') break;
        if (!first) {
            if (*c != ',') return fail_next("expected `,` or `]`");
            ++pos_;
            c = skip_whitespace();
            if (!c) return fail_next("EOF while parsing a value");
            if (*c == ']') return fail_next("trailing comma");
        }
        if (!skip_value(level)) return false;
    }
    ++pos_;  // ']'
    return true;
}

bool Parser::skip_object(int level) {
    if (level > max_depth) return fail_next("recursion limit exceeded");
    ++pos_;  // '{'
    // Stays empty: without `keep`, string_body does not append to it. It only fills the parameter.
    std::string unused;
    for (bool first = true;; first = false) {
        auto c = skip_whitespace();
        if (!c) return fail_next("EOF while parsing an object");
        if (*c == '}') break;
        if (!first) {
            if (*c != ',') return fail_next("expected `,` or `}`");
            ++pos_;
            c = skip_whitespace();
            if (!c) return fail_next("EOF while parsing a value");
            if (*c == '}') return fail_next("trailing comma");
        }
        if (*c != '"') return fail_next("key must be a string");
        ++pos_;
        bool escaped = false;
        if (!string_body<false>(unused, escaped)) return false;
        if (!parse_colon()) return false;
        if (!skip_value(level)) return false;
    }
    ++pos_;  // '}'
    return true;
}

bool Parser::parse_string_body(std::string& out) {
    bool escaped = false;
    return string_body<true>(out, escaped);
}

// Avoids a copy where it can. Without escapes the view points into the parsed text, otherwise into
// `scratch`, so it holds only as long as the text lives and `scratch` is not changed. As with
// parse_string_body, the opening quote must have been consumed.
bool Parser::parse_string_view(std::string_view& out, std::string& scratch) {
    const std::size_t start = pos_;
    bool escaped = false;
    if (!string_body<false>(scratch, escaped)) return false;
    if (!escaped) {
        // pos_ is already behind the closing quote, hence the -1.
        out = text_.substr(start, pos_ - 1 - start);
        return true;
    }
    // Rare: a string with escapes is read again, this time decoded.
    pos_ = start;
    // The decoding pass appends, so whatever a former call left in `scratch` has to go first.
    scratch.clear();
    if (!string_body<true>(scratch, escaped)) return false;
    out = scratch;
    return true;
}

// With `keep`, appends the decoded string to `out`; without, only checks it (escapes are decoded
// into a small local text so that their errors stay the same). `escaped` tells whether the string
// held an escape.
template <bool keep>
bool Parser::string_body(std::string& out, bool& escaped) {
    const std::size_t n = text_.size();
    const char* data = text_.data();
    // Start of the run not yet copied. Runs are appended whole when an escape or the closing quote
    // ends them: for ab\ncd the run "ab" is copied, then the decoded newline, then "cd".
    std::size_t start = pos_;
    bool malformed_utf8 = false;
    for (;;) {
        while (pos_ + 8 <= n && !word_needs_look(load_word(data + pos_))) pos_ += 8;
        while (pos_ < n) {
            const unsigned char b = static_cast<unsigned char>(data[pos_]);
            if (b == '"' || b == '\\' || b < 0x20 || b >= 0x80) break;
            ++pos_;
        }
        // Only the closing quote ends a string with success, so running out of text is an error
        // whatever was read before.
        if (pos_ >= n) return fail_here("EOF while parsing a string");
        const unsigned char b = static_cast<unsigned char>(data[pos_]);
        if (b == '"') {
            if constexpr (keep) out.append(data + start, pos_ - start);
            ++pos_;
            // Like the whole text, a string must be UTF-8; checked once it is complete.
            if (malformed_utf8) return fail_here("invalid unicode code point");
            return true;
        }
        if (b == '\\') {
            escaped = true;
            ++pos_;
            if constexpr (keep) {
                // The cursor is past the backslash by now; the -1 keeps that backslash out of the
                // copied run.
                out.append(data + start, pos_ - 1 - start);
                if (!parse_escape(out)) return false;
            } else {
                std::string decoded;  // at most four bytes: never allocates
                if (!parse_escape(decoded)) return false;
            }
            start = pos_;
            continue;
        }
        if (b < 0x20) {
            ++pos_;
            return fail_here("control character (\\u0000-\\u001F) found while parsing a string");
        }
        const std::size_t length = utf8_sequence(text_, pos_);
        if (length == 0) {
            // Only noted here, so that an unfinished string, a bad escape or a control character
            // further on is reported instead. Stepping by one byte lets the scan pick up again at
            // the next one.
            malformed_utf8 = true;
            ++pos_;
        } else {
            pos_ += length;
        }
    }
}

// Decodes one escape, with the cursor just behind the backslash, and appends its UTF-8 form to
// `out`. Nothing is appended when it fails.
bool Parser::parse_escape(std::string& out) {
    if (at_end()) return fail_here("EOF while parsing a string");
    const char c = text_[pos_++];
    switch (c) {
        case '"': out.push_back('"'); return true;
        case '\\': out.push_back('\\'); return true;
        case '/': out.push_back('/'); return true;
        case 'b': out.push_back('\b'); return true;
        case 'f': out.push_back('\f'); return true;
        case 'n': out.push_back('\n'); return true;
        case 'r': out.push_back('\r'); return true;
        case 't': out.push_back('\t'); return true;
        case 'u': break;
        default: return fail_here("invalid escape");
    }
    const auto hex4 = [&](std::uint32_t& value) {
        // Too few bytes left counts as the end of the text even if one of them is no hex digit.
        // The cursor goes to the end so that the error offset does as well. pos_ is at most the
        // size here, so the subtraction cannot wrap.
        if (text_.size() - pos_ < 4) {
            pos_ = text_.size();
            return fail_here("EOF while parsing a string");
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(text_[pos_++]);
            if (d < 0) return fail_here("invalid escape");
            value = value * 16 + static_cast<std::uint32_t>(d);
        }
        return true;
    };
    std::uint32_t first = 0;
    if (!hex4(first)) return false;
    if (first >= 0xDC00 && first <= 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    if (first < 0xD800 || first > 0xDBFF) {
        append_utf8(out, first);
        return true;
    }
    // A leading surrogate must be followed by an escaped trailing one.
    if (at_end()) return fail_here("EOF while parsing a string");
    if (text_[pos_] != '\\') return fail_here("unexpected end of hex escape");
    ++pos_;
    if (at_end()) return fail_here("EOF while parsing a string");
    if (text_[pos_] != 'u') return fail_here("unexpected end of hex escape");
    ++pos_;
    std::uint32_t second = 0;
    if (!hex4(second)) return false;
    if (second < 0xDC00 || second > 0xDFFF) return fail_here("lone leading surrogate in hex escape");
    append_utf8(out, (((first - 0xD800) << 10) | (second - 0xDC00)) + 0x10000);
    return true;
}

// Checks the grammar and gathers the value in one pass, then picks the result type. Non-negative
// integers become uint64, negative ones int64, and literals with a fraction or exponent double, as
// do integers that do not fit. The cursor must be on a minus sign or a digit.
bool Parser::parse_number(Value& out) {
    const std::size_t start = pos_;
    const bool negative = text_[pos_] == '-';
    if (negative) ++pos_;
    if (at_end()) return fail_here("EOF while parsing a value");
    const char lead = text_[pos_++];
    // The integer part as a u64 while it fits; the first 19 significant digits of the whole
    // literal for the quick conversion of short reals.
    std::uint64_t significand = 0;
    bool overflow = false;
    std::uint64_t digits_value = 0;
    int digits = 0;
    int fraction_digits = 0;
    // Leading zeros do not count as significant digits, also after the point. `digits` keeps
    // counting beyond 19 although digits_value stops there, so it must be tested before
    // digits_value is used.
    const auto take_digit = [&](char c) {
        if (digits == 0 && c == '0') return;
        if (digits < 19) digits_value = digits_value * 10 + static_cast<std::uint64_t>(c - '0');
        ++digits;
    };
    if (lead == '0') {
        // A zero may not be followed by another digit, as JSON allows no leading zeros: 0 and 0.5
        // pass, 01 does not.
        if (!at_end() && is_digit(text_[pos_])) return fail_next("invalid number");
    } else if (lead >= '1' && lead <= '9') {
        significand = static_cast<std::uint64_t>(lead - '0');
        take_digit(lead);
        while (!at_end() && is_digit(text_[pos_])) {
            const char c = text_[pos_++];
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Tests before multiplying, as the product could wrap. With 1844674407370955161 read
            // so far, a 5 still fits and gives the largest uint64, while a 6 sets `overflow`, and
            // the literal is then treated as a real.
            if (!overflow && significand > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
            if (!overflow) significand = significand * 10 + digit;
            take_digit(c);
        }
    } else {
        return fail_here("invalid number");
    }
    bool real = overflow;
    if (!at_end() && text_[pos_] == '.') {
        ++pos_;
        const std::size_t digits_start = pos_;
        while (!at_end() && is_digit(text_[pos_])) {
            take_digit(text_[pos_++]);
            ++fraction_digits;
        }
        if (pos_ == digits_start) return fail_next(at_end() ? "EOF while parsing a value" : "invalid number");
        real = true;
    }
    long exponent = 0;
    if (!at_end() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
        ++pos_;
        bool negative_exponent = false;
        if (!at_end() && (text_[pos_] == '+' || text_[pos_] == '-')) negative_exponent = text_[pos_++] == '-';
        if (at_end()) return fail_here("EOF while parsing a value");
        if (!is_digit(text_[pos_])) {
            ++pos_;
            return fail_here("invalid number");
        }
        while (!at_end() && is_digit(text_[pos_])) {
            // The cap keeps the sum within `long` however many exponent digits follow.
            exponent = std::min(exponent * 10 + (text_[pos_++] - '0'), 1000000L);
        }
        if (negative_exponent) exponent = -exponent;
        real = true;
    }
    if (!real) {
        constexpr std::uint64_t most_negative = std::uint64_t{1} << 63;
        if (!negative) {
            out.data = significand;
            return true;
        }
        if (significand == 0) {
            // An integer zero has no sign, so "-0" becomes a double to keep it.
            out.data = -0.0;
            return true;
        }
        // The magnitude 2^63 has no positive int64 counterpart to negate, so the lowest value is
        // given directly. Anything below it, such as -9223372036854775809, goes on to the
        // conversion to double.
        if (significand <= most_negative) {
            out.data = significand == most_negative ? std::numeric_limits<std::int64_t>::min()
                                                    : -static_cast<std::int64_t>(significand);
            return true;
        }
    }
    // Short reals convert exactly: at most 15 significant digits and a power of ten up to 22 are
    // exact doubles, so one multiplication or division rounds correctly.
    static constexpr double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // Moves the point behind the last digit: 1.25e3 has the digits 125, two of them fractional, so
    // scale is 1 and the result 125 * 10. For 0.001 it is 1 / 1000; dividing matters, because
    // 10^-3 is not an exact double.
    const long scale = exponent - fraction_digits;
    if (digits <= 15 && scale >= -22 && scale <= 22) {
        double x = static_cast<double>(digits_value);
        x = scale >= 0 ? x * powers[scale] : x / powers[-scale];
        out.data = negative ? -x : x;
        return true;
    }
    double x = 0.0;
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    // The whole literal is converted again from the text, sign included, since digits_value may
    // lack digits. x starts at zero because from_chars, by the standard, does not change it when
    // the value is out of range; rounds_to_zero then looks at the literal to tell 1e-400 from
    // 1e400.
    const auto [ptr, ec] = std::from_chars(first, last, x);
    if (ec == std::errc::result_out_of_range || std::isinf(x)) {
        // Out of range either way: too large is an error, too small is a zero.
        if (std::isinf(x) || !rounds_to_zero(first, last)) return fail_here("number out of range");
        x = negative ? -0.0 : 0.0;
    } else if (ec != std::errc{} || ptr != last) {
        return fail_here("invalid number");
    }
    out.data = x;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Writer

void Writer::grow(std::size_t n) { out_.resize(std::max({out_.size() * 2, length_ + n, out_.capacity()})); }

// Copies runs that need no escape in one go and writes escapes between them. Bytes of 0x80 and
// above pass through as they are, with no check that they form valid UTF-8.
void Writer::text(std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    raw('"');
    const char* data = s.data();
    const std::size_t n = s.size();
    std::size_t start = 0;
    std::size_t i = 0;
    for (;;) {
        while (i + 8 <= n && !word_needs_escape(load_word(data + i))) i += 8;
        // The word test says that one of eight bytes needs an escape but not which, so at most
        // eight are looked at singly. Near the end, where no full word is left, this loop covers
        // the rest.
        const std::size_t stop = std::min(n, i + 8);
        while (i < stop && !byte_needs_escape(static_cast<unsigned char>(data[i]))) ++i;
        if (i == n) break;
        if (i == stop) continue;
        const unsigned char c = static_cast<unsigned char>(data[i]);
        put(data + start, i - start);
        switch (c) {
            case '"': put("\\\"", 2); break;
            case '\\': put("\\\\", 2); break;
            case '\b': put("\\b", 2); break;
            case '\t': put("\\t", 2); break;
            case '\n': put("\\n", 2); break;
            case '\f': put("\\f", 2); break;
            case '\r': put("\\r", 2); break;
            default: {
                const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                put(escape, 6);
            }
        }
        ++i;
        start = i;
    }
    put(data + start, n - start);
    raw('"');
}

void Writer::unsigned_integer(std::uint64_t n) {
    char* p = room(24);
    // The longest uint64 has 20 digits, so 24 bytes suffice. The new length is measured from
    // out_.data() after room() has been called, because growing may have moved the buffer.
    length_ = static_cast<std::size_t>(std::to_chars(p, p + 24, n).ptr - out_.data());
}

void Writer::signed_integer(std::int64_t n) {
    char* p = room(24);
    length_ = static_cast<std::size_t>(std::to_chars(p, p + 24, n).ptr - out_.data());
}

// JSON has no NaN or infinity, so those become null and read back as null. The float overload
// matters: widening to double first would write the digits of the double.
void Writer::real(float x) {
    if (!std::isfinite(x)) {
        null();
        return;
    }
    length_ += format_shortest(x, room(48));
}

void Writer::real(double x) {
    if (!std::isfinite(x)) {
        null();
        return;
    }
    // 48 bytes are more than format_shortest needs: 17 digits with sign, point and exponent or
    // leading zeros come to 24 characters.
    length_ += format_shortest(x, room(48));
}

// Writes a tree recursively through the typed methods, without spaces. Object keys come out sorted
// by their bytes, so the text does not depend on the order in which distinct keys were added.
void Writer::value(const Value& v) {
    struct Write {
        Writer& w;
        void operator()(std::monostate) const { w.null(); }
        void operator()(bool b) const { w.boolean(b); }
        void operator()(std::uint64_t n) const { w.unsigned_integer(n); }
        void operator()(std::int64_t n) const { w.signed_integer(n); }
        void operator()(double x) const { w.real(x); }
        void operator()(const std::string& s) const { w.text(s); }
        void operator()(const Array& items) const {
            w.raw('[');
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (i) w.raw(',');
                w.value(items[i]);
            }
            w.raw(']');
        }
        void operator()(const Object& members) const {
            // Sorts indices, as the members are const and need not be copied. The sort must be
            // stable so that equal keys keep the order given and the last of them is the one
            // written: {"b":1,"a":2,"b":3} gives {"a":2,"b":3}.
            std::vector<std::size_t> order(members.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return members[a].first < members[b].first; });
            w.raw('{');
            // The index cannot decide about the comma, because the entry at index 0 may be skipped
            // as a duplicate.
            bool first = true;
            for (std::size_t i = 0; i < order.size(); ++i) {
                // Of equal keys the last one given stands.
                if (i + 1 < order.size() && members[order[i + 1]].first == members[order[i]].first) continue;
                const Member& m = members[order[i]];
                if (!first) w.raw(',');
                first = false;
                w.text(m.first);
                w.raw(':');
                w.value(m.second);
            }
            w.raw('}');
        }
    };
    std::visit(Write{*this}, v.data);
}

}  // namespace ondrel::wire
