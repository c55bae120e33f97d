// The studio outliving its engine, in the whole app: ondrel_studio with the real engine host on
// the JACK server, a guitar of the test's own played into the engine and an ear of the test's own
// on its outputs. The host is killed (SIGKILL) while the rig plays: the shell's notice says so,
// a new host starts by itself, is given the rig the app shows (its "state" compared with the one
// the ended host last gave) and the ear hears the sound again. Three quick deaths leave the
// notice with its "Restart the engine" action, which a click starts again. Screenshots go to
// $ONDREL_SHOTS (else the build folder's shots/).
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cmake/jack_test_client.hpp"
#include "ondrel-nam/tests/capture_maker.hpp"
#include "app/ui/tests/studio/studio_jack_player.hpp"
#include "app/ui/tests/studio/studio_rig.hpp"

namespace {

using namespace ondrel::studio_testing;

// A JACK client with one input fed by every audio output of the other clients (the engine's):
// the loudest sample it heard since last asked.
class JackEar {
  public:
    JackEar() {
        client_ = ondrel::testing::openTestClient("studio-test-ear");
        if (client_ == nullptr) return;
        port_ = jack_port_register(client_, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client_, &JackEar::process, this);
        if (port_ == nullptr || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~JackEar() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    JackEar(const JackEar&) = delete;
    JackEar& operator=(const JackEar&) = delete;

    bool ready() const { return client_ != nullptr; }
    // Wires every output but the server's capture and the test's guitar to the ear; how many.
    int plugIn() {
        if (client_ == nullptr) return 0;
        int wired = 0;
        const char** ports = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
        for (const char** p = ports; p != nullptr && *p != nullptr; ++p) {
            const std::string name(*p);
            if (name.rfind("system:", 0) == 0 || name.rfind("studio-test-", 0) == 0) continue;
            const int made = jack_connect(client_, *p, jack_port_name(port_));
            if (made == 0 || made == EEXIST) ++wired;
        }
        if (ports != nullptr) jack_free(ports);
        return wired;
    }
    float takePeak() { return peak_.exchange(0.0f); }

  private:
    static int process(jack_nframes_t frames, void* self) {
        auto& ear = *static_cast<JackEar*>(self);
        const auto* in = static_cast<const float*>(jack_port_get_buffer(ear.port_, frames));
        float loudest = ear.peak_.load();
        for (jack_nframes_t i = 0; i < frames; ++i) loudest = std::max(loudest, std::fabs(in[i]));
        ear.peak_.store(loudest);
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    std::atomic<float> peak_{0.0f};
};

// 60 s of a 220 Hz sine at half scale: longer than any wait here.
std::vector<float> steadySine(int rate) {
    std::vector<float> samples(static_cast<std::size_t>(rate) * 60);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * static_cast<double>(i) / rate));
    return samples;
}

struct EngineWords {
    QStringList environment;
    QString stopped;   // the notice's beginning while the engine is being started again
    QString back;      // and once the sound is back
    QString gaveUp;    // after three ends within a minute
    QString restart;   // the action's text
    QString soundLost;  // the rig page's notice while the audio system does not answer
    QString noSound;    // and the top bar's status
    QString soundBack;  // once it answers again
};
const EngineWords englishEngine{{},
                       QStringLiteral("The sound engine stopped."),
                       QStringLiteral("The sound is back"),
                       QStringLiteral("The sound engine stopped three times within a minute"),
                       QStringLiteral("Restart the engine"),
                       QStringLiteral("No sound: the audio system stopped answering."),
                       QStringLiteral("no sound"),
                       QStringLiteral("The sound is back: the audio system answers again.")};
const EngineWords frenchEngine{{QStringLiteral("LANG=fr_FR.UTF-8"), QStringLiteral("LC_ALL=fr_FR.UTF-8"), QStringLiteral("LANGUAGE=fr")},
                      QStringLiteral("Le moteur du son s’est arrêté."),
                      QStringLiteral("Le son est revenu"),
                      QStringLiteral("Le moteur du son s’est arrêté trois fois en une minute"),
                      QStringLiteral("Relancer le moteur"),
                      QStringLiteral("Plus de son : le système audio ne répond plus."),
                      QStringLiteral("pas de son"),
                      QStringLiteral("Le son est revenu : le système audio répond de nouveau.")};

// The studio whose engine host is killed, in English unless a test says otherwise.
class EngineRestarts : public StudioRig {
  protected:
    const EngineWords& words() const { return *words_; }
    QString prefix() const { return words_ == &frenchEngine ? QStringLiteral("fr_") : QString(); }

