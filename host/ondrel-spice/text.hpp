#pragma once
// The text layer of netlists: logical lines (title, comments, continuation), tokens, case rules,
// numbers with scale suffixes and name=value lists.
#include "ondrel-spice/error.hpp"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ondrel::spice {

// One logical line: its tokens as written and the number of the physical line it begins on
// (the title is line 1). Continuation lines add tokens but keep the first line's number.
struct NetlistLine {
    std::vector<std::string> tokens;
    std::size_t line = 0;
};

struct NetlistText {
    std::string title;
    std::vector<NetlistLine> lines;
};

// Splits the text into the title and the logical lines: skips a byte-order mark, drops comments
// ("*" lines and everything after ";"), joins "+" continuation lines and skips lines that hold no
// token at all.
NetlistText read_logical_lines(std::string_view text);

// "(", ")", "," and white space separate tokens; "=" is always a token of its own.
std::vector<std::string> tokenize_line(std::string_view line);

// One number with an optional scale suffix ("4k7", "1MEG", "2.2n", "1mil"), or nothing when the
// text is not one or its value is not finite.
std::optional<double> parse_value(std::string_view text);

// The plain decimal grammar: an optional sign, digits with at most one point and at least one
// digit, an optional exponent of "e" or "E" with an optional sign and digits.
bool is_decimal(std::string_view text);

// A text in that grammar as the nearest double, whatever the process locale; nothing when the
// text is not one. Out-of-range values become infinities or zero.
std::optional<double> read_decimal(std::string_view text);

// A number in plain decimal (never an exponent) with the fewest digits that read back to the
// same double ("48000", "44100.5", "0.000001"), "NaN", "inf" or "-inf".
std::string format_decimal(double value);

// parse_value of a token, or the netlist error that names the token as written.
SpiceResult<double> parse_number(std::string_view token, std::size_t line);

struct Assignment {
    std::string name;   // lower case
    std::string value;  // as written, not converted
};

// Reads tokens[start..] as triples name, "=", value.
SpiceResult<std::vector<Assignment>> parse_assignments(std::span<const std::string> tokens, std::size_t start,
                                                       std::size_t line);

// Case rules: only ASCII letters fold; every other byte compares unchanged.
std::string ascii_lower(std::string_view text);
std::string ascii_upper(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);

// Removes Unicode white space at both ends.
std::string_view trim(std::string_view text);

// tokens[from..] joined by single spaces.
std::string join_tokens(std::span<const std::string> tokens, std::size_t from);

// The first UTF-8 character of a non-empty text, or U+FFFD when its bytes are not valid UTF-8.
char32_t first_character(std::string_view text);

// A code point written as UTF-8.
std::string utf8(char32_t code_point);

}  // namespace ondrel::spice
