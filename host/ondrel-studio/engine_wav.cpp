#include "ondrel-studio/engine_wav.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fmt/format.h>

namespace ondrel::engine {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::uint32_t le(const std::uint8_t* p, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

void put_le(std::vector<std::uint8_t>& out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
}

}  // namespace

Result<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
    if (text.size() % 4 != 0) return error("not base64");
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            if (c == '=' && i + 4 == text.size() && k >= 2) {
                v[k] = 0;
                ++pad;
            } else if (pad > 0 || (v[k] = base64_value(c)) < 0) {
                return error("not base64");
            }
        }
        const std::uint32_t word = (std::uint32_t(v[0]) << 18) | (std::uint32_t(v[1]) << 12) |
                                   (std::uint32_t(v[2]) << 6) | std::uint32_t(v[3]);
        out.push_back(std::uint8_t(word >> 16));
        if (pad < 2) out.push_back(std::uint8_t(word >> 8));
        if (pad < 1) out.push_back(std::uint8_t(word));
    }
    return out;
}

std::string encode_base64(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t word = std::uint32_t(bytes[i]) << 16;
        if (n > 1) word |= std::uint32_t(bytes[i + 1]) << 8;
        if (n > 2) word |= bytes[i + 2];
        out.push_back(alphabet[(word >> 18) & 63]);
        out.push_back(alphabet[(word >> 12) & 63]);
        out.push_back(n > 1 ? alphabet[(word >> 6) & 63] : '=');
        out.push_back(n > 2 ? alphabet[word & 63] : '=');
    }
    return out;
}

std::vector<float> mix_to_mono(const std::vector<float>& interleaved, std::uint32_t channels) {
    const std::size_t c = channels == 0 ? 1 : channels;
    std::vector<float> out;
    out.reserve((interleaved.size() + c - 1) / c);
    for (std::size_t i = 0; i < interleaved.size(); i += c) {
        const std::size_t end = std::min(interleaved.size(), i + c);
        float sum = 0;
        for (std::size_t k = i; k < end; ++k) sum += interleaved[k];
        const float mean = sum / float(c);
        out.push_back(std::isfinite(mean) ? mean : 0.0f);
    }
    return out;
}

Result<MonoSound> decode_wav(std::string_view base64_text) {
    auto decoded = decode_base64(base64_text);
    if (!decoded) return error(decoded.error());
    const std::vector<std::uint8_t>& b = *decoded;
    if (b.size() < 12 || std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0) {
        return error("not a RIFF WAVE file");
    }
    std::size_t at = 12;
    bool have_format = false;
    std::uint16_t tag = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t block_align = 0;
    std::uint16_t bits = 0;
    while (at + 8 <= b.size()) {
        const std::uint32_t size = le(&b[at + 4], 4);
        const std::size_t body = at + 8;
        const bool is_format = std::memcmp(&b[at], "fmt ", 4) == 0;
        const bool is_data = std::memcmp(&b[at], "data", 4) == 0;
        if (is_format) {
            if (size < 16 || body + size > b.size()) return error("the format chunk is cut short");
            tag = std::uint16_t(le(&b[body], 2));
            channels = std::uint16_t(le(&b[body + 2], 2));
            rate = le(&b[body + 4], 4);
            block_align = std::uint16_t(le(&b[body + 12], 2));
            bits = std::uint16_t(le(&b[body + 14], 2));
            if (tag == 0xFFFE) {
                if (size < 40) return error("the extensible format chunk is cut short");
                tag = std::uint16_t(le(&b[body + 24], 2));
            }
            have_format = true;
        } else if (is_data) {
            if (!have_format) return error("the data chunk comes before the format chunk");
            const bool is_float = tag == 3;
            if (tag != 1 && !is_float) return error(fmt::format("format {} is not PCM or float", tag));
            if (is_float ? bits != 32 : (bits < 1 || bits > 32)) {
                return error(fmt::format("{} bits per sample are not supported", bits));
            }
            const std::uint32_t width = (bits + 7u) / 8u;
            const std::uint32_t ch = channels == 0 ? 1 : channels;
            if (block_align != 0 && block_align != width * ch) {
                return error("the block alignment does not match the sample format");
            }
            const std::size_t length = std::min<std::size_t>(size, b.size() - body);
            if (length % (width * ch) != 0) return error("the data ends inside a sample");
            std::vector<float> interleaved;
            interleaved.reserve(length / width);
            const double scale = std::ldexp(1.0, -(int(bits) - 1));
            for (std::size_t p = body; p + width <= body + length; p += width) {
                const std::uint32_t raw = le(&b[p], int(width));
                if (is_float) {
                    float f;
                    std::memcpy(&f, &raw, 4);
                    interleaved.push_back(f);
                } else if (width == 1) {
                    interleaved.push_back(float((int(raw) - 128) * scale));
                } else {
                    // Sign-extend the container, then drop the padding bits below the valid ones.
                    const int shift = 32 - int(width) * 8;
                    std::int64_t v = std::int32_t(raw << shift) >> shift;
                    v >>= int(width) * 8 - int(bits);
                    interleaved.push_back(float(double(v) * scale));
                }
            }
            return MonoSound{mix_to_mono(interleaved, channels), double(rate)};
        }
        at = body + size + (size & 1u);
    }
    return error(have_format ? "the file has no data chunk" : "the file has no format chunk");
}

std::vector<std::uint8_t> wav_bytes(const std::vector<float>& left, const std::vector<float>& right,
                                    std::uint32_t rate) {
    bool same = left.size() == right.size();
    for (std::size_t i = 0; same && i < left.size(); ++i) same = left[i] == right[i];
    const std::uint32_t n = same ? 1 : 2;
    const std::size_t frames = std::min(left.size(), right.size());
    const std::uint32_t data_length = std::uint32_t(frames * n * 3);
    std::vector<std::uint8_t> out;
    out.reserve(68 + data_length);
    const auto tag = [&](const char* t) {
        for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(t[i]));
    };
    tag("RIFF");
    put_le(out, 60 + data_length, 4);
    tag("WAVE");
    tag("fmt ");
    put_le(out, 40, 4);
    put_le(out, 0xFFFE, 2);
    put_le(out, n, 2);
    put_le(out, rate, 4);
    put_le(out, rate * n * 3, 4);
    put_le(out, n * 3, 2);
    put_le(out, 24, 2);
    put_le(out, 22, 2);
    put_le(out, 24, 2);
    put_le(out, n == 1 ? 1 : 3, 4);
    const std::uint8_t pcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
    for (std::uint8_t b : pcm) out.push_back(b);
    tag("data");
    put_le(out, data_length, 4);
    const auto put_sample = [&](float s) {
        std::int32_t v = 0;
        if (!std::isnan(s)) v = std::int32_t(std::round(double(std::clamp(s, -1.0f, 1.0f)) * 8388607.0));
        put_le(out, std::uint32_t(v), 3);
    };
    for (std::size_t i = 0; i < frames; ++i) {
        put_sample(left[i]);
        if (n == 2) put_sample(right[i]);
    }
    return out;
}

}  // namespace ondrel::engine
