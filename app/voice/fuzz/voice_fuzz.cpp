// What the voice trainer reads from outside, on arbitrary bytes; the first byte picks the reader:
// a WAV file, a ZIP archive (its stems and its voice corpus, every WAV entry loaded and read), a
// kept voice's "voice.json" and an engine voice report. Each gives its value or its own refusal
// (none, ZipError, FormatError, TypeError), never a crash, a hang or unbounded memory.
#include "app/lessons/fuzz/fuzz_support.hpp"
#include "app/voice/corpus.hpp"
#include "app/voice/import.hpp"
#include "app/voice/take.hpp"
#include "app/voice/voice_library.hpp"
#include "app/voice/wav_read.hpp"
#include "app/voice/zip_tracks_memory.hpp"

#include <QCoreApplication>
#include <QCoroTask>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace {

using namespace ondrel::app;

// Runs the event loop until the task has ended; its value, or none when it threw ZipError.
template <class T>
std::optional<T> await(QCoro::Task<T> task) {
    std::optional<T> value;
    bool done = false;
    auto watch = [&]() -> QCoro::Task<> {
        try {
            value = co_await task;
        } catch (const ZipError&) {
        } catch (...) {
            std::abort();
        }
        done = true;
    };
    auto watching = watch();
    while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return value;
}

void wav(std::span<const std::uint8_t> bytes) {
    const std::optional<MonoSound> sound = readWav(bytes);
    if (!sound) return;
    if (sound->rate() < 1000) std::abort();
    for (const float sample : sound->samples())
        if (!std::isfinite(sample)) std::abort();
    (void)sound->peaks();
    const MonoSound head = sound->cut(0.5);
    if (head.size() > sound->size()) std::abort();
    const std::vector<std::uint8_t> written = head.toWav();
    const std::optional<MonoSound> again = readWav(written);
    if (!again || again->size() != head.size() || again->rate() != head.rate()) std::abort();
}

void archive(std::vector<std::uint8_t> bytes) {
    std::shared_ptr<ZipArchive> zip;
    try {
        zip = openZipBytes(std::move(bytes));
    } catch (const ZipError&) {
        return;
    }
    for (const ImportTrack& track : tracksIn(zip, "stems.zip")) {
        if (const auto loaded = await(track.load())) wav(*loaded);
    }
    fuzz::readOnly([&] {
        const auto corpus = corpusIn(zip);
        if (!corpus) return;
        for (const CorpusEntry& entry : *corpus) {
            if (!isSafeItemId(entry.item.id)) std::abort();
            if (const auto loaded = await(entry.wav())) wav(*loaded);
        }
    });
}

void voiceItem(const Json& json) {
    fuzz::readOnly([&] {
        const VoiceItem item = VoiceItem::fromJson(json);
        const VoiceItem again = VoiceItem::fromJson(item.toJson());
        if (again.id != item.id || again.name != item.name || again.peaks.size() != item.peaks.size()) std::abort();
        if (item.report) (void)TakeReport(item.report);
    });
}

void report(const Json& json) {
    fuzz::readOnly([&] {
        const TakeReport reading(json);
        (void)reading.cautions();
        for (const char* name : {"intonation", "vibrato", "rhythm", "tone"}) (void)reading.section(name);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static int argc = 1;
    static char name[] = "voice_fuzz";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    if (size == 0) return 0;
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    switch (data[0] % 4) {
    case 0:
        wav(bytes);
        break;
    case 1:
        archive(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        break;
    default: {
        const auto json = fuzz::jsonOf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!json) break;
        if (data[0] % 4 == 2) voiceItem(*json);
        else report(*json);
        break;
    }
    }
    return 0;
}
