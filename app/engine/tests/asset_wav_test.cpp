/*
 * Checks two byte-exact formats: the hexadecimal id computed from an asset's text, and the 16-bit
 * mono WAV written from double samples. The WAV tests read header fields and samples back at fixed
 * offsets through little-endian helpers. The duration test first reads a file from the writer,
 * then files put together from chunk builders that can state sizes and orders the writer would not
 * produce.
 */
#include "app/engine/asset_id.hpp"
#include "app/engine/wav.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace ondrel::app {
namespace {

TEST(AssetId, fnv1a64Vectors) {
    struct Case {
        const char* text;
        const char* id;
    };
    // Reference values of 64-bit FNV-1a; the engine host keeps assets under the same ids.
    const Case cases[] = {
        {"", "cbf29ce484222325"},
        {"a", "af63dc4c8601ec8c"},
        {"foobar", "85944171f73967e8"},
        {"\xc3\xa9", "0ac21707b7181e01"},  // "é" as its two UTF-8 bytes; a leading zero digit
    };
    for (const Case& c : cases) EXPECT_EQ(assetIdOf(c.text), c.id) << c.text;
}

TEST(AssetId, alwaysSixteenLowerCaseDigits) {
    for (const char* text : {"", "x", "R1 1 0 1k\n", "a much longer asset text with many bytes"}) {
        std::string id = assetIdOf(text);
        ASSERT_EQ(id.size(), 16u);
        for (char c : id) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << id;
    }
}

// The top byte is widened to unsigned before its shift, because a uint8_t promotes to int and a
// value of 0x80 or more shifted by 24 would not fit there. Indexing is unchecked, so tests assert
// the size first where it is in question.
std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
// Samples start right after the 44-byte header, two bytes each. The cast back to signed turns
// 0x8001 into -32767.
std::int16_t sampleAt(const std::vector<std::uint8_t>& b, std::size_t i) {
    return static_cast<std::int16_t>(u16(b, 44 + 2 * i));
}

TEST(Wav, headerAndSamples) {
    const double samples[] = {1.5, -2, 0.5};
    std::vector<std::uint8_t> wav = wavOf(samples, 48000);
    ASSERT_EQ(wav.size(), 50u);
    EXPECT_EQ(std::memcmp(wav.data(), "RIFF", 4), 0);
    // The RIFF size leaves out its own first eight bytes: 50 - 8 = 42.
    EXPECT_EQ(u32(wav, 4), 42u);
    EXPECT_EQ(std::memcmp(wav.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(u32(wav, 16), 16u);
    EXPECT_EQ(u16(wav, 20), 1);
    EXPECT_EQ(u16(wav, 22), 1);
    EXPECT_EQ(u32(wav, 24), 48000u);
    EXPECT_EQ(u32(wav, 28), 96000u);
    EXPECT_EQ(u16(wav, 32), 2);
    EXPECT_EQ(u16(wav, 34), 16);
    EXPECT_EQ(std::memcmp(wav.data() + 36, "data", 4), 0);
    EXPECT_EQ(u32(wav, 40), 6u);
    // Input beyond full scale is clamped to 1 or -1 before scaling by 32767, so -32768 does not
    // appear; 0.5 gives 16383.5, which rounds to 16384.
    EXPECT_EQ(sampleAt(wav, 0), 32767);
    EXPECT_EQ(sampleAt(wav, 1), -32767);
    EXPECT_EQ(sampleAt(wav, 2), 16384);
}

TEST(Wav, roundingAndValuesThatAreNotNumbers) {
    // 65534 is twice 32767, so these tiny values scale to half a step and show which way a tie
    // goes.
    const double samples[] = {-1, -0.5, 1.0 / 65534, -1.0 / 65534, 0, std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    std::vector<std::uint8_t> wav = wavOf(samples, 44100);
    EXPECT_EQ(sampleAt(wav, 0), -32767);
    EXPECT_EQ(sampleAt(wav, 1), -16384);  // -16383.5 rounds away from zero
    EXPECT_EQ(sampleAt(wav, 2), 1);       // 0.5 rounds away from zero
    EXPECT_EQ(sampleAt(wav, 3), -1);
    EXPECT_EQ(sampleAt(wav, 4), 0);
    EXPECT_EQ(sampleAt(wav, 5), 0);  // NaN is silence
    EXPECT_EQ(sampleAt(wav, 6), 32767);
}

TEST(Wav, noSamplesIsAHeaderOnly) {
    std::vector<std::uint8_t> wav = wavOf({}, 8000);
    ASSERT_EQ(wav.size(), 44u);
    // Even without samples the size counts the 36 header bytes that follow it.
    EXPECT_EQ(u32(wav, 4), 36u);
    EXPECT_EQ(u32(wav, 40), 0u);
    // An empty data chunk still has a duration, zero, unlike a missing one, which gives no value.
    EXPECT_EQ(wavSeconds(wav), 0.0);
}

// A given size replaces the real body length in the chunk header, which lets a case claim more
// bytes than it holds. No pad byte is added after an odd body; the caller supplies it.
std::vector<std::uint8_t> chunk(const char* id, std::vector<std::uint8_t> body, std::optional<std::uint32_t> size = {}) {
    std::vector<std::uint8_t> out(id, id + 4);
    const std::uint32_t n = size.value_or(static_cast<std::uint32_t>(body.size()));
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Only the byte rate, at offset 8, is filled in. The cases still expect durations, so the reader
// must not need the sample rate or channel count.
std::vector<std::uint8_t> fmtBody(std::uint32_t byteRate) {
    std::vector<std::uint8_t> body(16, 0);
    for (int i = 0; i < 4; ++i) body[8 + i] = static_cast<std::uint8_t>(byteRate >> (8 * i));
    return body;
}

// The RIFF size stays zero, so the expected durations cannot depend on it.
std::vector<std::uint8_t> riffChunks(std::initializer_list<std::vector<std::uint8_t>> chunks) {
    std::vector<std::uint8_t> out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
}

TEST(Wav, seconds) {
    std::vector<double> second(48000, 0.25);
    EXPECT_EQ(wavSeconds(wavOf(second, 48000)), 1.0);

    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<double> seconds;
    };
    // Duration is data bytes over byte rate: 50 / 100 = 0.5. A data chunk that claims 1000 bytes
    // but has 25 counts only those present, 0.25. The three-byte LIST chunk needs the {0} after
    // it, since chunks start on even offsets; then 20 / 10 = 2.0. The size 0xffffffff must end the
    // search without wrapping the offset.
    const Case cases[] = {
        {"too short", {'R', 'I', 'F', 'F'}, std::nullopt},
        {"not riff", {'R', 'I', 'F', 'X', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, std::nullopt},
        {"no data", riffChunks({chunk("fmt ", fmtBody(100))}), std::nullopt},
        {"data before fmt", riffChunks({chunk("data", std::vector<std::uint8_t>(50)), chunk("fmt ", fmtBody(100))}), std::nullopt},
        {"byte rate 0", riffChunks({chunk("fmt ", fmtBody(0)), chunk("data", std::vector<std::uint8_t>(50))}), std::nullopt},
        {"data", riffChunks({chunk("fmt ", fmtBody(100)), chunk("data", std::vector<std::uint8_t>(50))}), 0.5},
        {"data runs past the end", riffChunks({chunk("fmt ", fmtBody(100)), chunk("data", std::vector<std::uint8_t>(25), 1000)}),
         0.25},
        {"odd chunk is padded",
         riffChunks({chunk("fmt ", fmtBody(10)), chunk("LIST", {1, 2, 3}), {0}, chunk("data", std::vector<std::uint8_t>(20))}), 2.0},
        {"chunk size past the end", riffChunks({chunk("fmt ", fmtBody(10)), chunk("junk", {}, 0xffffffff)}), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(wavSeconds(c.bytes), c.seconds) << c.name;
}

}  // namespace
}  // namespace ondrel::app
