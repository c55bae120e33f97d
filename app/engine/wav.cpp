/*
 * Builds WAV files in memory, measures their length from the chunk headers, and converts bytes to
 * and from base64. The little-endian helpers do no bounds checks, so wavOf sizes its buffer first
 * and wavSeconds tests the remaining length before it reads.
 */
#include "app/engine/wav.hpp"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ondrel::app {
namespace {

// Stores the low byte first whatever the machine's own order: 0x01020304 becomes 04 03 02 01.
void put32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void put16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint32_t get32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// The array has five characters because of the closing zero; four are compared.
bool idAt(std::span<const std::uint8_t> bytes, std::size_t at, const char (&id)[5]) {
    return std::memcmp(bytes.data() + at, id, 4) == 0;
}

}  // namespace

std::vector<std::uint8_t> wavOf(std::span<const double> samples, std::uint32_t sampleRate) {
    // Two bytes per sample. The format's size fields have 32 bits, which bounds the length of the
    // input.
    const auto dataSize = static_cast<std::uint32_t>(2 * samples.size());
    std::vector<std::uint8_t> out(44 + std::size_t{dataSize});
    std::uint8_t* h = out.data();
    std::memcpy(h, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 - 8 = 36, plus the data.
    put32(h + 4, 36 + dataSize);
    std::memcpy(h + 8, "WAVE", 4);
    std::memcpy(h + 12, "fmt ", 4);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, 1);
    put32(h + 24, sampleRate);
    put32(h + 28, sampleRate * 2);
    put16(h + 32, 2);
    put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, dataSize);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // NaN is silence: it carries no level, and full scale would be a loud click.
        const double value = std::isnan(samples[i]) ? 0.0 : std::clamp(samples[i], -1.0, 1.0);
        const auto sample = static_cast<std::int16_t>(std::round(value * 32767.0));
        put16(h + 44 + 2 * i, static_cast<std::uint16_t>(sample));
    }
    return out;
}

std::optional<double> wavSeconds(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 12 || !idAt(bytes, 0, "RIFF") || !idAt(bytes, 8, "WAVE")) return std::nullopt;
    std::optional<std::uint32_t> byteRate;
    std::size_t p = 12;
    while (p + 8 <= bytes.size()) {
        const std::uint32_t size = get32(bytes, p + 4);
        // The byte rate lies 8 bytes into the chunk's body, at p + 16, so 20 bytes from p must be
        // present.
        if (idAt(bytes, p, "fmt ") && p + 20 <= bytes.size()) {
            byteRate = get32(bytes, p + 16);
        } else if (idAt(bytes, p, "data")) {
            if (!byteRate || *byteRate == 0) return std::nullopt;
            // A data chunk may claim more than the file holds, so the smaller count is used.
            const std::size_t present = bytes.size() - p - 8;
            return static_cast<double>(std::min<std::size_t>(size, present)) / *byteRate;
        }
        // Chunks start at even offsets: a size of 5 moves on by 8 + 5 + 1 = 14.
        p += 8 + std::size_t{size} + (size & 1);
    }
    return std::nullopt;
}

std::string base64Of(std::span<const std::uint8_t> bytes) {
    const QByteArray raw(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
    return raw.toBase64().toStdString();
}

std::optional<std::vector<std::uint8_t>> bytesOfBase64(const std::string& text) {
    const auto decoded =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return std::vector<std::uint8_t>(decoded.decoded.begin(), decoded.decoded.end());
}

}  // namespace ondrel::app
