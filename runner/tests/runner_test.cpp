// The runner program itself, started as the user would, on its own X server (Xvfb) with a small
// test app library in the data folder beside it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "cmake/xvfb_server.hpp"
#include "test_build.hpp"

#include <string>
#include <vector>

namespace ondrel::runner {
namespace {

using ondrel::testing::XServer;

struct Outcome {
    int exitCode = -1;
    std::vector<QJsonObject> lines;
    QString errors;
};

class RunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QCoreApplication::instance() == nullptr) {
            static int argc = 1;
            static char name[] = "ondrel_runner_tests";
            static char* argv[] = {name, nullptr};
            new QCoreApplication(argc, argv);
        }
        ASSERT_FALSE(XServer::get("2560x1600x24").display().empty()) << "Xvfb did not start";
        ASSERT_TRUE(folder.isValid());
        program = folder.filePath(QStringLiteral("ondrel_studio"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(ONDREL_BIN_DIR "/ondrel_studio"), program));
    }

    // Puts a library in the data folder beside the copied program.
    void install(const QString& library) {
        ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("data")));
        ASSERT_TRUE(QFile::copy(library, folder.filePath(QStringLiteral("data/libapp.so"))));
    }

    Outcome start(const QStringList& arguments = {}, const QStringList& environment = {}, const QString& workingFolder = {}) {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(XServer::get("2560x1600x24").display()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        // A sanitizer report ends the program with 86, never with the 1 that the tests expect of
        // a missing piece.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("exitcode=86"));
        for (const QString& entry : environment) {
            const qsizetype eq = entry.indexOf(QLatin1Char('='));
            env.insert(entry.left(eq), entry.mid(eq + 1));
        }
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(workingFolder.isEmpty() ? folder.path() : workingFolder);
        process.start(program, arguments);
        Outcome result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "the runner did not end";
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.errors = QString::fromUtf8(process.readAllStandardError());
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            const QJsonDocument doc = QJsonDocument::fromJson(line);
            if (doc.isObject()) result.lines.push_back(doc.object());
        }
        return result;
    }

    static QJsonArray pair(int a, int b) { return QJsonArray{a, b}; }

    QTemporaryDir folder;
    QString program;
};