    void startWithDefaultRig(const char* shot, const QStringList& more = {}) {
        ASSERT_NO_FATAL_FAILURE(startOnHost(shot, words().environment + more));
        ASSERT_TRUE(waitFor([&] { return names(chain()).size() == 6; }, 30000)) << shortLines(logText(protocol));
        ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("add-tile")).has_value(); }, 30000));
    }
    // The engine hosts under the app that still run.
    std::vector<pid_t> hosts() {
        std::vector<pid_t> running;
        for (const pid_t host : hostsOf(process.processId()))
            if (alive(host)) running.push_back(host);
        return running;
    }
    // Kills the one engine host and waits until it is gone; its pid.
    pid_t killHost() {
        const std::vector<pid_t> running = hosts();
        EXPECT_EQ(running.size(), 1u);
        if (running.empty()) return 0;
        ::kill(running.front(), SIGKILL);
        EXPECT_TRUE(waitFor([&] { return !alive(running.front()); }, 10000));
        return running.front();
    }
    // Three quick deaths: the first two hosts come back by themselves, the third does not.
    void killUntilItGivesUp() {
        for (int death = 1; death <= 2; ++death) {
            const pid_t killed = killHost();
            ASSERT_TRUE(waitFor([&] { return !hosts().empty() && hosts().front() != killed; }, 30000)) << death;
            ASSERT_TRUE(notice(words().back)) << death;
        }
        killHost();
    }
    bool notice(const QString& beginning, int ms = 30000) {
        return waitFor([&] { return textOf(QStringLiteral("engine-notice-text")).value_or(QString()).startsWith(beginning); }, ms);
    }
    // The rig of the engine's "state" messages from the log's line `from` on: the last one's.
    QJsonObject rigAfter(std::size_t from, std::size_t* count = nullptr) const {
        const std::vector<QJsonObject> states = messages(protocol, "< ", "state");
        if (count != nullptr) *count = states.size();
        if (states.size() <= from) return {};
        return states.back().value(QStringLiteral("state")).toObject().value(QStringLiteral("rig")).toObject();
    }
    // A rig without the engine's own numbering: per block its asset, bypass and control values,
    // and the levels. The same of a rig's set-up as the session keeps it (a bypass written only
    // when on, values as the app prints them: the last digits of a value may differ).
    static QJsonObject setupOf(const QJsonObject& rig) {
        QJsonArray blocks;
        for (const QJsonValue& value : rig.value(QStringLiteral("blocks")).toArray()) {
            const QJsonObject block = value.toObject();
            QJsonArray controls;
            for (const QJsonValue& control : block.value(QStringLiteral("controls")).toArray())
                controls.append(std::round(control.toObject().value(QStringLiteral("value")).toDouble() * 1e6) / 1e6);
            blocks.append(QJsonObject{{QStringLiteral("asset"), block.value(QStringLiteral("asset"))},
                                      {QStringLiteral("bypassed"), block.value(QStringLiteral("bypassed")).toBool()},
                                      {QStringLiteral("controls"), controls}});
        }
        const auto level = [&](const char* name) {
            return std::round(rig.value(QLatin1String(name)).toDouble() * 1e6) / 1e6;
        };
        return {{QStringLiteral("blocks"), blocks},
                {QStringLiteral("input_db"), level("input_db")},
                {QStringLiteral("output_db"), level("output_db")}};
    }
    bool hears(JackEar& ear, JackGuitar& guitar, int ms = 30000) {
        ear.takePeak();
        return waitFor([&] {
            guitar.plugIn();
            ear.plugIn();
            return ear.takePeak() > 0.01f;
        }, ms);
    }

    const EngineWords* words_ = &englishEngine;
};

class StudioEngine : public EngineRestarts, public ::testing::WithParamInterface<const EngineWords*> {
  protected:
    StudioEngine() { words_ = GetParam(); }
};

