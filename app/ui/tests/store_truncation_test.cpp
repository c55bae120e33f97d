// The app store as a crash or a full disk leaves it: every kind of record the app reads, cut short
// at every byte boundary of a valid file (at 64 places spread over it when it is longer), and the
// whole start-up run over it on the simulated engine. The app moves the cut file aside under
// ".damaged" with its bytes as they were, starts, and leaves every other file as it was.
#include "app/accompaniment/arrangement_book.hpp"
#include "app/engine/asset_id.hpp"
#include "app/engine/tests/qt_app.hpp"
#include "app/rig/preset_book.hpp"
#include "app/rig/rig_controller.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/startup/studio_startup.hpp"

#include <QCoroTask>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ondrel::app {
namespace {

using Files = std::map<QString, QByteArray>;  // path below the store's folder, bytes

Files filesUnder(const QString& root) {
    Files files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        files[QDir(root).relativeFilePath(path)] = file.readAll();
    }
    return files;
}

void writeFiles(const QString& root, const Files& files) {
    for (const auto& [name, bytes] : files) {
        const QString path = root + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
}

// The places a file of that size is cut at: every one from 0 when it is short, else 64 spread
// from 0 to the last byte.
std::vector<qsizetype> cutsOf(qsizetype size) {
    std::vector<qsizetype> cuts;
    if (size <= 64) {
        for (qsizetype at = 0; at < size; ++at) cuts.push_back(at);
        return cuts;
    }
    for (qsizetype i = 0; i < 64; ++i) cuts.push_back(i * (size - 1) / 63);
    return cuts;
}

// One start-up of the app on a home folder, on the simulated engine.
class Studio {
  public:
    explicit Studio(const QString& home) {
        StartupPlatform platform;
        const QString documents = home + QStringLiteral("/Documents");
        platform.openStore = [documents]() -> QCoro::Task<std::unique_ptr<PresetStore>> {
            co_return presetStoreFor(documents);
        };
        platform.startEngine = []() -> QCoro::Task<std::unique_ptr<Transport>> { co_return std::unique_ptr<Transport>(); };
        platform.locale = QLocale(QStringLiteral("en_US"));
        platform.supportFolder = home + QStringLiteral("/support");
        models = std::make_unique<StudioModels>();
        QCoro::waitFor(models->start(std::move(platform)));
    }
    // The session start has run: the engine greeted the app, the book restored what it could and
    // read the calibrations (a read that nothing awaits: the store must outlive it).
    bool settled() const {
        const bool calibrationsRead = !models->rig()->calibrations().empty() ||
                                      models->store()->setAside().contains("calibration");
        return models->rig()->capabilities().has_value() && !models->presets()->restoring() &&
               !models->presets()->applying() && calibrationsRead;
    }
    std::unique_ptr<StudioModels> models;
};

// What the app leaves in its store after a first run on hand-made records and a session and a
// preset of its own.
const Files& validStore() {
    static const Files files = [] {
        testing::ensureQtApp();
        QTemporaryDir home;
        const QString root = home.filePath(QStringLiteral("Documents/ondrel"));
        const std::string capture = R"({"version":"0.5.4","architecture":"WaveNet","config":{},"weights":[]})";
        Json captures = {{"version", 1},
                         {"items", Json::array({{{"asset", assetIdOf(capture)},
                                                 {"name", "Plexi"},
                                                 {"description", "a capture"},
                                                 {"category", "amp"},
                                                 {"form", "amp_head"},
                                                 {"finish", Json::object()},
                                                 {"layout", Json::array()},
                                                 {"format", "nam"},
                                                 {"text", capture},
                                                 {"tone3000", {{"tone_id", 12}, {"model_id", 34}, {"creator", "amy"},
                                                               {"license", "cc-by"}}}}})}};
        writeFiles(root, {
            {"data/session_options.json", R"({"restore":true,"empty_next":false})"},
            {"data/calibration.json", R"({"interfaces":{"Scarlett":4.0}})"},
            {"data/tone3000-library.json", QByteArray::fromStdString(captures.dump())},
            {"data/appearance.json", R"({"mode":"dark"})"},
            {"data/account.json", R"({"sync_progress":false})"},
            {"data/lessons.json", R"({"notation":false,"latency":12.5,"count_in":2})"},
            {"data/progress.json",
             R"({"version":1,"log":[{"id":"p1","lesson":"technique.alternate","when":"2026-03-01T17:04:09.120554Z","seconds":95,"finished":true}],"positions":{"theory.a":3},"theory_done":{"theory.a":"2026-03-02T08:00:00Z"}})"},
            {"data/arrangements.json", R"({"current":"Blues","plans":[{"name":"Blues","plan":{"version":1,"tempo":96}}]})"},
            {"data/midi.json", R"({"controller":[],"disabled":["nanoKONTROL2"]})"},
            {"data/shell.json", R"({"section":"lessons"})"},
        });
        {
            Studio studio(home.path());
            EXPECT_TRUE(testing::waitUntil([&] { return studio.settled(); }));
            QCoro::waitFor(studio.models->presets()->saveCurrent("Kept"));
            QCoro::waitFor(studio.models->presets()->saveSession());
        }
        return filesUnder(root);
    }();
    return files;
}

// Who reads a record when the simulated engine starts the app without a window: the start-up
// itself, the arrangement book (read when its page opens), or the store alone for the window's
// shell and the controller mappings (read once the window shows, and once an engine with MIDI
// greets: the simulated one has none).
enum class Reader { startUp, arrangementBook, store };

struct Kind {
    const char* name;  // the file below the store's folder
    Reader reader = Reader::startUp;
};

class StoreTruncation : public ::testing::TestWithParam<Kind> {};

TEST_P(StoreTruncation, theCutFileIsSetAsideAndEverythingElseStays) {
    testing::ensureQtApp();
    const Files& valid = validStore();
    QString name = QString::fromLatin1(GetParam().name);
    if (name == QLatin1String("presets/*")) {
        for (const auto& [path, bytes] : valid)
            if (path.startsWith(QLatin1String("presets/"))) name = path;
    }
    ASSERT_TRUE(valid.contains(name)) << name.toStdString();
    const QByteArray whole = valid.at(name);
    for (const qsizetype cut : cutsOf(whole.size())) {
        SCOPED_TRACE(cut);
        QTemporaryDir home;
        const QString root = home.filePath(QStringLiteral("Documents/ondrel"));
        Files files = valid;
        files[name] = whole.left(cut);
        writeFiles(root, files);
        {
            Studio studio(home.path());
            if (GetParam().reader == Reader::arrangementBook) {
                accompaniment::ArrangementBook book(*studio.models->store());
                QCoro::waitFor(book.load());
                EXPECT_TRUE(book.names().empty());
            } else if (GetParam().reader == Reader::store) {
                const QString file = QFileInfo(name).completeBaseName();
                EXPECT_EQ(QCoro::waitFor(studio.models->store()->readData(file.toStdString())), nullptr);
            }
            // The file is moved on the store's worker, then named in setAside on this thread.
            EXPECT_TRUE(testing::waitUntil([&] { return studio.settled() && !studio.models->store()->setAside().empty(); }));
            EXPECT_EQ(studio.models->store()->setAside().size(), 1u);
        }
        const Files after = filesUnder(root);
        ASSERT_TRUE(after.contains(name + ".damaged"));
        EXPECT_EQ(after.at(name + ".damaged"), whole.left(cut));
        for (const auto& [path, bytes] : valid) {
            if (path == name) continue;
            ASSERT_TRUE(after.contains(path)) << path.toStdString() << " is gone";
            EXPECT_EQ(after.at(path), bytes) << path.toStdString() << " changed";
        }
        for (const auto& [path, bytes] : after)
            EXPECT_TRUE(valid.contains(path) || path == name + ".damaged" || path == name) << path.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRecord, StoreTruncation,
                         ::testing::Values(Kind{"presets/*"}, Kind{"session.json"}, Kind{"data/session_options.json"},
                                           Kind{"data/calibration.json"}, Kind{"data/tone3000-library.json"},
                                           Kind{"data/appearance.json"}, Kind{"data/account.json"},
                                           Kind{"data/lessons.json"}, Kind{"data/progress.json"},
                                           Kind{"data/arrangements.json", Reader::arrangementBook},
                                           Kind{"data/midi.json", Reader::store}, Kind{"data/shell.json", Reader::store}),
                         [](const ::testing::TestParamInfo<Kind>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace ondrel::app
