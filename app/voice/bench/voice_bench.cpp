// The voice trainer's file work: reading a 300 s, 48 kHz stereo 24-bit WAV into a mono sound and
// its peaks, and listing a library of 200 kept voices on disk.
#include "app/voice/voice_store_io.hpp"
#include "app/voice/wav_read.hpp"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

namespace ondrel::app {
namespace {

// QCoro::waitFor turns a Qt event loop while it waits, and that needs an application object. The
// benchmark library may run the same function several times, so later calls find the instance and
// return.
void ensureApp() {
    if (QCoreApplication::instance() != nullptr) return;
    // QCoreApplication keeps a reference to argc and the argv pointer for its whole life, so these
    // are static and outlast this call.
    static int argc = 1;
    static char name[] = "voice_bench";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);  // lives until the program ends
}

// A 24-bit stereo WAV of seconds at rate: two sines.
std::vector<std::uint8_t> stereo24(double seconds, std::uint32_t rate) {
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    // Six bytes make a frame: two channels of three bytes. 300 s at 48000 Hz gives 14,400,000
    // frames and 86,400,000 bytes, which fits the header's 32-bit sizes.
    const std::uint32_t dataSize = frames * 6;
    std::vector<std::uint8_t> out;
    out.reserve(44 + dataSize);
    // WAV numbers are little-endian, so the low byte goes out first.
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto u16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v));
        out.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8 is 36.
    u32(36 + dataSize);
    out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // The 16 bytes of format hold tag 1 (integer PCM), 2 channels, the rate, the bytes per second,
    // 6 bytes per frame and 24 bits per sample.
    u32(16);
    u16(1);
    u16(2);
    u32(rate);
    u32(rate * 6);
    u16(6);
    u16(24);
    out.insert(out.end(), {'d', 'a', 't', 'a'});
    u32(dataSize);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        for (const double hertz : {220.0, 330.0}) {
            // 8388607 is the largest 24-bit sample, so a factor of 0.4 peaks near 3355443. The
            // inner loop writes 220 Hz to the first channel and 330 Hz to the second, which
            // interleaves them frame by frame.
            const auto value = static_cast<std::int32_t>(std::lround(0.4 * std::sin(2 * std::numbers::pi * hertz * t) * 8388607));
            out.push_back(static_cast<std::uint8_t>(value));
            out.push_back(static_cast<std::uint8_t>(value >> 8));
            out.push_back(static_cast<std::uint8_t>(value >> 16));
        }
    }
    return out;
}

// Built on the first call and then shared. Both users call it before their timed loop, so making
// the sound is not measured.
const std::vector<std::uint8_t>& longTake() {
    static const std::vector<std::uint8_t> wav = stereo24(300, 48000);
    return wav;
}

void BM_ReadWav300sStereo24(benchmark::State& state) {
    const std::vector<std::uint8_t>& wav = longTake();
    for (auto _ : state) {
        std::optional<MonoSound> sound = readWav(wav);
        benchmark::DoNotOptimize(sound);
    }
    state.SetLabel("300 s, 48 kHz, stereo, 24-bit");
}
BENCHMARK(BM_ReadWav300sStereo24)->Unit(benchmark::kMillisecond);

void BM_Peaks300s(benchmark::State& state) {
    // Decoded once outside the loop, so that only peaks() is timed.
    const MonoSound sound = *readWav(longTake());
    for (auto _ : state) {
        std::vector<double> peaks = sound.peaks();
        benchmark::DoNotOptimize(peaks);
    }
    state.SetLabel("300 s at 48 kHz: 30000 peaks");
}
BENCHMARK(BM_Peaks300s)->Unit(benchmark::kMillisecond);

void BM_ReadAll200Items(benchmark::State& state) {
    ensureApp();
    QTemporaryDir folder;
    FileVoiceLibrary library(folder.filePath(QStringLiteral("voices")));
    const MonoSound sound(std::vector<float>(30 * 8000, 0.25f), 8000);  // 30 s: 3000 peaks per item
    for (int i = 0; i < 200; ++i) {
        VoiceItem item;
        item.id = "item" + std::to_string(i);
        item.name = "Voice " + std::to_string(i);
        item.added = QDateTime::currentDateTime();
        item.seconds = sound.seconds();
        item.peaks = sound.peaks();
        item.annotations = {Annotation{1, 2, "a note"}};
        // Waiting here puts each item in place before the timed loop starts. The audio is only
        // four bytes long, so the items' own data, mainly the peaks, makes up the bulk.
        QCoro::waitFor(library.write(item, std::vector<std::uint8_t>{'R', 'I', 'F', 'F'}));
    }
    for (auto _ : state) {
        std::vector<VoiceItem> items = QCoro::waitFor(library.readAll());
        // Reading fewer items would give a flattering time, so such a run is marked as an error.
        if (items.size() != 200) state.SkipWithError("not every item was read");
        benchmark::DoNotOptimize(items);
    }
    state.SetLabel("200 items of 3000 peaks each");
}
BENCHMARK(BM_ReadAll200Items)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ondrel::app
