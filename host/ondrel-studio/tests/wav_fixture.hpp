#pragma once
// WAV files made in memory for the tests of the readers.
#include "ondrel-studio/base64.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace ondrel::engine::testing {

enum class WavCoding { pcm8, pcm16, pcm24, pcm32, float32, float64 };

inline unsigned bits_of(WavCoding coding) {
    switch (coding) {
    case WavCoding::pcm8: return 8;
    case WavCoding::pcm16: return 16;
    case WavCoding::pcm24: return 24;
    case WavCoding::pcm32:
    case WavCoding::float32: return 32;
    case WavCoding::float64: return 64;
    }
    return 0;
}

inline void put_u16(std::vector<std::uint8_t>& b, unsigned v) {
    b.push_back(v & 0xFF);
    b.push_back((v >> 8) & 0xFF);
}

inline void put_u32(std::vector<std::uint8_t>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back((v >> (8 * i)) & 0xFF);
}

inline void put_tag(std::vector<std::uint8_t>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

// Integer samples are rounded and clipped to the coding's range.
inline std::vector<std::uint8_t> make_wav(const std::vector<float>& interleaved, unsigned channels, std::uint32_t rate,
                                          WavCoding coding, bool extensible = false) {
    const unsigned bits = bits_of(coding);
    const unsigned width = bits / 8;
    const bool is_float = coding == WavCoding::float32 || coding == WavCoding::float64;
    std::vector<std::uint8_t> data;
    for (float v : interleaved) {
        if (coding == WavCoding::float32) {
            std::uint8_t raw[4];
            std::memcpy(raw, &v, 4);
            data.insert(data.end(), raw, raw + 4);
        } else if (coding == WavCoding::float64) {
            const double d = v;
            std::uint8_t raw[8];
            std::memcpy(raw, &d, 8);
            data.insert(data.end(), raw, raw + 8);
        } else {
            const double full = std::ldexp(1.0, static_cast<int>(bits) - 1);
            const double scaled = std::clamp(std::round(static_cast<double>(v) * full), -full, full - 1);
            auto q = static_cast<std::int64_t>(scaled);
            if (coding == WavCoding::pcm8) q += 128;
            for (unsigned i = 0; i < width; ++i) data.push_back(static_cast<std::uint8_t>((q >> (8 * i)) & 0xFF));
        }
    }
    std::vector<std::uint8_t> fmt;
    put_u16(fmt, extensible ? 0xFFFE : (is_float ? 3 : 1));
    put_u16(fmt, channels);
    put_u32(fmt, rate);
    put_u32(fmt, rate * channels * width);
    put_u16(fmt, channels * width);
    put_u16(fmt, bits);
    if (extensible) {
        put_u16(fmt, 22);
        put_u16(fmt, bits);
        put_u32(fmt, 0);
        put_u16(fmt, is_float ? 3 : 1);
        const std::uint8_t guid_tail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                            0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
        fmt.insert(fmt.end(), guid_tail, guid_tail + 14);
    }
    std::vector<std::uint8_t> file;
    put_tag(file, "RIFF");
    put_u32(file, static_cast<std::uint32_t>(4 + 8 + fmt.size() + 8 + data.size() + (data.size() & 1)));
    put_tag(file, "WAVE");
    put_tag(file, "fmt ");
    put_u32(file, static_cast<std::uint32_t>(fmt.size()));
    file.insert(file.end(), fmt.begin(), fmt.end());
    put_tag(file, "data");
    put_u32(file, static_cast<std::uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    if (data.size() & 1) file.push_back(0);
    return file;
}

inline std::string make_wav_base64(const std::vector<float>& interleaved, unsigned channels, std::uint32_t rate,
                                   WavCoding coding = WavCoding::float32) {
    return base64_encode(make_wav(interleaved, channels, rate, coding));
}

}  // namespace ondrel::engine::testing
