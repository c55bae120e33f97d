#pragma once
// RIFF/WAVE files built chunk by chunk for the WAV reader's tests.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace ondrel::app::testing {

using Bytes = std::vector<std::uint8_t>;

inline void putU16(Bytes& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

inline void putU32(Bytes& out, std::uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

inline void putF32(Bytes& out, float value) {
    std::uint32_t raw = 0;
    std::memcpy(&raw, &value, 4);
    putU32(out, raw);
}

struct Chunk {
    std::string id;
    Bytes content;
    // The size written in the header; the content's size when 0xFFFFFFFF.
    std::uint32_t declared = 0xFFFFFFFF;
};

// The 16 bytes of a plain "fmt " chunk.
inline Bytes fmtContent(std::uint32_t tag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits) {
    Bytes out;
    putU16(out, tag);
    putU16(out, channels);
    putU32(out, rate);
    const std::uint32_t align = channels * (bits / 8);
    putU32(out, rate * align);
    putU16(out, align);
    putU16(out, bits);
    return out;
}

// An extensible "fmt " chunk's 40 bytes whose sub-format begins with the two bytes of subTag.
inline Bytes extensibleContent(std::uint32_t subTag, std::uint32_t channels, std::uint32_t rate, std::uint32_t bits) {
    Bytes out = fmtContent(0xFFFE, channels, rate, bits);
    putU16(out, 22);    // extension size
    putU16(out, bits);  // valid bits
    putU32(out, 0);     // channel mask
    putU16(out, subTag);
    const std::uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    out.insert(out.end(), rest, rest + 14);
    return out;
}

// "RIFF", a length, "WAVE", then the chunks, each padded to an even size.
inline Bytes riff(std::initializer_list<Chunk> chunks) {
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const Chunk& chunk : chunks) {
        out.insert(out.end(), chunk.id.begin(), chunk.id.end());
        putU32(out, chunk.declared == 0xFFFFFFFF ? static_cast<std::uint32_t>(chunk.content.size()) : chunk.declared);
        out.insert(out.end(), chunk.content.begin(), chunk.content.end());
        if (chunk.content.size() % 2 == 1) out.push_back(0);
    }
    const auto length = static_cast<std::uint32_t>(out.size() - 8);
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    return out;
}

}  // namespace ondrel::app::testing
