/*
 * Turns netlist text into tokens and doubles, independent of the process locale.
 * read_logical_lines cuts the text into physical lines and passes them through trim and
 * tokenize_line, which both walk UTF-8 with decode. parse_value splits a text into mantissa and
 * suffix and converts it through read_decimal, both reporting failure as an empty optional.
 * parse_number and parse_assignments turn failures into netlist errors carrying the line number.
 * The only state kept between calls is the locale handle in read_decimal.
 */
#include "ondrel-spice/text.hpp"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace ondrel::spice {
namespace {

// The length is the number of bytes consumed, from 1 to 4 and never 0, so a loop that adds it to
// its position always moves on.
struct Decoded {
    char32_t code_point;
    std::size_t length;
};

constexpr char32_t replacement_character = 0xFFFD;

// Decodes the UTF-8 character at pos; a byte that does not start a valid sequence stands alone
// as U+FFFD.
Decoded decode(std::string_view text, std::size_t pos) {
    // Where char is signed, a byte such as 0xC2 is negative and would pass the ASCII test below
    // without this cast.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    // The smallest code point that needs the chosen length. It exposes overlong forms: the bytes
    // C0 AF would decode to 0x2F, below the minimum of 0x80.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
        return {replacement_character, 1};
    }
    // Must come before the loop, which would otherwise read past the end of a sequence cut short.
    if (pos + length > text.size()) return {replacement_character, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        if ((next & 0xC0) != 0x80) return {replacement_character, 1};
        // Each continuation byte adds six bits: C2 B5 starts with 0x02, shifts it to 0x80 and adds
        // 0x35, giving 0xB5.
        code = (code << 6) | (next & 0x3F);
    }
    // Refuses overlong forms, values beyond Unicode and surrogates. Only one byte is consumed, so
    // the bytes after it are decoded afresh.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {replacement_character, 1};
    return {code, length};
}

// The White_Space property of Unicode.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A plain range test, so the bytes of a UTF-8 sequence are no letters in any locale.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// "µ" (U+00B5) and "μ" (U+03BC) both stand for micro.
std::string replace_micro_signs(std::string_view suffix) {
    std::string out;
    out.reserve(suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        // At the last byte substr returns just that byte, so the comparison fails without reading
        // beyond the end.
        if (suffix.substr(i, 2) == "\xC2\xB5" || suffix.substr(i, 2) == "\xCE\xBC") {
            out += 'u';
            ++i;
        } else {
            out += suffix[i];
        }
    }
    return out;
}

}  // namespace

bool is_decimal(std::string_view m) {
    std::size_t i = 0;
    if (i < m.size() && (m[i] == '+' || m[i] == '-')) ++i;
    bool digits = false;
    bool point = false;
    for (; i < m.size() && (is_digit(m[i]) || m[i] == '.'); ++i) {
        if (m[i] == '.') {
            if (point) return false;
            point = true;
        } else {
            digits = true;
        }
    }
    // Refuses a lone sign or point, and also a form such as .e5 that has an exponent but no digit
    // before it.
    if (!digits) return false;
    if (i == m.size()) return true;
    if (m[i] != 'e' && m[i] != 'E') return false;
    ++i;
    if (i < m.size() && (m[i] == '+' || m[i] == '-')) ++i;
    // An exponent needs a digit, so 5e+ is refused here, while parse_value accepts it as 5 because
    // it cuts the text before the e.
    if (i == m.size()) return false;
    for (; i < m.size(); ++i) {
        if (!is_digit(m[i])) return false;
    }
    return true;
}

std::optional<double> read_decimal(std::string_view text) {
    // strtod takes more than this grammar, such as inf, hexadecimal, leading blanks or a valid
    // prefix before other text, so the check has to come first.
    if (!is_decimal(text)) return std::nullopt;
    // Created once, on the first call, and kept for later ones. Under a process locale with a
    // decimal comma, plain strtod would stop reading 4.7 at the point and return 4.
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // A string_view need not end in a zero byte, which strtod_l relies on to find the end.
    const std::string terminated(text);
    return strtod_l(terminated.c_str(), nullptr, c_locale);
}

std::string format_decimal(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // Fixed notation without a precision is the shortest text that reads back to the same double.
    char buffer[400];
    // The buffer has room for the extremes: the largest double has 309 digits, and 5e-324 takes
    // 326 characters.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, ec == std::errc{} ? end : buffer);
}

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Runs forward once, because white space may take several bytes and is decoded from its first one.
// begin stays at text.size() until a visible character is met, and end follows the last one: two
// blanks, 22k and two blanks give begin 2 and end 5. The result is a view into the caller's text
// and must not outlive it.
std::string_view trim(std::string_view text) {
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const Decoded d = decode(text, pos);
        if (!is_space(d.code_point)) {
            if (begin == text.size()) begin = pos;
            end = pos + d.length;
        }
        pos += d.length;
    }
    if (begin == text.size()) return text.substr(text.size());
    return text.substr(begin, end - begin);
}

