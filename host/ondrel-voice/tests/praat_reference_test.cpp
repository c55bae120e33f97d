// Our pitch track against Praat's autocorrelation pitch ("To Pitch (ac)", 5 ms, 60 to 1500 Hz) on
// the same synthesized takes. Skips when praat_nogui (Debian package praat) is not installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ondrel-voice/pitch.hpp"
#include "ondrel-voice/tests/voice_synth.hpp"
#include "test_build.hpp"

namespace ondrel::voice {
namespace {

namespace fs = std::filesystem;
using testing::SungTone;

std::optional<fs::path> find_program(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / name;
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}

// 16-bit mono WAV; the samples come back as the file holds them.
std::vector<float> write_wav(const fs::path& path, const std::vector<float>& samples, std::uint32_t rate) {
    std::vector<float> held(samples.size());
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.put(char((v >> (8 * i)) & 0xff)); };
    auto u16 = [&](std::uint16_t v) { out.put(char(v & 0xff)); out.put(char(v >> 8)); };
    const auto bytes = std::uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const auto v = std::int16_t(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767));
        u16(std::uint16_t(v));
        held[i] = float(v) / 32767;
    }
    return held;
}

struct PraatFrame {
    double time;
    std::optional<double> hertz;
};

// Praat's pitch at time t: linear between its frames, none when either neighbour is unvoiced.
std::optional<double> praat_at(const std::vector<PraatFrame>& frames, double t) {
    if (frames.empty()) return std::nullopt;
    const double step = frames.size() > 1 ? frames[1].time - frames[0].time : 0.005;
    const double index = (t - frames[0].time) / step;
    if (index < 0 || index > double(frames.size() - 1)) return std::nullopt;
    const auto lo = std::size_t(index);
    const std::size_t hi = std::min(lo + 1, frames.size() - 1);
    if (!frames[lo].hertz || !frames[hi].hertz) return std::nullopt;
    const double f = index - double(lo);
    return *frames[lo].hertz * (1 - f) + *frames[hi].hertz * f;
}

TEST(PraatReference, AgreesWithPraatsAutocorrelationPitch) {
    const auto praat = find_program("praat_nogui");
    if (!praat) GTEST_SKIP() << "praat_nogui is not on PATH (Debian package praat): no reference to compare with";
    const fs::path script = fs::path(ONDREL_SOURCE_DIR) / "host/ondrel-voice/tests/data/pitch_ac.praat";
    char pattern[] = "/tmp/ondrel-praat-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir(pattern);

    struct Take {
        const char* name;
        SungTone tone;
    };
    std::vector<Take> takes;
    for (std::uint32_t rate : {44100u, 48000u}) {
        takes.push_back({"steady 220", {.rate = rate, .seconds = 1.5, .start_hertz = 220, .end_hertz = 220}});
        takes.push_back({"vibrato 330", {.rate = rate, .seconds = 1.5, .start_hertz = 330, .end_hertz = 330,
                                         .vibrato_rate = 5.5, .vibrato_cents = 60}});
        takes.push_back({"glide", {.rate = rate, .seconds = 2.0, .start_hertz = 150, .end_hertz = 600}});
        takes.push_back({"low", {.rate = rate, .seconds = 1.5, .start_hertz = 98, .end_hertz = 98}});
        takes.push_back({"high", {.rate = rate, .seconds = 1.5, .start_hertz = 880, .end_hertz = 880}});
        takes.push_back({"weak fundamental", {.rate = rate, .seconds = 1.5, .start_hertz = 247, .end_hertz = 247,
                                              .fundamental_gain = 0.1}});
    }
    std::vector<double> differences;
    for (std::size_t n = 0; n < takes.size(); ++n) {
        const Take& take = takes[n];
        const fs::path wav = dir / ("take" + std::to_string(n) + ".wav");
        const fs::path out = dir / ("take" + std::to_string(n) + ".txt");
        const auto held = write_wav(wav, testing::sing(take.tone), take.tone.rate);
        const std::string command = "'" + praat->string() + "' --run '" + script.string() + "' '" + wav.string() +
                                    "' '" + out.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        std::vector<PraatFrame> frames;
        std::ifstream in(out);
        std::string time, hertz;
        while (in >> time >> hertz) {
            char* end = nullptr;
            const double f = std::strtod(hertz.c_str(), &end);
            frames.push_back({std::stod(time), end != hertz.c_str() && std::isfinite(f) ? std::optional(f) : std::nullopt});
        }
        ASSERT_GT(frames.size(), 100u) << take.name;

        const auto track = track_pitch(PitchConfig(take.tone.rate), held);
        std::vector<double> take_differences;
        for (const PitchPoint& p : track) {
            if (!p.hertz) continue;
            const auto reference = praat_at(frames, p.time);
            if (!reference) continue;
            take_differences.push_back(std::abs(testing::cents_between(*p.hertz, *reference)));
        }
        ASSERT_GT(take_differences.size(), track.size() / 2) << take.name << " at " << take.tone.rate;
        differences.insert(differences.end(), take_differences.begin(), take_differences.end());
    }
    fs::remove_all(dir);

    std::sort(differences.begin(), differences.end());
    const double median = differences[differences.size() / 2];
    const auto far = std::count_if(differences.begin(), differences.end(), [](double d) { return d > 50; });
    EXPECT_LT(median, 5.0);
    EXPECT_LT(double(far), 0.02 * double(differences.size())) << far << " of " << differences.size();
    std::printf("praat reference: %zu points, median %.3f cents, 90th percentile %.3f cents, %ld over 50 cents\n",
                differences.size(), median, differences[differences.size() * 9 / 10], long(far));
}

}  // namespace
}  // namespace ondrel::voice