TEST_F(RunnerTest, opensTheTitledWindowAt10By10With1280By800AndKeeps16By10) {
    install(QStringLiteral(ONDREL_TEST_APP));
    const Outcome run = start({QStringLiteral("--first"), QStringLiteral("second")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 3u) << run.errors.toStdString();
    const QJsonObject& window = run.lines[0];
    EXPECT_EQ(window["title"].toString(), QStringLiteral("Ondrel Studio"));
    EXPECT_EQ(window["x"].toInt(), 10);
    EXPECT_EQ(window["y"].toInt(), 10);
    EXPECT_EQ(window["width"].toInt(), 1280);
    EXPECT_EQ(window["height"].toInt(), 800);
    EXPECT_EQ(window["pixels"].toArray(), pair(1280, 800));
    EXPECT_EQ(window["minimum_pixels"].toArray(), pair(640, 400));
    EXPECT_TRUE(window["icon"].toBool());  // from the app library's resources
    EXPECT_EQ(window["arguments"].toArray(), (QJsonArray{QStringLiteral("--first"), QStringLiteral("second")}));
    // Right edge: width 1001 gives 625; then only the height changes (bottom edge): 700 gives 1120.
    EXPECT_EQ(run.lines[1]["kept"].toArray(), pair(1001, 625));
    EXPECT_EQ(run.lines[2]["kept"].toArray(), pair(1120, 700));
}

TEST_F(RunnerTest, aSizeAskedForStaysInsideTheScreen) {
    install(QStringLiteral(ONDREL_TEST_APP));
    // On the 2560 × 1600 screen, 2600 × 1500 at 16:10 would be 2600 × 1625, past both its edges.
    const Outcome run = start({}, {QStringLiteral("ONDREL_TEST_RESIZE=2600x1500")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_EQ(run.lines.size(), 2u) << run.errors.toStdString();
    EXPECT_EQ(run.lines[1]["kept"].toArray(), pair(2560, 1600))
        << QJsonDocument(run.lines[1]).toJson(QJsonDocument::Compact).toStdString();
}

TEST_F(RunnerTest, scalesLogicalSizesToDevicePixels) {
    install(QStringLiteral(ONDREL_TEST_APP));
    const Outcome run = start({}, {QStringLiteral("QT_SCALE_FACTOR=1.5")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_FALSE(run.lines.empty()) << run.errors.toStdString();
    EXPECT_EQ(run.lines[0]["width"].toInt(), 1280);
    EXPECT_EQ(run.lines[0]["pixels"].toArray(), pair(1920, 1200));
    EXPECT_EQ(run.lines[0]["minimum_pixels"].toArray(), pair(960, 600));
}

TEST_F(RunnerTest, takesTheSoftwareSceneGraphOnASoftwareRasterizerUnlessOneIsChosen) {
    install(QStringLiteral(ONDREL_TEST_APP));
    // Xvfb's OpenGL is Mesa's llvmpipe. The driver is unloaded before the leak check runs, so what
    // it leaks comes from an unknown module that no suppression can name: the leak check is left
    // out here, where the subject is the choice of scene graph.
    const QString asan = qEnvironmentVariable("ASAN_OPTIONS");
    const QString noLeakCheck =
        QStringLiteral("ASAN_OPTIONS=") + asan + (asan.isEmpty() ? "" : ":") + QStringLiteral("detect_leaks=0:exitcode=86");
    const Outcome chosenByUs = start({}, {QStringLiteral("QT_QUICK_BACKEND="), noLeakCheck});
    EXPECT_EQ(chosenByUs.exitCode, 0) << chosenByUs.errors.toStdString();
    ASSERT_FALSE(chosenByUs.lines.empty()) << chosenByUs.errors.toStdString();
    EXPECT_EQ(chosenByUs.lines[0]["scene_graph"].toString(), QStringLiteral("software"));
    // The runner learnt of the rasterizer without mapping its driver for the rest of the run.
    EXPECT_FALSE(chosenByUs.lines[0]["opengl_driver"].toBool());

    const Outcome chosenByTheUser =
        start({}, {QStringLiteral("QT_QUICK_BACKEND="), QStringLiteral("QSG_RHI_BACKEND=opengl"), noLeakCheck});
    EXPECT_EQ(chosenByTheUser.exitCode, 0) << chosenByTheUser.errors.toStdString();
    ASSERT_FALSE(chosenByTheUser.lines.empty()) << chosenByTheUser.errors.toStdString();
    EXPECT_EQ(chosenByTheUser.lines[0]["scene_graph"].toString(), QStringLiteral("gpu"));
    EXPECT_TRUE(chosenByTheUser.lines[0]["opengl_driver"].toBool());
}

TEST_F(RunnerTest, showsNoWindowBeforeALateRootIsReady) {
    install(QStringLiteral(ONDREL_TEST_APP));
    const Outcome run = start({}, {QStringLiteral("ONDREL_TEST_APP=delayed")});
    EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
    ASSERT_FALSE(run.lines.empty()) << run.errors.toStdString();
    EXPECT_FALSE(run.lines[0]["visible_before_root"].toBool());
    EXPECT_EQ(run.lines[0]["width"].toInt(), 1280);
}

TEST_F(RunnerTest, endsWithOneAndNoWindowWhenAPieceIsMissing) {
    // No library at all.
    Outcome missing = start();
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.lines.empty());

    // A library without the entry point.
    install(QStringLiteral(ONDREL_TEST_NO_ENTRY));
    Outcome noEntry = start();
    EXPECT_EQ(noEntry.exitCode, 1);

    // An app that makes no root view.
    QFile::remove(folder.filePath(QStringLiteral("data/libapp.so")));
    install(QStringLiteral(ONDREL_TEST_APP));
    Outcome noRoot = start({}, {QStringLiteral("ONDREL_TEST_APP=fail")});
    EXPECT_EQ(noRoot.exitCode, 1);
    EXPECT_TRUE(noRoot.lines.empty());
}

TEST_F(RunnerTest, loadsOnlyTheLibraryBesideTheProgram) {
    // A library planted in the working folder's data folder and on the library search path.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath(QStringLiteral("data")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ONDREL_TEST_APP), elsewhere.filePath(QStringLiteral("data/libapp.so"))));
    ASSERT_TRUE(QFile::copy(QStringLiteral(ONDREL_TEST_APP), elsewhere.filePath(QStringLiteral("libapp.so"))));
    const QString marker = elsewhere.filePath(QStringLiteral("called"));
    const Outcome run = start({},
                              {QStringLiteral("ONDREL_TEST_MARKER=") + marker,
                               QStringLiteral("LD_LIBRARY_PATH=") + elsewhere.path() + QStringLiteral(":") +
                                   elsewhere.filePath(QStringLiteral("data"))},
                              elsewhere.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFile::exists(marker));
}

}  // namespace
}  // namespace ondrel::runner
