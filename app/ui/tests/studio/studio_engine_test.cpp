// The studio outliving its engine, in the whole app: ondrel_studio with the real engine host on
// the JACK server, a guitar of the test's own played into the engine and an ear of the test's own
// on its outputs. The host is killed (SIGKILL) while the rig plays: the shell's notice says so,
// a new host starts by itself, is given the rig the app shows (its "state" compared with the one
// the ended host last gave) and the ear hears the sound again. Three quick deaths leave the
// notice with its "Restart the engine" action, which a click starts again. Screenshots go to
// $ONDREL_SHOTS (else the build folder's shots/).
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <atomic>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "cmake/jack_test_client.hpp"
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
};
const EngineWords englishEngine{{},
                       QStringLiteral("The sound engine stopped."),
                       QStringLiteral("The sound is back"),
                       QStringLiteral("The sound engine stopped three times within a minute"),
                       QStringLiteral("Restart the engine")};
const EngineWords frenchEngine{{QStringLiteral("LANG=fr_FR.UTF-8"), QStringLiteral("LC_ALL=fr_FR.UTF-8"), QStringLiteral("LANGUAGE=fr")},
                      QStringLiteral("Le moteur du son s’est arrêté."),
                      QStringLiteral("Le son est revenu"),
                      QStringLiteral("Le moteur du son s’est arrêté trois fois en une minute"),
                      QStringLiteral("Relancer le moteur")};

class StudioEngine : public StudioRig, public ::testing::WithParamInterface<const EngineWords*> {
  protected:
    const EngineWords& words() const { return *GetParam(); }
    QString prefix() const { return GetParam() == &frenchEngine ? QStringLiteral("fr_") : QString(); }

    void startWithDefaultRig(const char* shot) {
        ASSERT_NO_FATAL_FAILURE(startOnHost(shot, words().environment));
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
    // and the levels.
    static QJsonObject setupOf(const QJsonObject& rig) {
        QJsonArray blocks;
        for (const QJsonValue& value : rig.value(QStringLiteral("blocks")).toArray()) {
            const QJsonObject block = value.toObject();
            QJsonArray controls;
            for (const QJsonValue& control : block.value(QStringLiteral("controls")).toArray())
                controls.append(control.toObject().value(QStringLiteral("value")));
            blocks.append(QJsonObject{{QStringLiteral("asset"), block.value(QStringLiteral("asset"))},
                                      {QStringLiteral("bypassed"), block.value(QStringLiteral("bypassed"))},
                                      {QStringLiteral("controls"), controls}});
        }
        return {{QStringLiteral("blocks"), blocks},
                {QStringLiteral("input_db"), rig.value(QStringLiteral("input_db"))},
                {QStringLiteral("output_db"), rig.value(QStringLiteral("output_db"))}};
    }
    bool hears(JackEar& ear, JackGuitar& guitar, int ms = 30000) {
        ear.takePeak();
        return waitFor([&] {
            guitar.plugIn();
            ear.plugIn();
            return ear.takePeak() > 0.01f;
        }, ms);
    }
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
