// The rig tools' take saving and the start-up audio dialog against the real engine host on a
// JACK server (dummy driver): takes recorded by the engine are saved byte for byte, a refused
// fetch gives its notice, the dialog opens the devices, and a host that is gone fails the start.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/audio_dialog/startup_audio_dialog.hpp"
#include "app/ui/io_bar/file_chooser.hpp"
#include "app/ui/io_bar/rig_tools.hpp"
#include "test_build.hpp"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <set>
#include <string>

#include <sys/types.h>

namespace ondrel::app {
namespace {

using testing::waitUntil;

// Stands in for the file dialog: it answers each request at once with the path given at
// construction, and keeps the suggested names so that a test can check them afterwards.
class AnswerWith final : public FileChooser {
  public:
    explicit AnswerWith(std::optional<QString> path) : path_(std::move(path)) {}
    QCoro::Task<std::optional<QString>> openPath(FileType) override {
        std::optional<QString> path = path_;  // a copy: co_return of a member would move it away
        co_return path;
    }
    QCoro::Task<std::optional<QString>> savePath(FileType, QString suggestedName) override {
        suggested.push_back(suggestedName);
        std::optional<QString> path = path_;
        co_return path;
    }
    std::vector<QString> suggested;

  private:
    std::optional<QString> path_;
};

// This process's children that run the engine host.
std::set<pid_t> hostChildren() {
    // Linux lists children under the thread that created them, so the walk covers each thread of
    // this process and merges the results in one set.
    std::set<pid_t> found;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A thread that has ended since the listing leaves a stream that cannot be read, and the
        // inner loop then adds nothing.
        std::ifstream children(("/proc/self/task/" + task + "/children").toStdString());
        pid_t pid = 0;
        while (children >> pid) {
            std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
            std::string name;
            std::getline(comm, name);
            // The kernel cuts a process name to 15 characters, so "ondrel-studio-host" (18) reads
            // as "ondrel-studio-h". Searching backwards from position 0 makes this a test of the
            // prefix.
            if (name.rfind("ondrel-studio-h", 0) == 0) found.insert(pid);
        }
    }
    return found;
}

// Starts the host but leaves its audio closed, because the dialog tests must open it, or fail to,
// by themselves. Tests that need sound call openAudio first.
class RigToolsOnJack : public ::testing::Test {
  protected:
    void SetUp() override {
        path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        testing::ensureQtApp();
        // Taken before the start, so that the host of this test can later be told from children
        // that were already there.
        before = hostChildren();
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--deferred-audio")},
                                                           [this](const QString& line) { errors += line; }));
        rig = std::make_unique<RigController>(*transport, clock);
    }
    void TearDown() override {
        // The chooser is set outside the fixture's own members, so it is cleared here and does not
        // reach the next test.
        setFileChooser(nullptr);
        rig.reset();
        transport.reset();
    }
    void openAudio() {
        ASSERT_TRUE(waitUntil([&] { return rig->capabilities().has_value(); }));
        PendingReply audio = rig->request(Command{SetAudio{"", "", 48000, 128}}, true);
        ASSERT_TRUE(waitUntil([&] { return audio.isReady(); })) << errors.toStdString();
        ASSERT_FALSE(refusalOf(*audio.reply())) << refusalOf(*audio.reply())->detail;
    }
    void recordTake() {
        const std::size_t takes = rig->state().io.takes.size();
        rig->record(true);
        // Recording goes on until the meter passes 0.1, so the take is not stopped before it holds
        // sound data.
        ASSERT_TRUE(waitUntil([&] { return rig->state().io.recording && rig->meters().recorded > 0.1; }));
        rig->record(false);
        // The take is listed only some time after the stop, so the count from before the recording
        // tells when the new one is in.
        ASSERT_TRUE(waitUntil([&] { return rig->state().io.takes.size() > takes; }));
    }

    QString path;
    std::set<pid_t> before;
    QtClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<RigController> rig;
    QString errors;
    QTemporaryDir folder;
};

