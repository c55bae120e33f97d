/*
 * Turns the bytes of a descriptor into line events for the main loop, and writes lines and
 * diagnostics out. The reader gathers bytes in one string across reads, so a line may span several
 * of them; at each newline the string is checked as UTF-8, sent and emptied. The trimming helpers
 * do no checking of their own and rely on that check having passed. A failed check or a refused
 * send sets a stop flag that ends both reading loops.
 */
#include "ondrel-studio-host/lines.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace ondrel::host {

// Checks one code point per round, and accepts empty text. Overlong forms, surrogates and values
// above 0x10FFFF are refused as well as broken sequences.
bool is_valid_utf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // The lead byte counts in `end - p`, so a sequence needs `extra + 1` bytes; this keeps the
        // loop below inside the text.
        if (end - p <= extra) {
            return false;
        }
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                return false;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        // The bytes E0 80 80 decode to 0, below 0x800, and ED A0 80 to the surrogate 0xD800; both
        // have well-formed bytes and are caught only here.
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
            return false;
        }
        p += extra + 1;
    }
    return true;
}

namespace {

bool is_white_space(std::uint32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

// Length in bytes of the code point that starts at s[i] (valid UTF-8 assumed).
std::size_t sequence_length(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

std::uint32_t decode_at(std::string_view s, std::size_t i, std::size_t n) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
    if (n == 1) return p[0];
    // The mask drops the length bits of the lead byte: for n = 2 it is 0xFF >> 3 = 0x1F, for n = 4
    // it is 0x07.
    std::uint32_t cp = p[0] & (0xFF >> (n + 1));
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (p[k] & 0x3F);
    return cp;
}

}  // namespace

// The result is a view into the caller's text, so it must not outlive it. Text that is all white
// space gives an empty view.
std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = sequence_length(static_cast<unsigned char>(text[begin]));
        if (begin + n > text.size() || !is_white_space(decode_at(text, begin, n))) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Steps back over continuation bytes to the lead byte, since white space such as U+3000
        // takes three bytes.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        if (!is_white_space(decode_at(text, start, end - start))) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

void read_lines_up_to(int fd, EventSender sender, std::size_t max_line) {
    std::string line;
    std::vector<char> buffer(1 << 16);
    bool stop = false;
    // Set once the line under way has grown past max_line: its start is kept, the rest passed over.
    bool cut = false;
    // Ends the line under way and leaves `line` empty for the next one. A last line without a
    // newline keeps its "\r".
    const auto finish_line = [&](bool had_newline) {
        if (cut) {
            // Its start is sent alone; a code point split by the cut is left out.
            std::size_t end = std::min(line.size(), cut_line_start);
            while (end > 0 && end < line.size() && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80) --end;
            line.resize(end);
            if (!is_valid_utf8(line)) {
                log_error("a line that is not valid UTF-8 ends the input");
                stop = true;
            } else if (!sender.send(LineEvent{std::move(line), true})) {
                stop = true;
            }
            cut = false;
            line.clear();
            // Clearing alone would keep the capacity, which may have grown close to `max_line`
            // before the cut.
            line.shrink_to_fit();
            return;
        }
        if (had_newline && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!is_valid_utf8(line)) {
            log_error("a line that is not valid UTF-8 ends the input");
            stop = true;
        } else if (!sender.send(LineEvent{std::move(line)})) {
            stop = true;
        }
        line.clear();
    };
    // Appends a piece of the line under way; past max_line only the start is kept.
    const auto take = [&](const char* from, const char* to) {
        if (cut) return;
        const std::size_t n = std::size_t(to - from);
        if (line.size() + n > max_line) {
            cut = true;
            // A few bytes past the start, so that a code point the cut splits can be seen whole.
            const std::size_t keep = cut_line_start + 3;
            // With 4000 bytes held and a piece of 65536, 99 are added to reach 4099. A line
            // already longer stays as it is until `finish_line` shortens it.
            if (line.size() < keep) line.append(from, std::min(n, keep - line.size()));
            return;
        }
        line.append(from, to);
    };
    while (!stop) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            // A cut line is still reported at the end of input; an empty rest is not, so input
            // ending in a newline yields no extra line.
            if (!line.empty() || cut) {
                finish_line(false);
            }
            break;
        }
        const char* p = buffer.data();
        const char* end = p + got;
        while (p < end && !stop) {
            const char* newline = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
            if (!newline) {
                take(p, end);
                break;
            }
            take(p, newline);
            finish_line(true);
            p = newline + 1;
        }
    }
    // Reached on every way out of the loop, so End follows the last line sent even after invalid
    // text.
    sender.send(EndEvent{});
    sender.reset();
}

// The line is built first and written by one call, so output from another thread cannot land
// inside it.
void log_error(std::string_view text) {
    std::string line = "ondrel-studio-host: ";
    line.append(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

bool write_line(std::FILE* out, std::string_view line) {
    if (std::fwrite(line.data(), 1, line.size(), out) != line.size()) return false;
    if (std::fputc('\n', out) == EOF) return false;
    return std::fflush(out) == 0;
}

}  // namespace ondrel::host