TEST_P(StudioEngine, aKilledHostIsNoticedStartedAgainWithTheRigAndTheSoundComesBack) {
    JackGuitar guitar;
    JackEar ear;
    ASSERT_TRUE(guitar.ready() && ear.ready()) << "no JACK server";
    ASSERT_NO_FATAL_FAILURE(startWithDefaultRig("engine_start.png"));
    guitar.play(steadySine(guitar.rate()));
    ASSERT_TRUE(hears(ear, guitar)) << "the rig gave no sound before the host was killed";
    ASSERT_TRUE(placeOf(QStringLiteral("io-status")).has_value());

    std::size_t statesBefore = 0;
    const QJsonObject before = setupOf(rigAfter(0, &statesBefore));
    const pid_t killed = killHost();
    QElapsedTimer sinceKill;
    sinceKill.start();

    // Noticed: the shell says the engine stopped, the top bar no longer shows the stream running.
    ASSERT_TRUE(notice(words().stopped, 20000)) << textOf(QStringLiteral("engine-notice-text")).value_or("none").toStdString();
    const qint64 noticedMs = sinceKill.elapsed();
    keep(prefix() + QStringLiteral("engine_stopped.png"));

    // A new host of its own, given the rig: the sound is back without a click.
    ASSERT_TRUE(waitFor([&] { return !hosts().empty() && hosts().front() != killed; }, 30000));
    const qint64 newHostMs = sinceKill.elapsed();
    ASSERT_TRUE(notice(words().back)) << shortLines(logText(protocol));
    const qint64 backMs = sinceKill.elapsed();
    keep(prefix() + QStringLiteral("engine_back.png"));
    EXPECT_TRUE(placeOf(QStringLiteral("io-status")).has_value());
    std::size_t statesAfter = 0;
    const QJsonObject after = rigAfter(statesBefore, &statesAfter);
    ASSERT_GT(statesAfter, statesBefore) << "no state from the new host";
    EXPECT_EQ(setupOf(after), before) << shortLines(logText(protocol));
    EXPECT_TRUE(hears(ear, guitar)) << "no sound from the new host";
    std::printf("noticed after %lld ms, new host after %lld ms, sound back after %lld ms\n",
                static_cast<long long>(noticedMs), static_cast<long long>(newHostMs), static_cast<long long>(backMs));

    // The notice goes by itself.
    EXPECT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("engine-notice")).has_value(); }, 30000));
    expectNoScreenFault();
}

TEST_P(StudioEngine, threeQuickDeathsLeaveTheNoticeWithItsRestartAction) {
    ASSERT_NO_FATAL_FAILURE(startWithDefaultRig("engine_quick_start.png"));
    const QJsonObject before = setupOf(rigAfter(0));
    ASSERT_NO_FATAL_FAILURE(killUntilItGivesUp());
    ASSERT_TRUE(notice(words().gaveUp)) << textOf(QStringLiteral("engine-notice-text")).value_or("none").toStdString();
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("engine-restart")).has_value(); }, 10000));
    EXPECT_EQ(textOf(QStringLiteral("engine-restart")).value_or(QString()), words().restart);
    EXPECT_TRUE(hosts().empty()) << "a host was started again by itself";
    keepSteady(prefix() + QStringLiteral("engine_gave_up.png"));

    std::size_t statesBefore = 0;
    rigAfter(0, &statesBefore);
    ASSERT_TRUE(clickOn(QStringLiteral("engine-restart")));
    ASSERT_TRUE(waitFor([&] { return !hosts().empty(); }, 30000)) << "the action started no host";
    ASSERT_TRUE(notice(words().back));
    std::size_t statesAfter = 0;
    const QJsonObject after = rigAfter(statesBefore, &statesAfter);
    ASSERT_GT(statesAfter, statesBefore);
    EXPECT_EQ(setupOf(after), before);
    expectNoScreenFault();
}

TEST_P(StudioEngine, anEditMadeAfterTheAppGaveUpIsKeptThroughAClose) {
    ASSERT_NO_FATAL_FAILURE(startWithDefaultRig("engine_edit_start.png"));
    const QJsonObject before = setupOf(rigAfter(0));
    ASSERT_NO_FATAL_FAILURE(killUntilItGivesUp());
    ASSERT_TRUE(notice(words().gaveUp));

    // A pedal's footswitch clicked with no engine: the pedal shows it at once and the session
    // keeps it within its second.
    const QString sessionBefore = QString::fromUtf8(QJsonDocument(session(home.path())).toJson());
    ASSERT_TRUE(clickOn(QStringLiteral("lit-footswitch")));
    const auto flipped = [&](const QJsonObject& rig) {
        const QJsonArray was = before.value(QStringLiteral("blocks")).toArray();
        const QJsonArray now = rig.value(QStringLiteral("blocks")).toArray();
        if (was.size() != now.size()) return -1;
        int changed = -1;
        for (qsizetype i = 0; i < was.size(); ++i) {
            const bool a = was[i].toObject().value(QStringLiteral("bypassed")).toBool();
            const bool b = now[i].toObject().value(QStringLiteral("bypassed")).toBool();
            if (a == b) continue;
            if (changed >= 0) return -1;
            changed = static_cast<int>(i);
        }
        return changed;
    };
    int block = -1;
    ASSERT_TRUE(waitFor([&] {
        block = flipped(session(home.path()).value(QStringLiteral("setup")).toObject());
        return block >= 0;
    }, 10000)) << sessionBefore.toStdString() << "\n" << QJsonDocument(session(home.path())).toJson().toStdString();
    keepSteady(prefix() + QStringLiteral("engine_edit_without_engine.png"));
    EXPECT_TRUE(hosts().empty());

    // Closed and started again: the edit is in the rig the new host is given.
    closeAsTheWindowManagerDoes(display, window->window);
    ASSERT_TRUE(process.waitForFinished(10000)) << "the app still runs 10 s after the close";
    QFile::remove(protocol);
    ASSERT_NO_FATAL_FAILURE(startWithDefaultRig("engine_edit_again.png"));
    std::size_t states = 0;
    ASSERT_TRUE(waitFor([&] { return flipped(setupOf(rigAfter(0, &states))) == block; }, 30000))
        << shortLines(logText(protocol));
    expectNoScreenFault();
}

