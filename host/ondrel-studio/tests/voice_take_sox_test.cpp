// The 24-bit WAV files the engine writes, read by another program: sox must see the same format
// and the same samples.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>

#include "ondrel-studio/base64.hpp"
#include "ondrel-studio/engine.hpp"
#include "shifter_support.hpp"
#include "voice_take_support.hpp"

namespace ondrel::engine {
namespace {

namespace fs = std::filesystem;
using C = p::Command;

// Records through the engine's request interface, fetches the resulting WAV asset as base64 text,
// decodes it into a temporary file and asks sox for its format and samples. Both tests take the
// audio state, start a recording, render blocks through it and stop, and the asset is read after
// that stop. What sox reads is then compared sample by sample with widened(), which repeats the
// 24-bit rounding on the floats the test holds. Without sox on the path the tests skip.
bool have_sox() {
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

// The standard output of a shell command.
std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    // Appends by count because raw samples contain zero bytes, which a C string append would take
    // for the end. A read of 0 bytes ends the loop.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// A file of the asset's WAV bytes, removed when the test ends.
class WavFile {
  public:
    // The process id in the name keeps test processes that run at once from sharing a file. The
    // stream closes as the constructor ends, so sox finds the bytes flushed.
    explicit WavFile(const std::string& base64_text, const std::string& stem)
        : path_(fs::temp_directory_path() / (stem + "-" + std::to_string(::getpid()) + ".wav")) {
        const auto bytes = base64_decode(base64_text);
        EXPECT_TRUE(bytes);
        std::ofstream f(path_, std::ios::binary);
        if (bytes) f.write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
    }
    ~WavFile() { fs::remove(path_); }
    std::string path() const { return path_.string(); }

    // sox's reading of the file as 32-bit signed integers, little-endian, interleaved.
    std::vector<std::int32_t> samples() const {
        const std::string raw =
            output_of("sox '" + path() + "' -t raw -e signed-integer -b 32 -L - 2>/dev/null");
        std::vector<std::int32_t> out(raw.size() / 4);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto* b = reinterpret_cast<const std::uint8_t*>(raw.data() + 4 * i);
            // Each byte is widened to unsigned before its shift, so a high byte of 0x80 or more
            // does not overflow a signed int. Bytes 00 FF FF 7F give 0x7FFFFF00, which is 8388607
            // * 256.
            out[i] = std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                                  std::uint32_t(b[3]) << 24);
        }
        return out;
    }
    std::string info(const char* flag) const {
        return output_of("sox --i " + std::string(flag) + " '" + path() + "'");
    }

  private:
    fs::path path_;
};

// What a sample becomes in a 24-bit file, as sox widens it to 32 bits.
std::int32_t widened(float x) {
    // NaN has to leave first: the clamp would pass it through, and converting it to an integer is
    // undefined.
    if (std::isnan(x)) return 0;
    // Full scale is 8388607 on both sides, so -1.0 and -2.0 both give -8388607, and -8388608 does
    // not occur.
    const double v = std::round(double(std::clamp(x, -1.0f, 1.0f)) * 8388607.0);
    return std::int32_t(v) * 256;
}

std::string asset_text(Engine& e, const std::string& id) {
    const Handled h = e.handle(p::Request{1, p::Command{C::GetAsset{id}}});
    return std::get<p::AssetMessage>(h.replies.at(0)).text;
}

std::vector<float> edge_values_and_a_tone() {
    // As a float, step lies slightly below 1/8388607, so 0.5f * step scales back to just under one
    // half and rounds to 0, while -0.51f * step rounds to -1.
    constexpr float step = 1.0f / 8388607.0f;
    std::vector<float> x = {0.0f,
                            1.0f,
                            -1.0f,
                            1.5f,
                            -2.0f,
                            0.5f * step,
                            -0.5f * step,
                            0.49f * step,
                            -0.51f * step,
                            step,
                            0.25f,
                            -0.999999f,
                            std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity()};
    const auto tone = test::sine(997, 48000, 4800, 0.7);
    x.insert(x.end(), tone.begin(), tone.end());
    return x;
}

TEST(VoiceTakeSox, SoxReadsTheSamplesOfAVoiceTakeAsTheEngineWroteThem) {
    if (!have_sox()) GTEST_SKIP() << "sox is not installed";
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    const std::vector<float> input = edge_values_and_a_tone();
    ASSERT_EQ(e.handle(p::Request{1, p::Command{C::RecordVoice{true, {}}}}).replies.size(), 1u);
    // The returned output is ignored here, because the take is compared with the input.
    test::render_input(stream, input, 256);
    const Handled stop = e.handle(p::Request{2, p::Command{C::RecordVoice{false, {}}}});
    ASSERT_EQ(stop.events.size(), 1u);
    // This reference points into stop, which must outlive it.
    const auto& take = std::get<p::VoiceTake>(stop.events[0]);

    const WavFile file(asset_text(e, *take.asset), "ondrel-voice-take");
    EXPECT_EQ(file.info("-c"), "1\n");
    EXPECT_EQ(file.info("-r"), "48000\n");
    EXPECT_EQ(file.info("-b"), "24\n");
    // An exact count shows that no frame was lost or padded at either end.
    EXPECT_EQ(file.info("-s"), std::to_string(input.size()) + "\n");
    const std::vector<std::int32_t> read = file.samples();
    ASSERT_EQ(read.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_EQ(read[i], widened(input[i])) << "sample " << i;
}

TEST(VoiceTakeSox, AnOutputRecordingWithEqualSidesIsOneChannel) {
    if (!have_sox()) GTEST_SKIP() << "sox is not installed";
    Engine e(48000);
    AudioState stream = e.take_audio_state();
    (void)e.handle(p::Request{1, p::Command{C::Record{true}}});
    // Keeps the rendered left output, since this recording is compared with what the engine played
    // and not with the tone fed in.
    const std::vector<float> out = test::render_input(stream, test::sine(440, 48000, 4800, 0.5));
    (void)e.handle(p::Request{2, p::Command{C::Record{false}}});
    ASSERT_EQ(e.io().takes.size(), 1u);

    const WavFile file(asset_text(e, e.io().takes[0].asset), "ondrel-recording");
    EXPECT_EQ(file.info("-c"), "1\n");
    EXPECT_EQ(file.info("-b"), "24\n");
    const std::vector<std::int32_t> read = file.samples();
    ASSERT_EQ(read.size(), out.size());
    for (std::size_t i = 0; i < out.size(); ++i) ASSERT_EQ(read[i], widened(out[i])) << "sample " << i;
}

}  // namespace
}  // namespace ondrel::engine
