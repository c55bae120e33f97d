#pragma once
// The voice library screens on a fake engine: a rig controller greeted with the voice-take
// capability asked for (or not greeted at all), shelves on file libraries in a temporary folder,
// reference items with small reports, and an engine script that answers "load_voice" with a take
// whose peaks are those of the WAV it was given.
#include "app/rig/tests/controller_fixture.hpp"
#include "app/voice/shelf.hpp"
#include "app/voice/tests/await_task.hpp"
#include "app/voice/voice_store_io.hpp"
#include "app/voice/wav_read.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ondrel::app::testing {

inline QCoro::Task<std::shared_ptr<VoiceLibrary>> readyLibrary(std::shared_ptr<VoiceLibrary> library) { co_return library; }

// A report whose vibrato rate is given (and, with tone, a tone section).
inline Json voiceReport(std::optional<double> vibratoRate, int notes = 2) {
    Json list = Json::array();
    for (int i = 0; i < notes; ++i)
        list.push_back({{"start", i * 1.0}, {"end", i * 1.0 + 0.8}, {"pitch", 60.0}, {"error", 10.0 + 20 * i}, {"spread", 5.0}});
    Json report = {{"notes", list}};
    if (vibratoRate) report["vibrato"] = {{"share", 0.5}, {"rate", {{"median", *vibratoRate}, {"p10", 0}, {"p90", 0}, {"count", 4}}}};
    report["tone"] = {{"cpps", {{"median", 12.0}, {"p10", 0}, {"p90", 0}, {"count", 4}}}};
    return report;
}

inline VoiceItem referenceItem(std::string id, ReferenceStyle style, std::optional<Json> report = std::nullopt,
                               VoiceKind kind = VoiceKind::raw, double seconds = 12.4) {
    VoiceItem item;
    item.id = id;
    item.name = "Voice " + id;
    item.kind = kind;
    item.style = style;
    item.seconds = seconds;
    item.peaks = {0.1, 0.5, 0.9, 0.3};
    item.added = QDateTime(QDate(2026, 3, 1), QTime(9, 5));
    if (report) item.report = std::make_shared<const Json>(*report);
    return item;
}

// A mono WAV: silence for `quiet` seconds, then a tone for `loud` seconds, at rate.
inline std::vector<std::uint8_t> toneWav(double quiet, double loud, std::uint32_t rate = 8000) {
    std::vector<float> samples(static_cast<std::size_t>(std::lround(quiet * rate)), 0.0f);
    for (long i = 0; i < std::lround(loud * rate); ++i) samples.push_back(0.6f * static_cast<float>(std::sin(i * 0.3)));
    return MonoSound(std::move(samples), rate).toWav();
}

// A shelf on a file library at root holding the items (each with a short WAV), once it has read
// the library (its first change; the library is read off the UI thread, later on a busy machine).
inline std::shared_ptr<VoiceShelf> openShelf(RigController& rig, const QString& root, const std::vector<VoiceItem>& items = {}) {
    auto library = std::make_shared<FileVoiceLibrary>(root);
    for (const VoiceItem& item : items) awaitTask(library->write(item, toneWav(0, 0.2)));
    auto shelf = std::make_shared<VoiceShelf>(rig, readyLibrary(library));
    QDeadlineTimer deadline(60000);
    while ((shelf->revision() == 0 || shelf->voices().size() < items.size()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_GT(shelf->revision(), 0) << "the shelf did not read its library";
    return shelf;
}

// An archive of the entries in order (a name ending in "/" is a folder) at path.
inline void writeZip(const QString& path, const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& entries) {
    int code = 0;
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : entries) {
        if (name.ends_with('/')) {
            ASSERT_GE(zip_dir_add(archive, name.substr(0, name.size() - 1).c_str(), ZIP_FL_ENC_UTF_8), 0);
            continue;
        }
        void* copy = std::malloc(content.size() + 1);
        if (!content.empty()) std::memcpy(copy, content.data(), content.size());
        zip_source_t* source = zip_source_buffer(archive, copy, content.size(), 1);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

inline void writeFile(const QString& path, const std::vector<std::uint8_t>& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

class VoiceLibraryTest : public ControllerTest {
  protected:
    // The welcome with "voice_takes" (none: the engine has not greeted yet).
    void welcome(std::int64_t voiceTakes) {
        Json capabilities = capabilitiesJson();
        capabilities["voice"] = true;
        capabilities["voice_takes"] = voiceTakes;
        transport.deliver(line({{"type", "welcome"}, {"protocol", 1}, {"engine", "test engine"},
                                {"capabilities", capabilities}, {"state", stateJson(0)}}));
        transport.deliver(doneLine(1));
        if (transport.last()["type"] == "watch") answerLast();
    }

    // Set after the welcome. Answers every "load_voice" with a take of the WAV's length and peaks (refused when refuse says so).
    void answerVoices(std::function<bool(const Json&)> refuse = nullptr) {
        transport.script = [this, refuse](const Json& request) -> std::vector<std::string> {
            if (request["type"] != "load_voice") return {doneLine(request["id"].get<std::int64_t>())};
            const std::int64_t id = request["id"].get<std::int64_t>();
            if (refuse && refuse(request)) return {refusedLine(id, "unsupported", "not this one")};
            const QByteArray wav = QByteArray::fromBase64(QByteArray::fromStdString(request["wav"].get<std::string>()));
            loadedWavs.emplace_back(wav.begin(), wav.end());
            const std::optional<MonoSound> sound = readWav(loadedWavs.back());
            Json peaks = Json::array();
            double seconds = 0;
            if (sound) {
                for (double peak : sound->peaks()) peaks.push_back(peak);
                seconds = sound->seconds();
            }
            ++takes;
            return {line({{"type", "voice_take"}, {"take", takes}, {"seconds", seconds}, {"peaks", peaks},
                          {"name", request["name"]}}),
                    doneLine(id)};
        };
    }

    // Runs the event loop and the engine's answers until the condition holds (at most 60 s, a limit
    // against a hang).
    bool pumpUntil(const std::function<bool()>& condition) {
        QDeadlineTimer deadline(60000);
        while (!condition()) {
            if (deadline.hasExpired()) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            transport.flush();
        }
        return true;
    }

    std::shared_ptr<VoiceShelf> shelfOf(const QString& name, const std::vector<VoiceItem>& items = {}) {
        return openShelf(*rig, folder.filePath(name), items);
    }

    QTemporaryDir folder;
    std::vector<std::vector<std::uint8_t>> loadedWavs;
    int takes = 0;
};

}  // namespace ondrel::app::testing