// ---- every way a block came, through a killed host ----

// The id under which the app and the engine keep an asset: the 64-bit FNV-1a hash of its text's
// bytes, in 16 lower-case hexadecimal digits.
QString assetIdOf(const QByteArray& text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return QStringLiteral("%1").arg(hash, 16, 16, QLatin1Char('0'));
}

// The gear of a preset file put in the store: two captures (the rig's, and the one its snapshot
// switches to) and a circuit, each kept only in the file.
struct PresetGear {
    QString capture;
    QString snapshotCapture;
    QString circuit;
};

PresetGear putGearPreset(const QString& home) {
    using ondrel::nam::testing::A2Weights;
    const QByteArray clean = QByteArray::fromStdString(ondrel::nam::testing::a2_file(3, A2Weights::random(3, 1).flatten()).dump());
    const QByteArray lead = QByteArray::fromStdString(ondrel::nam::testing::a2_file(3, A2Weights::random(3, 2).flatten()).dump());
    const QByteArray clipper =
        "diode clipper\n.model si D(IS=2.52n N=1.752)\nVin in 0\nR1 in clip 1k\nD1 clip 0 si\nD2 0 clip si\n"
        "Pvol clip out 0 100k pos=0.5\n.input Vin\n.output out\n";
    const PresetGear gear{assetIdOf(clean), assetIdOf(lead), assetIdOf(clipper)};
    const auto asset = [](const char* name, const char* form, const char* format, const QByteArray& text) {
        return QJsonObject{{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("form"), QLatin1String(form)},
                           {QStringLiteral("format"), QLatin1String(format)},
                           {QStringLiteral("text"), QString::fromUtf8(text)}};
    };
    const QJsonObject preset{
        {QStringLiteral("id"), QStringLiteral("kept-gear")},
        {QStringLiteral("name"), QStringLiteral("Kept Gear")},
        {QStringLiteral("setup"),
         QJsonObject{{QStringLiteral("input_db"), 0},
                     {QStringLiteral("output_db"), -3},
                     {QStringLiteral("blocks"), QJsonArray{QJsonObject{{QStringLiteral("asset"), gear.capture}},
                                                          QJsonObject{{QStringLiteral("asset"), gear.circuit}}}}}},
        {QStringLiteral("snapshots"),
         QJsonArray{QJsonObject{
             {QStringLiteral("name"), QStringLiteral("Lead")},
             {QStringLiteral("snapshot"),
              QJsonObject{{QStringLiteral("blocks"), QJsonArray{QJsonObject{{QStringLiteral("position"), 0},
                                                                            {QStringLiteral("asset"), gear.snapshotCapture}}}}}}}}},
        {QStringLiteral("assets"), QJsonObject{{gear.capture, asset("Kept Clean", "head", "nam", clean)},
                                               {gear.snapshotCapture, asset("Kept Lead", "head", "nam", lead)},
                                               {gear.circuit, asset("Kept Clipper", "pedal", "netlist", clipper)}}}};
    const QString folder = home + QStringLiteral("/Documents/ondrel/presets");
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/kept-gear.json"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(preset).toJson());
    return gear;
}

// The assets of a rig's blocks, in order.
std::vector<QString> assetsOf(const QJsonObject& rig) {
    std::vector<QString> assets;
    for (const QJsonValue& block : rig.value(QStringLiteral("blocks")).toArray())
        assets.push_back(block.toObject().value(QStringLiteral("asset")).toString());
    return assets;
}

