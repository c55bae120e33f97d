// The take tool against the real engine host on a JACK server (dummy driver): a recorded take is
// shown as soon as the engine sends it and a later report moves nothing; a kept take lands on a
// "takes" shelf in a temporary folder with the engine's own WAV bytes, its name and its notes;
// deleting it makes it keepable again; clearing stops a playing take; a take against the click
// restarts the click and gives the metronome back.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/voice/voice_take.hpp"
#include "app/voice/shelf.hpp"
#include "app/voice/voice_store_io.hpp"
#include "test_build.hpp"

#include <QCoroTask>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::waitUntil;

// Wraps a library that already exists in a task, since VoiceShelf takes its library as one. The
// coroutine awaits nothing, so the task is complete as soon as it is made.
QCoro::Task<std::shared_ptr<VoiceLibrary>> ready(std::shared_ptr<VoiceLibrary> library) { co_return library; }

// A file that cannot be opened reads as an empty array, just like an empty file. Tests therefore
// poll this with isEmpty() until the library has written its files.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Starts a fresh host process for each test and opens its audio. makeTool() must come first in a
// test, as recordTake() uses the tool and the keeping test reads the shelf it makes.
class TakeToolOnJack : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        // Skipping in SetUp leaves out the test body but still runs TearDown, which then resets
        // pointers that are null.
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        testing::ensureQtApp();
        // The callback keeps this and appends to errors, so the transport must be gone before
        // errors is. TearDown sees to that, because errors is declared after transport and would
        // otherwise be destroyed first.
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--deferred-audio")},
                                                           [this](const QString& line) { errors += line; }));
        rig = std::make_unique<RigController>(*transport, clock);
        // The capabilities arrive from the host some time after its start, and the check on
        // voiceTakes below reads them.
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
        PendingReply audio = rig->request(Command{SetAudio{"", "", 48000, 128}}, true);
        ASSERT_TRUE(waitUntil([&] { return audio.isReady(); })) << errors.toStdString();
        // The streamed part is evaluated just when the assertion fails, so the refusal is
        // dereferenced only if there is one.
        ASSERT_FALSE(refusalOf(*audio.reply())) << refusalOf(*audio.reply())->detail;
        // Every test here records, so an engine that offers no takes fails at this point and not
        // later in a timeout.
        ASSERT_GT(rig->capabilities()->voiceTakes, 0);
    }
    void TearDown() override {
        // The default locale is process-wide and the keeping test switches it to French. Resetting
        // it here also covers a test that stopped early at a failed assertion.
        QLocale::setDefault(QLocale::c());
        // Users go before what they use: the tool holds plain pointers to the shelf and the rig,
        // the shelf was built on the rig, and the rig on the transport.
        tool.reset();
        kept.reset();
        rig.reset();
        transport.reset();
    }
    void makeTool() {
        library = std::make_shared<FileVoiceLibrary>(folder.filePath(QStringLiteral("takes")));
        kept = std::make_unique<VoiceShelf>(*rig, ready(library));
        tool = std::make_unique<TakeToolModel>();
        tool->setRig(rig.get());
        tool->setKept(kept.get());
        // A fixed time makes the names of kept takes predictable. The 42 seconds do not show in
        // them: the name ends in 18:05.
        tool->setNow([] { return QDateTime(QDate(2026, 3, 7), QTime(18, 5, 42)); });
        // The shelf opens its library asynchronously, so the tool is handed over only once voices
        // can be kept.
        ASSERT_TRUE(waitUntil([&] { return kept->isOpen(); }));
    }
    // Record and Stop on the tool: the engine's take, shown at once.
    void recordTake() {
        // Both counts are read before the press, so that the second take of a test cannot be
        // mistaken for the first: the old meters may still tell half a second recorded.
        const std::size_t before = rig->sungTakes().size();
        const std::uint64_t meters = rig->metersReceived();
        tool->recordPressed();
        ASSERT_TRUE(waitUntil([&] { return tool->recording(); })) << errors.toStdString();
        // Half a second of the dummy driver's input, by the engine's own count of this take (the
        // meters since the press come after the last take ended).
        ASSERT_TRUE(waitUntil([&] { return rig->metersReceived() > meters && rig->meters().recorded >= 0.5; }))
            << errors.toStdString();
        // The same button stops the recording. The take itself comes later from the engine, hence
        // the wait for the list to grow.
        tool->recordPressed();
        ASSERT_TRUE(waitUntil([&] { return rig->sungTakes().size() > before; })) << errors.toStdString();
        // Compares pointers: the tool must show the very object the rig holds, without being told
        // to select it.
        ASSERT_EQ(tool->state().take, rig->sungTakes().back());
    }

    QtClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<RigController> rig;
    QString errors;
    QTemporaryDir folder;
    std::shared_ptr<VoiceLibrary> library;
    std::unique_ptr<VoiceShelf> kept;
    std::unique_ptr<TakeToolModel> tool;
};

