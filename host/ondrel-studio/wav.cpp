#include "ondrel-studio/wav.hpp"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <optional>

namespace ondrel::engine {

namespace {

constexpr std::uint16_t format_pcm = 1;
constexpr std::uint16_t format_float = 3;
constexpr std::uint16_t format_extensible = 0xFFFE;

std::uint16_t u16_at(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t u32_at(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
           (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

bool tag_is(std::span<const std::uint8_t> b, std::size_t at, const char* tag) {
    return std::memcmp(b.data() + at, tag, 4) == 0;
}

struct Format {
    std::uint16_t code = 0;
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits = 0;
};

Result<Format> read_format(std::span<const std::uint8_t> chunk) {
    if (chunk.size() < 16) return error(fmt::format("the fmt chunk is {} bytes, too short", chunk.size()));
    Format f;
    f.code = u16_at(chunk, 0);
    f.channels = u16_at(chunk, 2);
    f.sample_rate = u32_at(chunk, 4);
    f.bits = u16_at(chunk, 14);
    if (f.code == format_extensible) {
        // cbSize, valid bits, channel mask, then the sub-format GUID whose first two bytes are the code.
        if (chunk.size() < 40) return error("the extensible fmt chunk is too short");
        f.code = u16_at(chunk, 24);
    }
    if (f.sample_rate == 0) return error("the sample rate is 0");
    if (f.code == format_pcm) {
        if (f.bits < 1 || f.bits > 32) return error(fmt::format("{}-bit integer samples are not supported", f.bits));
    } else if (f.code == format_float) {
        if (f.bits != 32 && f.bits != 64) return error(fmt::format("{}-bit float samples are not supported", f.bits));
    } else {
        return error(fmt::format("sample format {} is not supported (only PCM and float)", f.code));
    }
    return f;
}

float read_sample(const std::uint8_t* p, const Format& f, unsigned width) {
    if (f.code == format_float) {
        if (width == 4) {
            float v;
            std::memcpy(&v, p, 4);
            return v;
        }
        double v;
        std::memcpy(&v, p, 8);
        return static_cast<float>(v);
    }
    if (width == 1) return static_cast<float>(static_cast<int>(p[0]) - 128) * (1.0f / 128.0f);
    // Little-endian, sign taken from the container's top bit.
    std::uint32_t raw = 0;
    for (unsigned i = 0; i < width; ++i) raw |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    const unsigned bits = 8 * width;
    const std::int64_t value =
        static_cast<std::int64_t>(raw) - ((raw >> (bits - 1)) & 1u ? (std::int64_t{1} << bits) : 0);
    return static_cast<float>(static_cast<double>(value) * std::ldexp(1.0, -static_cast<int>(bits - 1)));
}

}  // namespace

Result<WavData> read_wav(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || !tag_is(bytes, 0, "RIFF") || !tag_is(bytes, 8, "WAVE")) {
        return error("not a WAV file (no RIFF WAVE header)");
    }
    std::optional<Format> format;
    std::optional<std::span<const std::uint8_t>> data;
    std::size_t at = 12;
    while (at + 8 <= bytes.size() && !data) {
        const std::uint32_t size = u32_at(bytes, at + 4);
        const std::size_t body = at + 8;
        const std::size_t available = bytes.size() - body;
        if (tag_is(bytes, at, "fmt ")) {
            if (size > available) return error("the fmt chunk runs past the end of the file");
            auto read = read_format(bytes.subspan(body, size));
            if (!read) return error(read.error());
            format = *read;
        } else if (tag_is(bytes, at, "data")) {
            if (!format) return error("the data chunk comes before the fmt chunk");
            if (size > available) return error("the data chunk runs past the end of the file: samples are missing");
            data = bytes.subspan(body, size);
            break;
        }
        if (size > available) break;
        // Chunks are padded to an even length.
        at = body + size + (size & 1u);
    }
    if (!format) return error("no fmt chunk");
    if (!data) return error("no data chunk");

    const unsigned width = (format->bits + 7u) / 8u;
    if (data->size() % width != 0) return error("the data chunk ends inside a sample");
    WavData wav;
    wav.channels = format->channels;
    wav.sample_rate = format->sample_rate;
    wav.bits_per_sample = format->bits;
    wav.format = format->code == format_float ? WavSampleFormat::floating : WavSampleFormat::integer;
    const std::size_t count = data->size() / width;
    wav.samples.resize(count);
    for (std::size_t i = 0; i < count; ++i) wav.samples[i] = read_sample(data->data() + i * width, *format, width);
    return wav;
}

}  // namespace ondrel::engine