// A capture and a circuit from a preset file, the capture its snapshot switches to and a pedal of
// the gear library: after the host is killed, the new one holds all four as the board showed them
// and as the session kept them, and the session is not written over.
TEST_F(EngineRestarts, gearFromThePresetFileItsSnapshotAndTheLibraryIsAllInTheNewEngineAndTheSession) {
    const PresetGear gear = putGearPreset(home.path());
    ASSERT_NO_FATAL_FAILURE(startWithDefaultRig("engine_gear_start.png"));

    ASSERT_TRUE(clickOn(QStringLiteral("presets")));
    ASSERT_TRUE(clickOn(QStringLiteral("preset-Kept Gear"))) << "the preset file is not in the dialog";
    // It replaces the rig on the board: "Load".
    ASSERT_TRUE(clickOn(QStringLiteral("confirm-action")));
    ASSERT_TRUE(waitFor([&] { return assetsOf(rigAfter(0)) == std::vector<QString>{gear.capture, gear.circuit}; }, 30000))
        << shortLines(logText(protocol));
    // The dialog closes once the preset is loaded.
    ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("presets-dialog")).has_value(); }, 20000));
    ASSERT_TRUE(clickOn(QStringLiteral("snapshot-0"))) << "no chip of the preset's snapshot";
    ASSERT_TRUE(waitFor([&] {
        return assetsOf(rigAfter(0)) == std::vector<QString>{gear.snapshotCapture, gear.circuit};
    }, 30000)) << shortLines(logText(protocol));
    // Each built.
    const QJsonObject shownRig = messages(protocol, "< ", "state").back()[QStringLiteral("state")][QStringLiteral("rig")].toObject();
    for (const QJsonValue& value : shownRig[QStringLiteral("blocks")].toArray()) {
        const QJsonObject block = value.toObject();
        const QJsonValue error = block[QStringLiteral("build")][QStringLiteral("error")];
        EXPECT_TRUE(error.isNull()) << block[QStringLiteral("name")].toString().toStdString() << ": "
                                    << error.toString().toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(addFromLibrary(modulationShelf, QStringLiteral("Chorus")));
    ASSERT_TRUE(waitFor([&] { return chain().size() == 3 && idOf(QStringLiteral("Chorus")) >= 0; }, 30000))
        << shortLines(logText(protocol));
    keepSteady(QStringLiteral("engine_gear_before.png"));

    std::size_t statesBefore = 0;
    const QJsonObject before = setupOf(rigAfter(0, &statesBefore));
    const auto kept = [&] { return setupOf(session(home.path()).value(QStringLiteral("setup")).toObject()); };
    ASSERT_TRUE(waitFor([&] { return kept() == before; }, 20000))
        << QJsonDocument(kept()).toJson().toStdString() << "\nshown:\n" << QJsonDocument(before).toJson().toStdString();
    const QJsonObject sessionBefore = session(home.path());

    const pid_t killed = killHost();
    ASSERT_TRUE(waitFor([&] { return !hosts().empty() && hosts().front() != killed; }, 30000));
    ASSERT_TRUE(notice(words().back)) << textOf(QStringLiteral("engine-notice-text")).value_or("none").toStdString()
                                      << "\n" << shortLines(logText(protocol));
    std::size_t statesAfter = 0;
    const QJsonObject after = rigAfter(statesBefore, &statesAfter);
    ASSERT_GT(statesAfter, statesBefore) << "no state from the new host";
    EXPECT_EQ(setupOf(after), before) << shortLines(logText(protocol));
    // The app asked the new host for its state (get_state) before it told the sound was back.
    EXPECT_FALSE(messages(protocol, "> ", "get_state").empty());
    // The board shows the blocks the new host holds, no other.
    const auto board = [&] {
        std::set<qint64> ids;
        const std::optional<QJsonObject> places = read();
        if (!places) return ids;
        const QJsonObject items = places->value(QStringLiteral("items")).toObject();
        static const QRegularExpression tile(QStringLiteral("^chain-tile-([0-9]+)$"));
        for (auto it = items.begin(); it != items.end(); ++it)
            if (const QRegularExpressionMatch m = tile.match(it.key()); m.hasMatch() && !it.value().toArray().isEmpty())
                ids.insert(m.captured(1).toLongLong());
        return ids;
    };
    std::set<qint64> held;
    for (const ChainBlock& block : chain()) held.insert(block.id);
    EXPECT_TRUE(waitFor([&] { return board() == held; }, 20000)) << ::testing::PrintToString(board()) << " shown, "
                                                                 << ::testing::PrintToString(held) << " held";
    keepSteady(QStringLiteral("engine_gear_after.png"));
    // Nothing changed: the session stays as it was.
    EXPECT_FALSE(waitFor([&] { return session(home.path()) != sessionBefore; }, 3000))
        << QJsonDocument(session(home.path())).toJson().toStdString();
    EXPECT_EQ(kept(), setupOf(after));
    expectNoScreenFault();
}

// ---- the links of other programs, through a killed host and a restarted server ----

// The JACK server the tests run on: its name, and the fixture's folder of its pid and log.
struct TestServer {
    std::string name = qEnvironmentVariable("JACK_DEFAULT_SERVER").toStdString();
    std::string dir = QFileInfo(qEnvironmentVariable("ONDREL_JACK_LOG")).absolutePath().toStdString();

    pid_t pid() const {
        std::ifstream file(dir + "/jackd-" + name + ".pid");
        pid_t found = 0;
        file >> found;
        return found;
    }
    bool run(const char* action) const {
        const std::string fixture = std::string(ONDREL_SOURCE_DIR) + "/scripts/jack-fixture";
        return std::system((fixture + " " + action + " '" + name + "' '" + dir + "'").c_str()) == 0;
    }
};

