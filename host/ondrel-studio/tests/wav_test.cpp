#include "ondrel-studio/wav.hpp"

#include "wav_fixture.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace ondrel::engine {
namespace {

using testing::make_wav;
using testing::WavCoding;

TEST(Wav, ReadsEveryCodingBackToItsValues) {
    // Values every coding holds exactly, including the most negative integer.
    const std::vector<float> frames{0.0f, 0.5f, -0.25f, -1.0f, 0.75f, -0.5f};
    const struct {
        WavCoding coding;
        bool extensible;
        WavSampleFormat format;
    } cases[] = {
        {WavCoding::pcm8, false, WavSampleFormat::integer},    {WavCoding::pcm16, false, WavSampleFormat::integer},
        {WavCoding::pcm24, false, WavSampleFormat::integer},   {WavCoding::pcm32, false, WavSampleFormat::integer},
        {WavCoding::float32, false, WavSampleFormat::floating}, {WavCoding::float64, false, WavSampleFormat::floating},
        {WavCoding::pcm24, true, WavSampleFormat::integer},    {WavCoding::float32, true, WavSampleFormat::floating},
    };
    for (const auto& c : cases) {
        const unsigned bits = testing::bits_of(c.coding);
        auto wav = read_wav(make_wav(frames, 2, 44100, c.coding, c.extensible));
        ASSERT_TRUE(wav.ok()) << bits << ": " << wav.error();
        EXPECT_EQ(wav->channels, 2) << bits;
        EXPECT_EQ(wav->sample_rate, 44100u) << bits;
        EXPECT_EQ(wav->bits_per_sample, bits);
        EXPECT_EQ(wav->format, c.format) << bits;
        EXPECT_EQ(wav->samples, frames) << bits << (c.extensible ? " extensible" : "");
    }
}

TEST(Wav, ScalesIntegersByTheirWidth) {
    // 0x7FFF / 32768 and 0x7FFFFF / 8388608: one step below full scale.
    auto wav16 = read_wav(make_wav({1.0f}, 1, 48000, WavCoding::pcm16));
    auto wav24 = read_wav(make_wav({1.0f}, 1, 48000, WavCoding::pcm24));
    ASSERT_TRUE(wav16.ok() && wav24.ok());
    EXPECT_FLOAT_EQ(wav16->samples[0], 32767.0f / 32768.0f);
    EXPECT_FLOAT_EQ(wav24->samples[0], 8388607.0f / 8388608.0f);
}

TEST(Wav, SkipsUnknownChunksWithTheirPadByte) {
    auto file = make_wav({0.5f, -0.5f}, 1, 48000, WavCoding::pcm16);
    // A "LIST" chunk of odd length between "fmt " and "data".
    const std::vector<std::uint8_t> list{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    file.insert(file.begin() + 12 + 8 + 16, list.begin(), list.end());
    auto wav = read_wav(file);
    ASSERT_TRUE(wav.ok()) << wav.error();
    EXPECT_EQ(wav->samples, (std::vector<float>{0.5f, -0.5f}));
}

TEST(Wav, KeepsNonFiniteFloatsForTheCallerToJudge) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto wav = read_wav(make_wav({nan, 1.0f}, 1, 48000, WavCoding::float32));
    ASSERT_TRUE(wav.ok());
    EXPECT_TRUE(std::isnan(wav->samples[0]));
}

TEST(Wav, DescribesFilesItCannotRead) {
    auto good = make_wav({0.5f, 0.25f, 0.125f}, 1, 48000, WavCoding::pcm16);
    auto without_riff = good;
    without_riff[0] = 'X';
    auto cut_short = good;
    cut_short.resize(cut_short.size() - 1);
    auto adpcm = good;
    adpcm[20] = 2;  // format code
    auto odd_bits = make_wav({0.5f}, 1, 48000, WavCoding::float32);
    odd_bits[34] = 24;  // 24-bit float
    std::vector<std::uint8_t> header_only(good.begin(), good.begin() + 12);
    auto data_first = good;
    std::copy(good.begin() + 36, good.begin() + 44, data_first.begin() + 12);  // "data" where "fmt " was
    data_first.resize(12 + 8 + 6);

    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::string error;
    } cases[] = {
        {"empty", {}, "not a WAV file (no RIFF WAVE header)"},
        {"no RIFF", without_riff, "not a WAV file (no RIFF WAVE header)"},
        {"header only", header_only, "no fmt chunk"},
        {"data cut short", cut_short, "the data chunk runs past the end of the file: samples are missing"},
        {"ADPCM", adpcm, "sample format 2 is not supported (only PCM and float)"},
        {"24-bit float", odd_bits, "24-bit float samples are not supported"},
        {"data before fmt", data_first, "the data chunk comes before the fmt chunk"},
        {"rate 0", make_wav({0.5f}, 1, 0, WavCoding::pcm16), "the sample rate is 0"},
    };
    for (const auto& c : cases) {
        auto wav = read_wav(c.bytes);
        ASSERT_FALSE(wav.ok()) << c.name;
        EXPECT_EQ(wav.error(), c.error) << c.name;
    }
}

}  // namespace
}  // namespace ondrel::engine