TEST_F(RigToolsOnJack, aTakeIsSavedWithTheEnginesBytes) {
    openAudio();
    ASSERT_GT(rig->capabilities()->recordingSeconds, 0);
    for (int i = 0; i < 3; ++i) recordTake();
    // A copy, since the event loop runs again below and the rig's state may change meanwhile.
    const Take take = rig->state().io.takes.back();
    ASSERT_EQ(take.name, "Take 3");
    const QString target = folder.filePath("saved.wav");
    // The test keeps its own share of the chooser to read the suggested names after the save.
    auto chooser = std::make_shared<AnswerWith>(target);
    setFileChooser(chooser);
    RigToolsModel tools;
    tools.setRig(rig.get());
    ASSERT_TRUE(tools.showTakes());
    // The model lists the newest take first, while the rig's state holds it last.
    EXPECT_EQ(tools.takeList().front().toMap()["name"], "Take 3");
    QSignalSpy notices(&tools, &RigToolsModel::notice);
    // The index counts in the order of the rig's state, not in that of the shown list: with three
    // takes it is 2, which is "Take 3".
    tools.saveTake(static_cast<int>(rig->state().io.takes.size()) - 1);
    ASSERT_TRUE(waitUntil([&] { return notices.count() > 0; }));
    EXPECT_EQ(notices[0][0].toString(), "Take 3 saved");
    ASSERT_EQ(chooser->suggested.size(), 1u);
    EXPECT_EQ(chooser->suggested[0], "take-3.wav");

    // The same asset is fetched a second time, apart from the save, and its base64 text is decoded
    // to give the bytes the file must hold.
    const std::optional<AssetMessage> asset = QCoro::waitFor(rig->fetchAsset(take.asset));
    ASSERT_TRUE(asset);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_EQ(bytes, QByteArray::fromBase64(QByteArray::fromStdString(asset->text)));
    EXPECT_TRUE(bytes.startsWith("RIFF"));
}

TEST_F(RigToolsOnJack, aRefusedFetchGivesItsNotice) {
    openAudio();
    setFileChooser(std::make_shared<AnswerWith>(folder.filePath("never.wav")));
    RigToolsModel tools;
    tools.setRig(rig.get());
    QSignalSpy notices(&tools, &RigToolsModel::notice);
    // No take was recorded in this test, so the asset id belongs to nothing the engine has.
    // Waiting for the whole save means the notice can be counted right after it.
    QCoro::waitFor(tools._save(S(false), Take{"00000000deadbeef", "Take 3", 1.0}));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), "Take 3 could not be fetched");
    // The chooser had a path to offer, so a missing file shows that the failed fetch wrote
    // nothing.
    EXPECT_FALSE(QFile::exists(folder.filePath("never.wav")));
}

TEST_F(RigToolsOnJack, theStartupDialogOpensTheEnginesDevices) {
    StartupAudioDialogModel dialog;
    dialog.setRig(rig.get());
    // Nothing read from the engine yet.
    EXPECT_FALSE(dialog.canStart());
    EXPECT_EQ(dialog.inputChoice().plainText(S(false)), "Set by the engine");
    EXPECT_EQ(dialog.outputChoice().plainText(S(false)), "Set by the engine");
    ASSERT_TRUE(waitUntil([&] { return dialog.canStart(); }));
    QSignalSpy accepted(&dialog, &StartupAudioDialogModel::accepted);
    dialog.startPressed();
    // Starting ends on success and on failure alike; the accepted signal and the error text below
    // tell which it was.
    ASSERT_TRUE(waitUntil([&] { return !dialog.starting(); }));
    EXPECT_EQ(accepted.count(), 1) << dialog.errorText().toStdString() << errors.toStdString();
    EXPECT_EQ(dialog.errorText(), "");
    EXPECT_TRUE(waitUntil([&] { return rig->state().io.sampleRate > 0; }));
}

TEST_F(RigToolsOnJack, aKilledHostFailsTheStart) {
    StartupAudioDialogModel dialog;
    dialog.setRig(rig.get());
    ASSERT_TRUE(waitUntil([&] { return dialog.canStart(); }));
    // The children of now minus those from before SetUp leave only this test's host. The check for
    // exactly one comes before the kill, so that no other process is hit.
    std::set<pid_t> started = hostChildren();
    for (pid_t pid : before) started.erase(pid);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(::kill(*started.begin(), SIGKILL), 0);
    // The transport learns of the death through the event loop; pressing start earlier would test
    // a host still believed to be running.
    ASSERT_TRUE(waitUntil([&] { return transport->exited(); }));
    dialog.startPressed();  // no answer can come: it fails at once
    // No events are run between the press and these checks, so the failure has to be set within
    // the press itself.
    EXPECT_FALSE(dialog.starting());
    EXPECT_EQ(dialog.errorText(), "The audio engine did not start.");
}

}  // namespace
}  // namespace ondrel::app