// Another program's JACK client, "studio-test-outside", in a process of its own so that it goes
// with its server as a real one does: the helper test below, run from this test program. It plays
// a steady tone on its output and tells the loudest sample its input heard every tenth of a second;
// when asked to, it links itself to the engine's first input and first output once, as a patchbay
// or a recorder does, and never again.
class OutsideProgram {
  public:
    explicit OutsideProgram(bool links) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ONDREL_OUTSIDE_LINKS"), links ? QStringLiteral("1") : QStringLiteral("0"));
        process_.setProcessEnvironment(env);
        process_.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=StudioEngineHelper.DISABLED_OutsideClient"),
                        QStringLiteral("--gtest_also_run_disabled_tests")});
        process_.waitForStarted(10000);
    }
    ~OutsideProgram() {
        process_.kill();
        process_.waitForFinished(10000);
    }
    OutsideProgram(const OutsideProgram&) = delete;
    OutsideProgram& operator=(const OutsideProgram&) = delete;

    // Whether it came to hear the tone, from what it tells after now on.
    bool hears(int ms = 30000) {
        take();
        return waitFor([&] {
            process_.waitForReadyRead(100);
            return take() > 0.01f || process_.state() == QProcess::NotRunning;
        }, ms) && process_.state() != QProcess::NotRunning;
    }
    // Whether it ended (with its server).
    bool ended(int ms) { return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms); }
    std::string said() { return (told_ + process_.readAllStandardError()).toStdString(); }

  private:
    // The loudest of the peaks told since last asked.
    float take() {
        const QByteArray more = process_.readAllStandardOutput();
        told_ += more;
        float loudest = 0.0f;
        for (const QByteArray& line : more.split('\n'))
            if (line.startsWith("peak ")) loudest = std::max(loudest, line.mid(5).toFloat());
        return loudest;
    }

    QProcess process_;
    QByteArray told_;
};

TEST(StudioEngineHelper, DISABLED_OutsideClient) {
    struct Ends {
        jack_port_t* out = nullptr;
        jack_port_t* in = nullptr;
        std::uint64_t frame = 0;
        int rate = 48000;
        std::atomic<float> peak{0.0f};
        std::atomic<bool> gone{false};
    } ends;
    jack_client_t* client = ondrel::testing::openTestClient("studio-test-outside");
    ASSERT_NE(client, nullptr);
    ends.rate = static_cast<int>(jack_get_sample_rate(client));
    ends.out = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ends.in = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ASSERT_TRUE(ends.out != nullptr && ends.in != nullptr);
    jack_set_process_callback(client, [](jack_nframes_t frames, void* data) {
        auto& e = *static_cast<Ends*>(data);
        auto* out = static_cast<float*>(jack_port_get_buffer(e.out, frames));
        const auto* in = static_cast<const float*>(jack_port_get_buffer(e.in, frames));
        float loudest = e.peak.load();
        for (jack_nframes_t i = 0; i < frames; ++i, ++e.frame) {
            out[i] = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 220.0 * static_cast<double>(e.frame) / e.rate));
            loudest = std::max(loudest, std::fabs(in[i]));
        }
        e.peak.store(loudest);
        return 0;
    }, &ends);
    jack_on_shutdown(client, [](void* data) { static_cast<Ends*>(data)->gone.store(true); }, &ends);
    ASSERT_EQ(jack_activate(client), 0);
    if (qEnvironmentVariable("ONDREL_OUTSIDE_LINKS") == QStringLiteral("1")) {
        ASSERT_TRUE(waitFor([&] {
            return jack_connect(client, jack_port_name(ends.out), "Ondrel Studio:in_1") == 0 &&
                   jack_connect(client, "Ondrel Studio:out_1", jack_port_name(ends.in)) == 0;
        }, 30000));
    }
    // Until killed, or its server ends: a client whose server went away is left as it is.
    while (!ends.gone.load()) {
        std::printf("peak %.4f\n", static_cast<double>(ends.peak.exchange(0.0f)));
        std::fflush(stdout);
        QThread::msleep(100);
    }
    std::_Exit(0);
}

// The links of the engine's ports to the outside program, as "from>to".
std::set<std::string> outsideLinks() {
    QProcess lsp;
    lsp.start(QStringLiteral("jack_lsp"), {QStringLiteral("-c")});
    lsp.waitForFinished(10000);
    std::set<std::string> links;
    std::string port;
    for (const QByteArray& line : lsp.readAllStandardOutput().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        if (!line.startsWith(' ')) {
            port = line.trimmed().toStdString();
            continue;
        }
        const std::string peer = line.trimmed().toStdString();
        if (port == "studio-test-outside:out" && peer.rfind("Ondrel Studio:", 0) == 0) links.insert(port + ">" + peer);
        if (port.rfind("Ondrel Studio:", 0) == 0 && peer == "studio-test-outside:in") links.insert(port + ">" + peer);
    }
    return links;
}

