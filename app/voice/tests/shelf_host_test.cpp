// The voice shelf against the real engine host (--silent): a kept voice opened from a library on
// disk comes back as the engine's take, and the engine's fresh report lands in its "voice.json".
#include "app/engine/clock.hpp"
#include "app/voice/tests/await_task.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/voice/shelf.hpp"
#include "app/voice/voice_store_io.hpp"
#include "app/voice/wav_read.hpp"
#include "test_build.hpp"

#include <QCoroTask>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

namespace ondrel::app::testing {
namespace {

// Finishes without suspending, so the shelf has its library as soon as it awaits this task.
QCoro::Task<std::shared_ptr<VoiceLibrary>> ready(std::shared_ptr<VoiceLibrary> library) { co_return library; }

// Results go out through shared pointers held in the coroutine's own frame, so they stay valid
// even if a failed assertion ends the test first. `*out` is set before `*done`: whoever sees the
// flag may read the take.
QCoro::Task<> openInto(VoiceShelf& shelf, VoiceItem item, std::shared_ptr<std::shared_ptr<SungTake>> out,
                       std::shared_ptr<bool> done) {
    QCoro::Task<std::shared_ptr<SungTake>> opening = shelf.open(std::move(item));
    *out = co_await opening;
    *done = true;
}

// Two seconds of a sung A3 with a gentle vibrato, at 16 kHz.
MonoSound sungNote() {
    constexpr std::uint32_t rate = 16000;
    std::vector<float> samples(2 * rate);
    double phase = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double hertz = 220 * std::pow(2.0, 0.3 * std::sin(2 * std::numbers::pi * 5.5 * t) / 12);
        // The pitch changes with each sample, so the phase is summed step by step; computing it as
        // frequency times `t` would bend the pitch wrongly. The vibrato moves 0.3 semitones either
        // way, about 216.2 to 223.8 Hz.
        phase += 2 * std::numbers::pi * hertz / rate;
        samples[i] = static_cast<float>(0.3 * std::sin(phase) + 0.1 * std::sin(2 * phase) + 0.05 * std::sin(3 * phase));
    }
    return MonoSound(std::move(samples), rate);
}

// A file that is absent and one that does not parse both give nullopt, so a polling caller can
// simply try again while the file is being written.
std::optional<Json> storedJson(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    try {
        return Json::parse(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TEST(VoiceShelfOnHost, anOpenedVoiceGetsTheEnginesFreshReportStored) {
    const QString host = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
    if (!QFile::exists(host)) GTEST_SKIP() << "the engine host is not built";
    ensureQtApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto library = std::make_shared<FileVoiceLibrary>(folder.filePath(QStringLiteral("voices")));
    const MonoSound sound = sungNote();
    VoiceItem item;
    item.id = "kept1";
    item.name = "Kept voice";
    item.kind = VoiceKind::raw;
    item.added = QDateTime::currentDateTime();
    item.seconds = sound.seconds();
    item.peaks = sound.peaks();
    item.annotations = {Annotation{0.5, 1.5, "the long note"}};
    // Stored before the shelf exists, so the shelf's first listing already finds it.
    awaitTask(library->write(item, sound.toWav()));

    std::unique_ptr<ProcessTransport> transport =
        awaitTask(ProcessTransport::start(host, {QStringLiteral("--silent")}, [](const QString&) {}));
    QtClock clock;
    RigController rig(*transport, clock);
    VoiceShelf shelf(rig, ready(library));
    // Both are needed before opening: the engine's capabilities have arrived, and the listing has
    // put the item at index 0, which is read below.
    ASSERT_TRUE(waitUntil([&] { return rig.capabilities().has_value() && shelf.voices().size() == 1; }));

    auto take = std::make_shared<std::shared_ptr<SungTake>>();
    auto opened = std::make_shared<bool>(false);
    openInto(shelf, shelf.voices()[0], take, opened);
    ASSERT_TRUE(waitUntil([&] { return *opened; }));
    // `*opened` only says that the call ended. A null take means nothing was opened, and the
    // controller's refusal is then printed.
    ASSERT_TRUE(*take) << rig.takeRefusal().value_or("no refusal");
    EXPECT_EQ((*take)->itemId, "kept1");
    EXPECT_EQ((*take)->annotations, item.annotations);
    EXPECT_EQ((*take)->name, "Kept voice");
    EXPECT_NEAR((*take)->seconds, 2.0, 1e-3);

    // The engine analyses the take; its report is stored with the item once it arrives.
    const QString stored = folder.filePath(QStringLiteral("voices/kept1/voice.json"));
    // The file exists from the first write, without a report, so its presence proves nothing; the
    // wait is for the "report" key as well as the take's report in memory.
    ASSERT_TRUE(waitUntil([&] {
        const std::optional<Json> json = storedJson(stored);
        return (*take)->report && json && json->contains("report");
    }));
    const std::optional<Json> json = storedJson(stored);
    ASSERT_TRUE(json);
    EXPECT_EQ(json->at("report"), (*take)->report->report());
    EXPECT_FALSE((*take)->report->notes().empty());
    EXPECT_EQ(json->at("annotations"), Json::parse(R"([{"start":0.5,"end":1.5,"text":"the long note"}])"));
    ASSERT_TRUE(shelf.item("kept1")->report);
    // Compares addresses: the item on the shelf holds the same JSON object as the take, while the
    // file above can only match by value.
    EXPECT_EQ(shelf.item("kept1")->report.get(), &(*take)->report->report());
}

}  // namespace
}  // namespace ondrel::app::testing
