/*
 * Converts between bytes and base64 text. Decoding maps each character to six bits and shifts them
 * through a small accumulator that releases a byte whenever eight are waiting; encoding cuts
 * groups of three bytes into four characters and pads the last group with '='.
 */
#include "ondrel-studio/base64.hpp"

namespace ondrel::engine {

namespace {

// The 6-bit value of a character, -1 for white space that is skipped, -2 for anything else.
int value_of(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    switch (c) {
    // Both the standard and the URL-safe characters are accepted, even mixed in one text; the
    // encoder writes only '+' and '/'.
    case '+':
    case '-':
        return 62;
    case '/':
    case '_':
        return 63;
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
        return -1;
    default:
        return -2;
    }
}

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

Result<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 4 * 3 + 3);
    std::uint32_t accumulator = 0;
    int pending = 0;
    for (char c : text) {
        // The first '=' ends decoding, so what follows it is not examined.
        if (c == '=') break;
        const int v = value_of(c);
        if (v == -1) continue;
        if (v < 0) return error("not base64");
        accumulator = (accumulator << 6) | static_cast<std::uint32_t>(v);
        pending += 6;
        if (pending >= 8) {
            pending -= 8;
            bytes.push_back(static_cast<std::uint8_t>(accumulator >> pending));
            // Keeps only the bits not yet output, so the accumulator never exceeds 12 bits. "TW"
            // gives 19 * 64 + 22 = 1238: byte 77 goes out and 6 stays in four pending bits.
            accumulator &= (1u << pending) - 1;
        }
    }
    // Fewer than eight bits left over are dropped.
    return bytes;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(alphabet[(group >> 6) & 63]);
        text.push_back(alphabet[group & 63]);
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // The zeros below the byte fill the second character: 77 becomes "TQ==".
        const std::uint32_t group = bytes[i] << 16;
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text += "==";
    } else if (rest == 2) {
        const std::uint32_t group = (bytes[i] << 16) | (bytes[i + 1] << 8);
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(alphabet[(group >> 6) & 63]);
        text.push_back('=');
    }
    return text;
}

}  // namespace ondrel::engine