// On the native path: the links another program made to the engine's ports are told by the host,
// handed to the next host when this one is killed and made again by it, and made again by the
// same host once the server is back after a restart and the program with it; the program hears
// the tone through the rig each time without linking again.
TEST_F(EngineRestarts, theLinksOfAnotherProgramOutliveAKilledHostAndARestartedServer) {
    const TestServer server;
    ASSERT_GT(server.pid(), 0) << "no fixture server " << server.name << " in " << server.dir;
    ASSERT_NO_FATAL_FAILURE(startWithDefaultRig("engine_links_start.png", {QStringLiteral("ONDREL_DRIVER=")}));
    const std::set<std::string> links{"studio-test-outside:out>Ondrel Studio:in_1",
                                      "Ondrel Studio:out_1>studio-test-outside:in"};
    auto outside = std::make_unique<OutsideProgram>(true);
    ASSERT_TRUE(waitFor([&] { return outsideLinks() == links; }, 30000)) << ::testing::PrintToString(outsideLinks());
    ASSERT_TRUE(outside->hears()) << "no tone through the rig before the host was killed\n" << outside->said();
    // The host tells them in its meters.
    const auto told = [&](const std::vector<QJsonObject>& meters) {
        std::set<std::string> seen;
        for (const QJsonObject& m : meters)
            for (const QJsonValue& link : m.value(QStringLiteral("links")).toArray()) {
                const std::string port = link.toObject().value(QStringLiteral("port")).toString().toStdString();
                const std::string peer = link.toObject().value(QStringLiteral("peer")).toString().toStdString();
                seen.insert(port.rfind("Ondrel Studio:in_", 0) == 0 ? peer + ">" + port : port + ">" + peer);
            }
        return std::includes(seen.begin(), seen.end(), links.begin(), links.end());
    };
    ASSERT_TRUE(waitFor([&] { return told(messages(protocol, "< ", "meters")); }, 20000)) << shortLines(logText(protocol));

    const std::size_t audioBefore = messages(protocol, "> ", "set_audio").size();
    const pid_t killed = killHost();
    ASSERT_TRUE(waitFor([&] { return !hosts().empty() && hosts().front() != killed; }, 30000));
    ASSERT_TRUE(notice(words().back)) << shortLines(logText(protocol));
    // The new host was handed the links with its audio settings, and makes them.
    const std::vector<QJsonObject> audio = messages(protocol, "> ", "set_audio");
    ASSERT_GT(audio.size(), audioBefore);
    EXPECT_TRUE(told({audio.begin() + static_cast<std::ptrdiff_t>(audioBefore), audio.end()}))
        << QJsonDocument(audio.back()).toJson().toStdString();
    ASSERT_TRUE(waitFor([&] { return outsideLinks() == links; }, 30000)) << ::testing::PrintToString(outsideLinks());
    EXPECT_TRUE(outside->hears()) << "no tone from the new host\n" << outside->said();

    // The server ended, with the program on it, and started again; the program comes back
    // without linking itself.
    struct Running {
        const TestServer& server;
        bool stopped = false;
        ~Running() {
            if (stopped) server.run("start");
        }
    } running{server};
    running.stopped = true;
    ASSERT_TRUE(server.run("stop"));
    EXPECT_TRUE(outside->ended(10000)) << "the program outlived its server";
    outside.reset();
    ASSERT_TRUE(server.run("start"));
    running.stopped = false;
    ASSERT_TRUE(waitFor([&] {
        const std::set<std::string> ports = jackPorts();
        return ports.count("Ondrel Studio:in_1") == 1 && ports.count("Ondrel Studio:out_1") == 1;
    }, 30000)) << "the host is not back on the new server";
    outside = std::make_unique<OutsideProgram>(false);
    ASSERT_TRUE(waitFor([&] { return outsideLinks() == links; }, 30000)) << ::testing::PrintToString(outsideLinks());
    EXPECT_TRUE(outside->hears()) << "no tone after the server's restart\n" << outside->said();
    keepSteady(QStringLiteral("engine_links_after_restart.png"));
    outside.reset();
    expectNoScreenFault();
}

// ---- a stalled server ----

