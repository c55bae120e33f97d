/*
 * Carries samples through 24-bit WAV bytes and base64 text and back, and checks that malformed
 * input is refused. The WAV tests build their input with wav_bytes, wrap it with encode_base64 and
 * read it with decode_wav, so writer and reader are held against each other. A fixed string and a
 * fixed byte count pin the format itself.
 */
#include "ondrel-studio/engine_wav.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace ondrel::engine {
namespace {

TEST(EngineWav, Base64RoundTripsAndRefusesWhatIsNotBase64) {
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 250, 251};
    // Lengths 0 to 5 take in empty input and each remainder of three, so zero, one and two padding
    // signs occur.
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        const std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + long(n));
        auto back = decode_base64(encode_base64(part));
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, part);
    }
    EXPECT_EQ(encode_base64({'M', 'a'}), "TWE=");
    // In turn: a length that is no multiple of four, padding before the end, a sign outside the
    // alphabet, padding alone.
    for (const char* bad : {"TWE", "TW=E", "T!E=", "===="}) {
        auto r = decode_base64(bad);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), "not base64");
    }
}

TEST(EngineWav, A24BitSineComesBackWithinOneStep) {
    std::vector<float> sine(480);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = 0.5f * float(std::sin(2 * std::numbers::pi * 1000.0 * double(i) / 48000.0));
    }
    const auto bytes = wav_bytes(sine, sine, 48000);
    EXPECT_EQ(bytes.size(), 68u + 480u * 3u);  // identical sides make one channel
    auto sound = decode_wav(encode_base64(bytes));
    ASSERT_TRUE(sound) << sound.error();
    EXPECT_EQ(sound->rate, 48000.0);
    ASSERT_EQ(sound->samples.size(), sine.size());
    for (std::size_t i = 0; i < sine.size(); ++i) {
        // 8388608 is 2^23, the number of 24-bit steps from 0 to 1, so the limit is one and a half
        // steps.
        EXPECT_NEAR(sound->samples[i], sine[i], 1.5 / 8388608.0);
    }
}

TEST(EngineWav, StereoIsMixedToItsMean) {
    const std::vector<float> left = {0.5f, -1.0f, 0.25f};
    const std::vector<float> right = {0.0f, 1.0f, 0.25f, 0.9f};  // the longer side is cut
    auto sound = decode_wav(encode_base64(wav_bytes(left, right, 8000)));
    ASSERT_TRUE(sound) << sound.error();
    ASSERT_EQ(sound->samples.size(), 3u);
    EXPECT_NEAR(sound->samples[0], 0.25f, 1e-6);
    EXPECT_NEAR(sound->samples[1], 0.0f, 1e-6);
    EXPECT_NEAR(sound->samples[2], 0.25f, 1e-6);
}

TEST(EngineWav, BrokenFilesSayWhy) {
    EXPECT_FALSE(decode_wav(encode_base64({'R', 'I', 'F', 'F'})));
    auto bytes = wav_bytes({0.1f}, {0.1f}, 44100);
    bytes.resize(bytes.size() - 1);  // data ends inside a sample
    auto r = decode_wav(encode_base64(bytes));
    ASSERT_FALSE(r);
    EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace ondrel::engine