TEST_F(TakeToolOnJack, newTakesShowAtOnceAndLaterReportsMoveNothing) {
    makeTool();
    recordTake();
    const std::shared_ptr<SungTake> first = tool->state().take;
    recordTake();
    const std::shared_ptr<SungTake> second = tool->state().take;
    ASSERT_NE(first, second);
    int moved = 0;
    // Adds one for each change signalled while another take than the second is shown, so a brief
    // jump to the first take and back would be counted as well.
    QObject::connect(tool.get(), &TakeToolModel::changed, [&] { moved += tool->state().take != second; });
    // A report may already have come before this point. The wait then ends at once and the checks
    // below still hold.
    ASSERT_TRUE(waitUntil([&] { return first->report && second->report; })) << errors.toStdString();
    EXPECT_EQ(moved, 0);
    EXPECT_EQ(tool->state().take, second);
    // A tool made now opens on the newer of the two.
    TakeToolModel later;
    later.setRig(rig.get());
    EXPECT_EQ(later.state().take, second);
}

TEST_F(TakeToolOnJack, keepingStoresTheEnginesBytesWithTheNameAndNotes) {
    makeTool();
    recordTake();
    const std::shared_ptr<SungTake> take = tool->state().take;
    ASSERT_TRUE(take->asset);
    ASSERT_TRUE(tool->keepable());
    // The note is attached to the selected span, 0.1 to 0.2 s, so the selection has to come before
    // annotate(). Both come before keeping, as the note must reach the stored voice.
    tool->select(std::pair{0.1, 0.2}, std::nullopt);
    tool->annotate(QStringLiteral("from here"));
    tool->keepPressed();
    // keeping() also ends when the take could not be stored, which is why the next check prints
    // the tool's message.
    ASSERT_TRUE(waitUntil([&] { return !tool->keeping(); }));
    ASSERT_EQ(kept->voices().size(), 1u) << tool->message().toStdString();
    // A copy, not a reference: the id is still needed after the voice is deleted from the shelf
    // below.
    const VoiceItem item = kept->voices().front();
    EXPECT_EQ(item.name, "Take of 2026-03-07 18:05");
    EXPECT_EQ(item.kind, VoiceKind::raw);
    EXPECT_EQ(take->itemId, item.id);
    EXPECT_TRUE(tool->isKept());
    EXPECT_FALSE(tool->keepable());

    const std::optional<AssetMessage> asset = QCoro::waitFor(rig->fetchAsset(*take->asset));
    ASSERT_TRUE(asset);
    const QString itemFolder = folder.filePath(QStringLiteral("takes/") + QString::fromStdString(item.id));
    // The files may appear on disk after the shelf already lists the voice, so they are polled
    // for.
    ASSERT_TRUE(waitUntil([&] { return !fileBytes(itemFolder + "/voice.wav").isEmpty(); }));
    // The engine sends the sound as base64 text, while the file holds the decoded bytes.
    EXPECT_EQ(fileBytes(itemFolder + "/voice.wav"), QByteArray::fromBase64(QByteArray::fromStdString(asset->text)));
    ASSERT_TRUE(waitUntil([&] {
        const QByteArray json = fileBytes(itemFolder + "/voice.json");
        return !json.isEmpty() && Json::parse(json.begin(), json.end()).value("annotations", Json::array()).size() == 1;
    }));
    const QByteArray json = fileBytes(itemFolder + "/voice.json");
    EXPECT_EQ(Json::parse(json.begin(), json.end())["annotations"],
              Json::parse(R"([{"start":0.1,"end":0.2,"text":"from here"}])"));

    // Deleting the kept voice brings the keep button back.
    tool->deleteKept(QString::fromStdString(item.id));
    // The tool's flags change at once, but the file is removed later and has to be waited for.
    EXPECT_FALSE(tool->isKept());
    EXPECT_TRUE(tool->keepable());
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(itemFolder + "/voice.wav"); }));

    // In French.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    // The name is made in the default locale at the moment of keeping, so the tool needs no
    // rebuilding after the switch.
    tool->keepPressed();
    ASSERT_TRUE(waitUntil([&] { return !tool->keeping(); }));
    ASSERT_EQ(kept->voices().size(), 1u);
    EXPECT_EQ(kept->voices().front().name, "Prise du 2026-03-07 18:05");
}