// The server stopped (SIGSTOP) under the native path: the rig page tells there is no sound and the
// status no longer shows the stream running; once it goes on (SIGCONT), both say the sound is back.
TEST_P(StudioEngine, aStalledServerIsToldOnTheRigPageAndInTheStatusUntilItAnswersAgain) {
    const TestServer server;
    const pid_t jackd = server.pid();
    ASSERT_GT(jackd, 0) << "no fixture server " << server.name << " in " << server.dir;
    ASSERT_NO_FATAL_FAILURE(startWithDefaultRig("engine_stall_start.png", {QStringLiteral("ONDREL_DRIVER=")}));
    const auto status = [&] { return textOf(QStringLiteral("io-status")).value_or(QString()); };
    const auto page = [&] { return textOf(QStringLiteral("notice-text")).value_or(QString()); };
    // The stream runs: its rate and latency.
    ASSERT_TRUE(waitFor([&] { return status().contains(QStringLiteral("kHz")); }, 30000)) << status().toStdString();

    ASSERT_EQ(::kill(jackd, SIGSTOP), 0);
    struct Resume {
        pid_t pid;
        ~Resume() {
            if (pid > 0) ::kill(pid, SIGCONT);
        }
    } resume{jackd};
    ASSERT_TRUE(waitFor([&] { return page().startsWith(words().soundLost); }, 20000)) << page().toStdString();
    EXPECT_TRUE(waitFor([&] { return status() == words().noSound; }, 20000)) << status().toStdString();
    keep(prefix() + QStringLiteral("engine_stalled.png"));

    ::kill(jackd, SIGCONT);
    resume.pid = 0;
    EXPECT_TRUE(waitFor([&] { return page().startsWith(words().soundBack); }, 30000)) << page().toStdString();
    EXPECT_TRUE(waitFor([&] { return status().contains(QStringLiteral("kHz")); }, 30000)) << status().toStdString();
    keep(prefix() + QStringLiteral("engine_stall_over.png"));
    expectNoScreenFault();
}

INSTANTIATE_TEST_SUITE_P(Languages, StudioEngine, ::testing::Values(&englishEngine, &frenchEngine),
                         [](const ::testing::TestParamInfo<const EngineWords*>& info) {
                             return info.param == &frenchEngine ? std::string("French") : std::string("English");
                         });

}  // namespace

namespace {

// The engine host on its native path (no ONDREL_DRIVER): the JACK server is its one device, which
// the start-up dialog offers and "Start audio" opens as one client of the server; the rig is heard
// on a JACK client of the test's own, and the audio dialog, opened from the io bar, shows the server
// and closes with DONE. Picking is confirming here: with the server as the one device, the dialogs
// show it as plain text.
TEST_F(StudioRig, onTheNativePathTheJackServerOpensFromTheDialogsAndTheRigIsHeard) {
    JackGuitar guitar;
    JackEar ear;
    ASSERT_TRUE(guitar.ready() && ear.ready()) << "no JACK server";
    const std::string server = qEnvironmentVariable("JACK_DEFAULT_SERVER").toStdString();
    ASSERT_NO_FATAL_FAILURE(startOnHost("native_start.png", {QStringLiteral("ONDREL_DRIVER=")}));
    const std::vector<QJsonObject> asked = messages(protocol, "> ", "set_audio");
    ASSERT_FALSE(asked.empty());
    const QString device = QStringLiteral("jack:") + QString::fromStdString(server);
    EXPECT_EQ(asked.back().value(QStringLiteral("input_device")).toString(), device);
    EXPECT_EQ(asked.back().value(QStringLiteral("output_device")).toString(), device);
    EXPECT_TRUE(waitFor([&] {
        const std::set<std::string> ports = jackPorts();
        return ports.count("Ondrel Studio:in_1") == 1 && ports.count("Ondrel Studio:out_1") == 1;
    }, 30000)) << ::testing::PrintToString(jackPorts());
    ASSERT_TRUE(waitFor([&] { return names(chain()).size() == 6; }, 30000)) << shortLines(logText(protocol));

    // The rig plays: a guitar into the engine's input comes out at its outputs.
    guitar.play(steadySine(guitar.rate()));
    ear.takePeak();
    EXPECT_TRUE(waitFor([&] {
        guitar.plugIn();
        ear.plugIn();
        return ear.takePeak() > 0.01f;
    }, 30000)) << process.readAllStandardError().toStdString();

    // The audio dialog of the rig page shows the server as the device of both ways.
    ASSERT_TRUE(clickOn(QStringLiteral("audio")));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("audio-done")).has_value(); }, 20000));
    keepSteady(QStringLiteral("native_audio_dialog.png"));
    const QString name = QStringLiteral("JACK server (") + QString::fromStdString(server) + QLatin1Char(')');
    // The one device is shown as plain text, not as a drop-down.
    EXPECT_EQ(textOf(QStringLiteral("plain-Device")).value_or(QString()), name);
    EXPECT_FALSE(placeOf(QStringLiteral("choice-Device")).has_value());
    ASSERT_TRUE(clickOn(QStringLiteral("audio-done")));
    EXPECT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("audio-done")).has_value(); }, 20000));
    ear.takePeak();
    EXPECT_TRUE(waitFor([&] { return ear.takePeak() > 0.01f; }, 30000));
    expectNoScreenFault();
}

}  // namespace