std::string join_tokens(std::span<const std::string> tokens, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < tokens.size(); ++i) {
        if (i > from) out += ' ';
        out += tokens[i];
    }
    return out;
}

char32_t first_character(std::string_view text) { return text.empty() ? replacement_character : decode(text, 0).code_point; }

std::string utf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        // For U+00B5 the upper bits are 2 and the lower six 0x35, which gives the bytes C2 B5.
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

std::vector<std::string> tokenize_line(std::string_view line) {
    std::vector<std::string> tokens;
    std::string current;
    // Ends the current token. Runs of separators add nothing because an empty token is not stored,
    // and the clear is needed since a moved-from string has unspecified content.
    const auto flush = [&] {
        if (!current.empty()) tokens.push_back(std::move(current));
        current.clear();
    };
    for (std::size_t pos = 0; pos < line.size();) {
        const Decoded d = decode(line, pos);
        const char32_t c = d.code_point;
        if (c == '(' || c == ')' || c == ',' || is_space(c)) {
            flush();
        } else if (c == '=') {
            // The name has to be stored before the equals sign to keep the order IS, =, 1e-14.
            flush();
            tokens.emplace_back("=");
        } else {
            // Copies the original bytes rather than the decoded character, so invalid UTF-8 stays
            // in the token unchanged.
            current.append(line.substr(pos, d.length));
        }
        pos += d.length;
    }
    // Stores the last token when the line does not end in a separator.
    flush();
    return tokens;
}