TEST_F(TakeToolOnJack, clearingWhileATakePlaysStopsItAndShowsTheEmptyText) {
    makeTool();
    recordTake();
    tool->playPressed();
    ASSERT_TRUE(waitUntil([&] { return tool->playing(); })) << errors.toStdString();
    // The take leaves the tool at once, while playing() turns false only after the engine has been
    // heard from, so it alone is waited for.
    tool->clear();
    EXPECT_FALSE(tool->hasTake());
    EXPECT_FALSE(tool->hasTakes());
    ASSERT_TRUE(waitUntil([&] { return !tool->playing(); }));
}

TEST_F(TakeToolOnJack, aTakeAgainstTheClickGivesTheMetronomeBack) {
    makeTool();
    Metronome metronome = rig->state().metronome;
    metronome.on = true;
    metronome.bpm = 90;
    metronome.unit = 8;
    PendingReply set = rig->setMetronome(metronome);
    // The reply and the new state are both awaited, because the tool has to find this metronome in
    // the rig's state to give it back later.
    ASSERT_TRUE(waitUntil([&] { return set.isReady() && rig->state().metronome == metronome; }));
    ASSERT_TRUE(tool->againstShown());
    tool->setAgainstClick(true);
    // Marks the end of the log, so that the set_metronome sent just above is not taken for one of
    // the tool's commands.
    const std::size_t logged = rig->log().size();
    recordTake();
    std::vector<Json> sent;
    for (std::size_t i = logged; i < rig->log().size(); ++i)
        if (rig->log()[i].outgoing) sent.push_back(Json::parse(rig->log()[i].line));
    std::vector<Json> commands;
    // Other commands may be sent in between. Dropping them lets the checks below go by position:
    // click off, click on, start recording, stop recording, metronome restored.
    for (const Json& line : sent)
        if (line["type"] == "set_metronome" || line["type"] == "record_voice") commands.push_back(line);
    ASSERT_GE(commands.size(), 5u);
    EXPECT_EQ(commands[0]["type"], "set_metronome");
    EXPECT_EQ(commands[0]["metronome"]["on"], false);
    EXPECT_EQ(commands[1]["metronome"]["on"], true);
    EXPECT_EQ(commands[2]["type"], "record_voice");
    // At 90 bpm a quarter lasts 60 / 90 = 2/3 s. The unit of 8 makes the beat an eighth, so its
    // period is half of that, 1/3 s.
    EXPECT_NEAR(commands[2]["target"]["beat"]["period"].get<double>(), 1.0 / 3, 1e-9);
    EXPECT_EQ(commands[3]["type"], "record_voice");
    EXPECT_EQ(commands[4]["type"], "set_metronome");
    // Compares the whole metronome, so the on switch, the tempo and the unit must all be back as
    // they were before the take.
    EXPECT_TRUE(waitUntil([&] { return rig->state().metronome == metronome; }));
    EXPECT_FALSE(tool->state().borrowed);
}

}  // namespace
}  // namespace ondrel::app