NetlistText read_logical_lines(std::string_view text) {
    NetlistText out;
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (text.empty()) return out;

    std::size_t number = 0;
    std::size_t pos = 0;
    // pos may equal the size after a final line feed; the empty line found there adds nothing and
    // the loop ends at the break.
    while (pos <= text.size()) {
        const std::size_t feed = text.find('\n', pos);
        std::string_view line = text.substr(pos, feed == std::string_view::npos ? std::string_view::npos : feed - pos);
        if (feed != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
        ++number;

        // The first line is the title even when it reads like an element.
        if (number == 1) {
            std::string_view title = trim(line);
            while (title.starts_with('*')) title.remove_prefix(1);
            // Trimmed again because removing the stars can uncover a blank behind them.
            out.title = std::string(trim(title));
        } else {
            // Cut before trimming, so blanks ahead of the semicolon go too and a line holding only
            // such a comment counts as empty.
            if (const std::size_t semicolon = line.find(';'); semicolon != std::string_view::npos) {
                line = line.substr(0, semicolon);
            }
            line = trim(line);
            if (!line.empty() && line.front() != '*') {
                std::vector<std::string> tokens = tokenize_line(line);
                // A line starting with a plus has at least one token, and that token starts with
                // the plus, so the first one can be read without a check.
                if (line.front() == '+' && !out.lines.empty()) {
                    auto first = tokens.begin();
                    if (*first == "+") {
                        first = tokens.erase(first);
                    } else {
                        // The token is longer than the plus here, so something always remains of
                        // it.
                        first->erase(0, 1);
                    }
                    auto& last = out.lines.back().tokens;
                    // Joins the last stored logical line, which keeps its own number; comments and
                    // blank lines in between have stored nothing.
                    last.insert(last.end(), std::make_move_iterator(first), std::make_move_iterator(tokens.end()));
                } else if (!tokens.empty()) {
                    // A line made only of "(", ")" and "," holds no token and is skipped like an empty one.
                    out.lines.push_back(NetlistLine{std::move(tokens), number});
                }
            }
        }
        if (feed == std::string_view::npos) break;
        pos = feed + 1;
    }
    return out;
}

// Scans the longest numeric prefix, checks it with is_decimal, then takes a scale from what
// follows. The scan is looser than the grammar, so neither step can be dropped.
std::optional<double> parse_value(std::string_view raw) {
    const std::string_view text = trim(raw);
    if (text.empty()) return std::nullopt;
    const char head = text[0];
    if (!is_digit(head) && head != '+' && head != '-' && head != '.') return std::nullopt;
    if (text.size() == 1 && !is_digit(head)) return std::nullopt;

    bool digit_seen = is_digit(head);
    bool has_exponent = false;
    // Starts behind the head, which is already accepted, so looking back at text[end - 1] is
    // valid.
    std::size_t end = 1;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (is_digit(c)) {
            digit_seen = true;
        } else if (c == '.') {
        } else if (c == '+' || c == '-') {
            // A sign belongs to the number only right after an e. In 1-2 it ends the mantissa, and
            // the suffix -2 is then refused for not starting with a letter.
            if (text[end - 1] != 'e' && text[end - 1] != 'E') break;
        } else if (c == 'e' || c == 'E') {
            const bool digit_next = end + 1 < text.size() && is_digit(text[end + 1]);
            const bool signed_digit_next = end + 2 < text.size() && (text[end + 1] == '+' || text[end + 1] == '-') &&
                                           is_digit(text[end + 2]);
            // An e without digits behind it begins the suffix instead, so 1e is 1 with a letter
            // that scales nothing.
            if (!digit_next && !signed_digit_next) break;
            if (!digit_seen) return std::nullopt;
            has_exponent = true;
        } else {
            break;
        }
    }
    if (!digit_seen) return std::nullopt;

    const std::string mantissa(text.substr(0, end));
    // Catches what the scan lets through, such as a second point in 1.2.3 or a second exponent in
    // 1e3e4.
    if (!is_decimal(mantissa)) return std::nullopt;
    const std::string suffix = replace_micro_signs(ascii_lower(text.substr(end)));

    int power = 0;
    double value = 0;
    // Both three-letter suffixes must be tested before the switch, where their m would be taken as
    // milli.
    if (suffix.size() > 2 && suffix.starts_with("meg")) {
        power = 6;
    } else if (suffix.size() > 2 && suffix.starts_with("mil")) {
        // This factor is no power of ten, so it cannot go through the exponent below and needs its
        // own check for a finite result.
        value = *read_decimal(mantissa) * 2.54e-5;
        return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
    } else if (!suffix.empty()) {
        // Only the first character decides; whatever follows it is ignored.
        switch (suffix[0]) {
        case 'f': power = -15; break;
        case 'p': power = -12; break;
        case 'n': power = -9; break;
        case 'u': power = -6; break;
        case 'm': power = -3; break;
        case 'k': power = 3; break;
        case 'g': power = 9; break;
        case 't': power = 12; break;
        default:
            // A unit standing alone (V, A, H, ohm, Hz) scales nothing; any other character is no number.
            if (!is_ascii_letter(suffix[0])) return std::nullopt;
        }
    }

    if (!has_exponent) {
        // One decimal text, converted once: 2.2n is the double nearest 2.2e-9.
        value = *read_decimal(power == 0 ? mantissa : mantissa + "e" + std::to_string(power));
    } else {
        // Indexed by power + 15: -15 is entry 0, no scale is entry 15 and 12 is the last, entry
        // 27. A new suffix outside that range needs a larger table.
        static constexpr std::array<double, 28> powers = {1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9,
                                                          1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,
                                                          1e-1,  1e0,   1e1,   1e2,   1e3,   1e4,   1e5,
                                                          1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12};
        // For 1e3k this is 1000 times entry 18, which is 1e3, giving 1e6.
        value = *read_decimal(mantissa) * powers[static_cast<std::size_t>(power + 15)];
    }
    // A value too large, such as 1e309, reads as infinity and is refused, while 1e-400 becomes 0
    // and is accepted.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

SpiceResult<double> parse_number(std::string_view token, std::size_t line) {
    if (const std::optional<double> value = parse_value(token)) return *value;
    // parse_value refuses every text that starts with a brace, so this test only selects the
    // message.
    if (token.starts_with('{')) return netlist_error(line, "parameter expressions such as `{}` are not supported", token);
    return netlist_error(line, "`{}` is not a number", token);
}

SpiceResult<std::vector<Assignment>> parse_assignments(std::span<const std::string> tokens, std::size_t start,
                                                       std::size_t line) {
    std::vector<Assignment> out;
    for (std::size_t i = start; i < tokens.size(); i += 3) {
        // The length test comes first so that tokens[i + 1] is not read past the end. The first
        // bad triple discards the whole list.
        if (i + 2 >= tokens.size() || tokens[i + 1] != "=") {
            return netlist_error(line, "expected `name=value`, found `{}`", tokens[i]);
        }
        // Repeated names are all kept, in the order written.
        out.push_back(Assignment{ascii_lower(tokens[i]), tokens[i + 2]});
    }
    return out;
}

}  // namespace ondrel::spice
