// The lessons in the whole app, as a learner meets them: ondrel_studio with the real engine host on
// the JACK server, a kept catalogue (a theory lesson holding one step of every kind and its one
// medium, a workout that practises it) in a fresh home folder, driven by XTest clicks at the places
// where the window shows the views, and a guitar of the test's own played into the engine's inputs.
// The theory lesson is reached through its subject's track and its node's map, each page under
// its own title, and read step by step to its end: each step shows its working part, the
// question is answered, the line and the example are played, the play step hears the open A
// string and passes; no screen reports a fault. A workout run whose first two rounds alone are
// played ends without its best tempo beyond what was played, without a completed practice and
// with nothing in the Hall of Fame. A tab played on the clicks, behind them and at another pitch is
// judged so, the same on an idle machine and on one whose every core is kept busy, and a run that
// ran out by itself is done well. Every button of the run page stays where it stood from phase to
// phase, and Stop clicked where it stood while playing stops a paused run. A program shows its days
// and what was done or skipped, and the home's cards agree with it; a theory lesson read from the
// program counts for its step at once and takes its row in the Hall of Fame, and refused lessons
// are named on the home with their reasons. The same walks are made in French. Every screenshot waits for the
// page to settle; they go to $ONDREL_SHOTS (else the build folder's shots/), the French ones
// starting with "fr_".
#include "app/ui/tests/studio/studio_fixture.hpp"
#include "app/ui/tests/studio/studio_jack_player.hpp"
#include "app/ui/tests/theory_steps_fixture.hpp"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ondrel::studio_testing;
using ondrel::app::Json;

constexpr double pi = 3.14159265358979323846;

// 16-bit mono PCM at 48 kHz, the 44-byte header and the samples.
QByteArray wavOf(const std::vector<float>& samples, int rate = 48000) {
    QByteArray bytes;
    auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto u16 = [&](std::uint16_t v) {
        bytes.append(static_cast<char>(v & 0xFF));
        bytes.append(static_cast<char>(v >> 8));
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    bytes.append("RIFF");
    u32(36 + data);
    bytes.append("WAVEfmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate * 2));
    u16(2);
    u16(16);
    bytes.append("data");
    u32(data);
    for (const float s : samples) u16(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(s * 32767.0f))));
    return bytes;
}

// A plucked string at that pitch: a struck note every `every` seconds for that long, decaying.
std::vector<float> plucks(double hertz, double seconds, double every, int rate) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i) {
        const double t = std::fmod(static_cast<double>(i) / rate, every);
        const double envelope = std::exp(-t * 2.0);
        out[i] = static_cast<float>(0.4 * envelope * (std::sin(2 * pi * hertz * t) + 0.3 * std::sin(4 * pi * hertz * t)));
    }
    return out;
}

// The low E string struck on every click of three rounds of one bar of four at 60 after a bar of
// count-in, counted from the first click: the first round on the clicks, the second 150 ms behind
// them, the third on the clicks a semitone high (F).
std::vector<float> timedRounds(int rate) {
    std::vector<float> out(static_cast<std::size_t>(16.5 * rate), 0.0f);
    auto pluck = [&](double at, double hertz) {
        const auto from = static_cast<std::size_t>(at * rate);
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.8 * rate) && from + i < out.size(); ++i) {
            const double t = static_cast<double>(i) / rate;
            out[from + i] += static_cast<float>(0.4 * std::exp(-t * 2.0) *
                                                (std::sin(2 * pi * hertz * t) + 0.3 * std::sin(4 * pi * hertz * t)));
        }
    };
    for (int beat = 0; beat < 4; ++beat) {
        pluck(4.0 + beat, 82.41);
        pluck(8.15 + beat, 82.41);
        pluck(12.0 + beat, 87.31);
    }
    return out;
}

// Every core of the machine kept busy by processes of the test's own while it lives; they end
// with it (or with the test program, should it die first).
class BusyCores {
  public:
    // As many loops as the machine has cores it does not keep running already, at least one: on a
    // machine that other work keeps busy, the loops make every core busy, not every core twice over.
    BusyCores() {
        const pid_t parent = getpid();
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned running = runningNow();
        const unsigned loops = running < cores ? cores - running + 1 : 1;
        for (unsigned i = 0; i < loops; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile std::uint64_t spun = 0;
                for (;;) {
                    for (int k = 0; k < 10000000; ++k) spun = spun + 1;
                    if (getppid() != parent) _exit(0);
                }
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyCores() {
        for (const pid_t pid : pids_) kill(pid, SIGKILL);
        for (const pid_t pid : pids_) waitpid(pid, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    std::size_t count() const { return pids_.size(); }

  private:
    // The tasks the kernel has running or ready to run at this moment, this one among them.
    static unsigned runningNow() {
        std::ifstream stat("/proc/stat");
        std::string key;
        unsigned value = 0;
        while (stat >> key) {
            if (key == "procs_running" && stat >> value) return value;
            stat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
        }
        return 1;
    }

    std::vector<pid_t> pids_;
};

// What the pages read in one language, and how its screenshots begin.
struct Words {
    QString shots;            // before each screenshot's name
    QStringList environment;  // the app's language settings
    QString theory;           // the theory subject, the track page's title
    QString map;              // the focus map's title
    QString underWay;         // a started program's status
    QString dayOneOfTwo;      // the Today card's day line
    QString inProgress;       // a started lesson's card
    QString dayOne;           // the first day's heading, its title "Day 1" left out where it reads the same
    QString timedRounds;      // the end of the timed run: the first round passed, the others not
    QString stepDone;         // a program step whose lesson was done since the start
    QString wellDone;         // a run that ran out by itself
    QString stopped;          // a run stopped before its end
};
const Words english{QString(), {}, QStringLiteral("Theory"), QStringLiteral("What it needs, what it opens"),
                    QStringLiteral("Under way"), QStringLiteral("Day 1 of 2"), QStringLiteral("In progress"),
                    QStringLiteral("Day 1"),
                    QStringLiteral("Round passed: 1 at 60 bpm · rounds not passed: 2, 3 at 60 bpm."),
                    QStringLiteral("Done"), QStringLiteral("Well done."), QStringLiteral("Stopped.")};
const Words french{QStringLiteral("fr_"),
                   {QStringLiteral("LANG=fr_FR.UTF-8"), QStringLiteral("LC_ALL=fr_FR.UTF-8"), QStringLiteral("LANGUAGE=fr")},
                   QStringLiteral("Théorie"),
                   QStringLiteral("Ce qu’elle demande, ce qu’elle ouvre"),
                   QStringLiteral("En cours"),
                   QStringLiteral("Jour 1 sur 2"),
                   QStringLiteral("En cours"),
                   QStringLiteral("Jour 1 · Day 1"),
                   QStringLiteral("Tour réussi : 1 à 60 bpm · tours à reprendre : 2, 3 à 60 bpm."),
                   QStringLiteral("Faite"), QStringLiteral("Bravo."), QStringLiteral("Arrêté.")};

// Each walk runs in English and in French.
class StudioLessons : public StudioOnHost, public ::testing::WithParamInterface<const Words*> {
  protected:
    // The catalogue kept in the home's application-support folder, as the app keeps a fetched one.
    void keepCatalogue(const Json& release, const QByteArray& medium = {}) {
        const QString folder = home.filePath(QStringLiteral(".local/share/ondrel"));
        ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/media")));
        QFile catalogue(folder + QStringLiteral("/catalogue.json"));
        ASSERT_TRUE(catalogue.open(QIODevice::WriteOnly));
        catalogue.write(QByteArray::fromStdString(Json{{"etag", nullptr}, {"release", release}}.dump()));
        if (!medium.isEmpty()) {
            QFile file(folder + QStringLiteral("/media/") + shaOf(medium) + QStringLiteral(".wav"));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(medium);
        }
    }
    static QString shaOf(const QByteArray& bytes) {
        return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    static Json workout() {
        const Json bars{{"bars", Json::array({"6.0 6.0 6.0 6.0", "6.0 6.0 6.0 6.0"})}};
        const Json tempo{{"from", 60}, {"to", 70}, {"step", 10}, {"every", 2}};
        return Json{{"id", "w"},
                    {"kind", "workout"},
                    {"title", "Open string"},
                    {"theory", "t"},
                    {"exercises", Json::array({Json{{"title", "Both bars"}, {"tab", bars}, {"tempo", tempo}, {"reps", 4}},
                                               Json{{"title", "Last bar alone"},
                                                    {"tab", bars},
                                                    {"bars", Json::array({2, 2})},
                                                    {"tempo", tempo},
                                                    {"reps", 2}}})}};
    }
    // Two days: the theory lesson (its day titled as its heading reads anyway), then the workout.
    static Json program() {
        return Json{{"id", "p"},
                    {"kind", "program"},
                    {"title", "Two days"},
                    {"summary", "Read, then play."},
                    {"days", Json::array({Json{{"title", "Day 1"}, {"steps", Json::array({Json{{"item", "t"}}})}},
                                          Json{{"steps", Json::array({Json{{"item", "w"}}})}}})}};
    }
    static Json releaseOf(Json lessons) {
        return Json{{"format", 1},
                    {"lessons", std::move(lessons)},
                    {"curriculum",
                     {{"nodes", Json::array({Json{{"id", "n1"}, {"title", "Every step"}, {"subject", "theory"}, {"lesson", "t"}},
                                             Json{{"id", "n2"}, {"title", "Open string"}, {"subject", "technique"}, {"lesson", "w"}}})}}}};
    }

    // Opens the lessons section and the lesson of that curriculum node from its tile.
    void openFromTile(const char* node) {
        ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("destination-lessons")).has_value(); }, 30000));
        ASSERT_TRUE(clickOn(QStringLiteral("destination-lessons")));
        const QString tile = QStringLiteral("tile-") + QLatin1String(node);
        ASSERT_TRUE(shows(QStringLiteral("lessons-home"), 30000));
        ASSERT_TRUE(scrollTo(tile, QStringLiteral("lessons-home"))) << "no tile " << node;
        ASSERT_TRUE(clickOn(tile));
    }
    // Turns the wheel (down, or up) over the view of that name until the one wanted comes into sight.
    bool scrollTo(const QString& wanted, const QString& over, bool up = false) {
        for (int i = 0; i < 30; ++i) {
            if (placeOf(wanted)) return true;
            const std::optional<QRect> area = placeOf(over);
            if (!area) return false;
            const QPoint at(window->x + area->center().x(), window->y + area->center().y());
            if (up)
                wheelUp(display, at, 3);
            else
                wheelDown(display, at, 3);
            QThread::msleep(300);
        }
        return placeOf(wanted).has_value();
    }
    // Starts the studio in the walk's language; the first screenshot's name takes its prefix.
    void start(const QString& shotName, const QStringList& more = {}) {
        const QByteArray named = (words.shots + shotName).toUtf8();
        ASSERT_NO_FATAL_FAILURE(startOnHost(named.constData(), words.environment + more));
    }
    // Starts the studio with the guitar plugged into the engine's input, the engine on its native
    // path (no ONDREL_DRIVER), as a guitarist with a JACK server has it: one client whose input and
    // output share each period.
    void startPlayedBy(JackGuitar& guitar, const QString& shotName) {
        ASSERT_TRUE(guitar.ready()) << "no JACK server";
        ASSERT_NO_FATAL_FAILURE(start(shotName, {QStringLiteral("ONDREL_DRIVER=")}));
        ASSERT_TRUE(waitFor([&] { return guitar.plugIn() > 0; }, 20000)) << "the engine has no input on the server";
    }
    std::string title() const { return textOf(QStringLiteral("glass-bar-title-text")).value_or("none").toStdString(); }
    bool shows(const QString& name, int ms = 15000) {
        return waitFor([&] { return placeOf(name).has_value(); }, ms);
    }
    // Whether the page on top has come in under that title: one plain title shown, reading it.
    bool titled(const QString& title) {
        const QString name = QStringLiteral("glass-bar-title-text");
        return waitFor([&] { return placesOf(name).size() == 1 && textOf(name) == title; }, 15000);
    }
    // A screenshot once the page has settled: the places of its views the same in three looks
    // 300 ms apart (the places file follows the window every 200 ms), or after 10 s.
    void shot(const QString& name) {
        std::optional<QJsonValue> last;
        const QString named = words.shots + name;
        int same = 0;
        waitFor([&] {
            const std::optional<QJsonObject> now = read();
            const std::optional<QJsonValue> items =
                now ? std::optional<QJsonValue>(now->value(QStringLiteral("items"))) : std::nullopt;
            same = items && last && *items == *last ? same + 1 : 0;
            last = items;
            if (same < 2) QThread::msleep(300);
            return same >= 2 || !running();
        }, 10000);
        keep(named);
    }
    // "Next" on the theory page; the next step comes in.
    void next() {
        ASSERT_TRUE(clickOn(QStringLiteral("theory-next")));
        QThread::msleep(400);
    }
    // Through the theory subject's track and the node's map to the lesson of every step kind,
    // read to its end step by step.
    void readEveryStep(JackGuitar& guitar) {
    // The subject's track, under the subject's name.
    ASSERT_TRUE(shows(QStringLiteral("destination-lessons"), 30000));
    ASSERT_TRUE(clickOn(QStringLiteral("destination-lessons")));
    ASSERT_TRUE(shows(QStringLiteral("lessons-home"), 30000));
    ASSERT_TRUE(scrollTo(QStringLiteral("subject-theory"), QStringLiteral("lessons-home")));
    ASSERT_TRUE(clickOn(QStringLiteral("subject-theory")));
    EXPECT_TRUE(titled(words.theory)) << title();
    // The track's tile alone, the home's gone from sight.
    ASSERT_TRUE(waitFor([&] { return placesOf(QStringLiteral("map-n1")).size() == 1 && !placeOf(QStringLiteral("lessons-home")); }));
    shot(QStringLiteral("track_page.png"));
    // The node's map, and its lesson opened from there.
    ASSERT_TRUE(clickOn(QStringLiteral("map-n1")));
    EXPECT_TRUE(titled(words.map)) << title();
    ASSERT_TRUE(shows(QStringLiteral("open-lesson")));
    shot(QStringLiteral("focus_map.png"));
    ASSERT_TRUE(clickOn(QStringLiteral("open-lesson")));
    // The theory's page: its tab of the lesson page under the lesson's title, the introduction
    // and "Start".
    ASSERT_TRUE(shows(QStringLiteral("lesson-theory")));
    EXPECT_TRUE(titled(QStringLiteral("Every step"))) << title();
    ASSERT_TRUE(shows(QStringLiteral("theory-start")));
    shot(QStringLiteral("theory_intro.png"));
    ASSERT_TRUE(clickOn(QStringLiteral("theory-start")));

    // 1. text: its sentence and no working part.
    ASSERT_TRUE(shows(QStringLiteral("theory-step-text")));
    EXPECT_FALSE(placeOf(QStringLiteral("theory-part")).has_value());
    shot(QStringLiteral("step_text.png"));
    ASSERT_NO_FATAL_FAILURE(next());

    // 2. question: its three choices; the right one gets its verdict.
    ASSERT_TRUE(shows(QStringLiteral("choice-1")));
    EXPECT_TRUE(placeOf(QStringLiteral("choice-0")) && placeOf(QStringLiteral("choice-2")));
    EXPECT_FALSE(placeOf(QStringLiteral("theory-verdict")).has_value());
    ASSERT_TRUE(clickOn(QStringLiteral("choice-1")));
    EXPECT_TRUE(shows(QStringLiteral("theory-verdict")));
    shot(QStringLiteral("step_question.png"));
    ASSERT_NO_FATAL_FAILURE(next());

    // 3. listen: the line plays on the engine's guitar.
    ASSERT_TRUE(shows(QStringLiteral("listen")));
    EXPECT_TRUE(shows(QStringLiteral("tab-preview-tab")));
    const std::size_t played = messages(protocol, "> ", "play_guitar").size();
    ASSERT_TRUE(clickOn(QStringLiteral("listen")));
    EXPECT_TRUE(waitFor([&] { return messages(protocol, "> ", "play_guitar").size() > played; }, 10000));
    shot(QStringLiteral("step_listen.png"));
    ASSERT_NO_FATAL_FAILURE(next());

    // 4. audio: the kept example loads and plays in the engine.
    ASSERT_TRUE(shows(QStringLiteral("audio-play"), 20000)) << "the example did not load";
    const std::size_t sent = logText(protocol).size();
    ASSERT_TRUE(clickOn(QStringLiteral("audio-play")));
    EXPECT_TRUE(waitFor([&] { return logText(protocol).size() > sent; }, 10000));
    shot(QStringLiteral("step_audio.png"));
    ASSERT_NO_FATAL_FAILURE(next());

    // 5. fretboard and 6. circle: the tools under their text, taking their room.
    // The places file may still tell of the audio step's part for a moment: the fretboard's is the
    // one at least 300 high.
    EXPECT_TRUE(waitFor([&] {
        const std::optional<QRect> part = placeOf(QStringLiteral("theory-part"));
        return part && part->height() >= 300;
    }, 15000)) << placeOf(QStringLiteral("theory-part")).value_or(QRect()).height();
    shot(QStringLiteral("step_fretboard.png"));
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_TRUE(shows(QStringLiteral("circle-key-1"))) << "no circle";
    shot(QStringLiteral("step_circle.png"));
    ASSERT_NO_FATAL_FAILURE(next());

    // 7. setup: the lesson's set-up card.
    EXPECT_TRUE(shows(QStringLiteral("setup-card-0")));
    shot(QStringLiteral("step_setup.png"));
    ASSERT_NO_FATAL_FAILURE(next());

    // 8. play: the open A string played into the engine is heard and passes.
    ASSERT_TRUE(shows(QStringLiteral("pitch-note-0")));
    EXPECT_TRUE(shows(QStringLiteral("pitch-heard")));
    guitar.play(plucks(110.0, 6.0, 1.5, guitar.rate()));
    const bool passed = shows(QStringLiteral("pitch-passed"), 15000);
    shot(QStringLiteral("step_play.png"));
    EXPECT_TRUE(passed) << "the A string was not heard";
    guitar.quiet();
    ASSERT_NO_FATAL_FAILURE(next());

    // 9. sing: the note to sing and, with the engine's guitar, "Hear the notes".
    ASSERT_TRUE(shows(QStringLiteral("pitch-note-0")));
    EXPECT_TRUE(shows(QStringLiteral("pitch-hear")));
    EXPECT_TRUE(placeOf(QStringLiteral("pitch-shift")).has_value());
    shot(QStringLiteral("step_sing.png"));
    ASSERT_NO_FATAL_FAILURE(next());

    // 10. voice: the intervals drill that the lesson sets up, not the Repeat drill.
    ASSERT_TRUE(shows(QStringLiteral("voice-step-drill")));
    shot(QStringLiteral("step_voice.png"));
    ASSERT_NO_FATAL_FAILURE(next());

    // The end of the lesson.
    EXPECT_TRUE(shows(QStringLiteral("theory-completed")) || shows(QStringLiteral("theory-check")));
    shot(QStringLiteral("theory_end.png"));
    }

    // The workout's second exercise, "Last bar alone", heard on its own: the guitar plays that one
    // bar, the tab shows it with the cursor following the sound, and when the sound ends the
    // button listens again.
    void listenToTheLastBar() {
        const QString listen = QStringLiteral("listen-Last bar alone");
        ASSERT_TRUE(scrollTo(listen, QStringLiteral("workout-body")));
        const std::optional<QString> idle = textOf(listen);
        const std::size_t played = messages(protocol, "> ", "play_guitar").size();
        ASSERT_TRUE(clickOn(listen));
        ASSERT_TRUE(waitFor([&] { return messages(protocol, "> ", "play_guitar").size() > played; }, 10000));
        const QJsonObject sent = messages(protocol, "> ", "play_guitar").back();
        EXPECT_EQ(sent.value(QStringLiteral("notes")).toArray().size(), 4) << "not the one bar of four notes";
        EXPECT_TRUE(waitFor([&] { return textOf(listen) != idle; }, 5000)) << "the button does not stop";
        QThread::msleep(1500);
        keep(words.shots + QStringLiteral("workout_listening.png"));
        // Four beats at 60: the sound ends after four seconds.
        EXPECT_TRUE(waitFor([&] { return textOf(listen) == idle; }, 15000)) << "the preview outlasts its sound";
        shot(QStringLiteral("workout_after_listening.png"));
    }

    // The run of the workout whose first two rounds alone are played, to its end and after.
    void runTwoRounds(JackGuitar& guitar) {
    ASSERT_NO_FATAL_FAILURE(openFromTile("n2"));
    ASSERT_TRUE(shows(QStringLiteral("workout-body")));
    // The lesson page on its Practice tab, under the workout's title.
    EXPECT_TRUE(titled(QStringLiteral("Open string"))) << title();
    shot(QStringLiteral("workout_page.png"));
    ASSERT_NO_FATAL_FAILURE(listenToTheLastBar());
    ASSERT_TRUE(scrollTo(QStringLiteral("run-start"), QStringLiteral("workout-body")));
    // The count-in starts with the engine's metronome on: one bar of four at 60, then two rounds
    // of two bars at 60. The open E string is struck on every beat of those from the first click
    // the guitar hears, and then no more.
    ASSERT_TRUE(waitFor([&] { return guitar.listen() > 0; }, 20000)) << "the engine has no output on the server";
    guitar.playOnClick(plucks(82.41, 4.0 + 2 * 8.0 - 0.5, 1.0, guitar.rate()));
    ASSERT_TRUE(clickOn(QStringLiteral("run-start")));
    ASSERT_TRUE(shows(QStringLiteral("run-page")));
    ASSERT_TRUE(waitFor([&] { return guitar.done(); }, 60000)) << shortLines(logText(protocol));
    keep(QStringLiteral("run_played.png"));
    guitar.quiet();
    // The rest is not played: the run goes to its end.
    ASSERT_TRUE(shows(QStringLiteral("run-done-close"), 120000));
    shot(QStringLiteral("run_end.png"));
    ASSERT_TRUE(clickOn(QStringLiteral("run-done-close")));
    ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("run-page")).has_value(); }, 10000));
    // Best tempos: 60 for the first exercise, whose rounds at 70 were not played; none for the second.
    ASSERT_TRUE(waitFor([&] { return progress().contains(QStringLiteral("best")); }, 10000));
    const QJsonObject best = progress().value(QStringLiteral("best")).toObject().value(QStringLiteral("w")).toObject();
    EXPECT_EQ(best.value(QStringLiteral("0")).toDouble(), 60.0);
    EXPECT_FALSE(best.contains(QStringLiteral("1")));
    // The practice is kept, not finished: the workout is not completed and has no place among the
    // achievements.
    const QJsonArray log = progress().value(QStringLiteral("log")).toArray();
    ASSERT_EQ(log.size(), 1);
    EXPECT_FALSE(log[0].toObject().value(QStringLiteral("finished")).toBool());
    ASSERT_TRUE(scrollTo(QStringLiteral("best-0"), QStringLiteral("workout-body"), true));
    EXPECT_FALSE(placeOf(QStringLiteral("best-1")).has_value());
    shot(QStringLiteral("workout_after_run.png"));
    // The Hall of Fame stays empty.
    ASSERT_TRUE(clickOn(QStringLiteral("destination-achievements")));
    EXPECT_TRUE(shows(QStringLiteral("achievements-empty")));
    EXPECT_FALSE(placeOf(QStringLiteral("fame-w")).has_value());
    EXPECT_FALSE(placeOf(QStringLiteral("achievements-list")).has_value());
    shot(QStringLiteral("achievements_after_run.png"));
    }

    // The timed workout from its tile, run to its end with the take played from the first click
    // the guitar hears; the run's closing line of rounds passed and not, as the end shows it.
    QString runTimedRounds(JackGuitar& guitar, const QString& shotName, bool fromHome) {
        if (fromHome) {
            openFromTile("n2");
            if (::testing::Test::HasFatalFailure()) return {};
        }
        if (!shows(QStringLiteral("workout-body")) || !scrollTo(QStringLiteral("run-start"), QStringLiteral("workout-body"))) {
            ADD_FAILURE() << "no workout to start";
            return {};
        }
        guitar.playOnClick(timedRounds(guitar.rate()));
        if (!clickOn(QStringLiteral("run-start")) || !shows(QStringLiteral("run-page"))) {
            ADD_FAILURE() << "the run does not open";
            return {};
        }
        EXPECT_TRUE(waitFor([&] { return !guitar.waitingForClick(); }, 20000)) << "no click heard";
        // Each bar's verdict as the run showed it, told should the rounds not be what was played.
        QStringList bars;
        const bool ended = waitFor([&] {
            const QString bar = textOf(QStringLiteral("run-heard")).value_or(QString());
            if (!bar.isEmpty() && (bars.isEmpty() || bars.last() != bar)) bars << bar;
            return placeOf(QStringLiteral("run-done-close")).has_value();
        }, 90000);
        if (!ended) {
            ADD_FAILURE() << "the run does not end; its bars: " << bars.join(QStringLiteral(" | ")).toStdString();
            return {};
        }
        const QString rounds = textOf(QStringLiteral("run-heard")).value_or(QString());
        // The run ran out by itself, however its rounds were played.
        EXPECT_EQ(textOf(QStringLiteral("run-status")).value_or(QString()).toStdString(), words.wellDone.toStdString());
        if (rounds != words.timedRounds)
            std::fprintf(stderr, "the run heard: %s (the server ran %llu frames without the guitar)\n",
                         qPrintable(bars.join(QStringLiteral(" | "))), static_cast<unsigned long long>(guitar.missed()));
        shot(shotName);
        guitar.quiet();
        EXPECT_TRUE(clickOn(QStringLiteral("run-done-close")));
        EXPECT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("run-page")).has_value(); }, 10000));
        return rounds;
    }

    // The places of the run page's buttons now shown, kept in `seen`: a button seen before at
    // another place fails, told with what had just changed.
    void expectButtonsInPlace(std::map<QString, QRect>& seen, const char* when) {
        static const QStringList names{
            "run-close",       "run-fullscreen",   "run-listen",    "run-notation", "run-slot-restart", "run-slot-back",
            "run-slot-main",   "run-slot-forward", "run-slot-stop", "run-restart",  "run-back",         "run-pause",
            "run-forward",     "run-skip-rest",    "loop-delete"};
        // Each look waits for the window to settle: the places file follows it every 200 ms.
        shot(QStringLiteral("run_places_") + QString::fromLatin1(when).replace(QLatin1Char(' '), QLatin1Char('_')) +
             QStringLiteral(".png"));
        for (const QString& name : names) {
            const std::optional<QRect> at = placeOf(name);
            if (!at) continue;
            const auto [kept, first] = seen.emplace(name, *at);
            EXPECT_TRUE(first || kept->second == *at)
                << name.toStdString() << " moved when " << when << ": from " << kept->second.x() << "," << kept->second.y()
                << " to " << at->x() << "," << at->y();
        }
    }

    // The program from the home's shelf: its page, started, its first step done by reading
    // nothing but marked, its second skipped; the home's cards agree with it.
    void followTheProgram() {
        ASSERT_TRUE(shows(QStringLiteral("destination-lessons"), 30000));
        ASSERT_TRUE(clickOn(QStringLiteral("destination-lessons")));
        ASSERT_TRUE(shows(QStringLiteral("lessons-home"), 30000));
        ASSERT_TRUE(scrollTo(QStringLiteral("program-p"), QStringLiteral("lessons-home")));
        ASSERT_TRUE(clickOn(QStringLiteral("program-p")));
        EXPECT_TRUE(titled(QStringLiteral("Two days"))) << title();
        ASSERT_TRUE(shows(QStringLiteral("program-start")));
        // A day titled as its heading reads anyway shows its heading once.
        EXPECT_EQ(textOf(QStringLiteral("program-day-0")).value_or(QString()), words.dayOne);
        shot(QStringLiteral("program_page.png"));
        ASSERT_TRUE(clickOn(QStringLiteral("program-start")));
        ASSERT_TRUE(waitFor([&] { return textOf(QStringLiteral("program-status")) == words.underWay; }))
            << textOf(QStringLiteral("program-status")).value_or("none").toStdString();
        shot(QStringLiteral("program_started.png"));
        // Back home: the Today card and the shelf's card tell of the program under way.
        ASSERT_TRUE(clickOn(QStringLiteral("glass-bar-back")));
        ASSERT_TRUE(shows(QStringLiteral("lessons-home"), 30000));
        // The home is still scrolled down to the shelf: the Today card stands above it, its day line
        // in sight once the wheel has brought up more than the card's lower edge.
        ASSERT_TRUE(scrollTo(QStringLiteral("program-today-day"), QStringLiteral("lessons-home"), true));
        EXPECT_TRUE(textOf(QStringLiteral("program-today-day")).value_or(QString()).endsWith(words.dayOneOfTwo))
            << textOf(QStringLiteral("program-today-day")).value_or("none").toStdString();
        ASSERT_TRUE(scrollTo(QStringLiteral("program-meta-p"), QStringLiteral("lessons-home")));
        EXPECT_TRUE(textOf(QStringLiteral("program-meta-p")).value_or(QString()).contains(words.underWay))
            << textOf(QStringLiteral("program-meta-p")).value_or("none").toStdString();
        shot(QStringLiteral("home_program_under_way.png"));
        // The list's card of the program: started too.
        if (shows(QStringLiteral("lessons-view-list"), 2000)) {
            ASSERT_TRUE(clickOn(QStringLiteral("lessons-view-list")));
            ASSERT_TRUE(shows(QStringLiteral("lessons-list")));
            ASSERT_TRUE(scrollTo(QStringLiteral("card-status-p"), QStringLiteral("lessons-list")));
            EXPECT_TRUE(textOf(QStringLiteral("card-status-p")).value_or(QString()).startsWith(words.inProgress))
                << textOf(QStringLiteral("card-status-p")).value_or("none").toStdString();
            shot(QStringLiteral("list_program_under_way.png"));
            ASSERT_TRUE(scrollTo(QStringLiteral("card-p"), QStringLiteral("lessons-list")));
            ASSERT_TRUE(clickOn(QStringLiteral("card-p")));
        } else {
            ASSERT_TRUE(clickOn(QStringLiteral("program-p")));
        }
        // The second day, its one step skipped: settled, without the mark of a day done.
        ASSERT_TRUE(shows(QStringLiteral("program-status")));
        ASSERT_TRUE(scrollTo(QStringLiteral("skip-1.0"), QStringLiteral("program-scroll")));
        ASSERT_TRUE(clickOn(QStringLiteral("skip-1.0")));
        EXPECT_TRUE(shows(QStringLiteral("program-day-skipped-1")));
        EXPECT_FALSE(placeOf(QStringLiteral("program-day-done-1")).has_value());
        shot(QStringLiteral("program_skipped_day.png"));
    }

    // The progress record of the app's store, or an empty object.
    QJsonObject progress() const {
        QFile file(home.filePath(QStringLiteral("Documents/ondrel/data/progress.json")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    // The home's catalogue: the lesson of every step kind and its medium, the workout, the program.
    void keepEveryKind() {
        std::vector<float> tone(48000);
        for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.3 * std::sin(2 * pi * 440.0 * i / 48000.0));
        const QByteArray medium = wavOf(tone);
        ASSERT_NO_FATAL_FAILURE(keepCatalogue(
            releaseOf(Json::array({ondrel::app::testing::everyStepLesson("t", shaOf(medium).toStdString()), workout(), program()})),
            medium));
    }

    const Words& words = *GetParam();
};

TEST_P(StudioLessons, aTheoryLessonOfEveryStepKindShowsAndWorksStepByStep) {
    ASSERT_NO_FATAL_FAILURE(keepEveryKind());
    JackGuitar guitar;
    ASSERT_NO_FATAL_FAILURE(startPlayedBy(guitar, QStringLiteral("lessons_start.png")));
    ASSERT_NO_FATAL_FAILURE(readEveryStep(guitar));
    expectNoScreenFault();
}

TEST_P(StudioLessons, aRunWhoseFirstTwoRoundsAloneArePlayedEndsWithoutSuccess) {
    ASSERT_NO_FATAL_FAILURE(keepCatalogue(
        releaseOf(Json::array({Json{{"id", "t"}, {"kind", "theory"}, {"title", "Open strings"}}, workout()}))));
    JackGuitar guitar;
    ASSERT_NO_FATAL_FAILURE(startPlayedBy(guitar, QStringLiteral("run_start.png")));
    ASSERT_NO_FATAL_FAILURE(runTwoRounds(guitar));
    expectNoScreenFault();
}

TEST_P(StudioLessons, notesOnTheClickLateAndWrongAreJudgedAlikeIdleAndWithEveryCoreBusy) {
    const Json timed{{"id", "w"},
                     {"kind", "workout"},
                     {"title", "On the click"},
                     {"theory", "t"},
                     {"exercises", Json::array({Json{{"title", "Four on the click"},
                                                     {"tab", {{"bars", Json::array({"6.0 6.0 6.0 6.0"})}}},
                                                     {"tempo", {{"from", 60}}},
                                                     {"reps", 3}}})}};
    ASSERT_NO_FATAL_FAILURE(keepCatalogue(releaseOf(Json::array({Json{{"id", "t"}, {"kind", "theory"}, {"title", "Open strings"}}, timed}))));
    JackGuitar guitar;
    ASSERT_NO_FATAL_FAILURE(startPlayedBy(guitar, QStringLiteral("timing_start.png")));
    ASSERT_TRUE(waitFor([&] { return guitar.listen() > 0; }, 20000)) << "the engine has no output on the server";
    const QString idle = runTimedRounds(guitar, QStringLiteral("timing_idle_end.png"), true);
    EXPECT_EQ(idle.toStdString(), words.timedRounds.toStdString());
    QString loaded;
    {
        BusyCores busy;
        ASSERT_GT(busy.count(), 0u);
        loaded = runTimedRounds(guitar, QStringLiteral("timing_loaded_end.png"), false);
    }
    EXPECT_EQ(loaded.toStdString(), words.timedRounds.toStdString()) << "idle: " << idle.toStdString();
    // Only the round played right counts for the best tempo.
    ASSERT_TRUE(waitFor([&] { return progress().contains(QStringLiteral("best")); }, 10000));
    EXPECT_EQ(progress().value(QStringLiteral("best")).toObject().value(QStringLiteral("w")).toObject().value(QStringLiteral("0")).toDouble(), 60.0);
    expectNoScreenFault();
}

TEST_P(StudioLessons, theRunPagesButtonsStayWhereTheyStoodAndStopStopsInEveryPhase) {
    ASSERT_NO_FATAL_FAILURE(keepCatalogue(
        releaseOf(Json::array({Json{{"id", "t"}, {"kind", "theory"}, {"title", "Open strings"}}, workout()}))));
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("run_places_start.png")));
    ASSERT_NO_FATAL_FAILURE(openFromTile("n2"));
    ASSERT_TRUE(shows(QStringLiteral("workout-body")));
    ASSERT_TRUE(scrollTo(QStringLiteral("run-start"), QStringLiteral("workout-body")));
    ASSERT_TRUE(clickOn(QStringLiteral("run-start")));
    ASSERT_TRUE(shows(QStringLiteral("run-page")));
    std::map<QString, QRect> seen;
    auto status = [&] { return textOf(QStringLiteral("run-status")).value_or(QString()); };
    // Playing: Restart, Pause and Stop.
    ASSERT_TRUE(waitFor([&] { return status().contains(QStringLiteral("bpm")); }, 30000)) << status().toStdString();
    ASSERT_NO_FATAL_FAILURE(expectButtonsInPlace(seen, "playing"));
    const std::optional<QRect> stop = placeOf(QStringLiteral("run-slot-stop"));
    ASSERT_TRUE(stop);
    // Paused: the bar buttons come in and Pause reads Play; nothing else moves.
    ASSERT_TRUE(clickOn(QStringLiteral("run-pause")));
    ASSERT_TRUE(shows(QStringLiteral("run-back")));
    ASSERT_NO_FATAL_FAILURE(expectButtonsInPlace(seen, "paused"));
    const std::optional<QString> barBefore = textOf(QStringLiteral("run-bar"));
    ASSERT_TRUE(clickOn(QStringLiteral("run-forward")));
    ASSERT_TRUE(waitFor([&] { return textOf(QStringLiteral("run-bar")) != barBefore; }));
    ASSERT_NO_FATAL_FAILURE(expectButtonsInPlace(seen, "a bar on"));
    // A loop chosen on the tablature: its chip comes and reads otherwise at each tap.
    const std::optional<QRect> tab = steadyPlaceOf(QStringLiteral("run-tab"));
    ASSERT_TRUE(tab);
    clickAt(QPoint(tab->left() + tab->width() / 4, tab->center().y()));
    ASSERT_TRUE(shows(QStringLiteral("loop-choosing")));
    ASSERT_NO_FATAL_FAILURE(expectButtonsInPlace(seen, "choosing a loop"));
    clickAt(QPoint(tab->left() + tab->width() / 4, tab->center().y()));
    ASSERT_TRUE(shows(QStringLiteral("loop")));
    ASSERT_NO_FATAL_FAILURE(expectButtonsInPlace(seen, "looping"));
    ASSERT_TRUE(clickOn(QStringLiteral("loop-delete")));
    ASSERT_TRUE(shows(QStringLiteral("loop-hint")));
    // Listening off: the heard line goes.
    ASSERT_TRUE(clickOn(QStringLiteral("run-listen")));
    ASSERT_NO_FATAL_FAILURE(expectButtonsInPlace(seen, "not listening"));
    // Playing again, then Stop clicked where it stood while playing.
    ASSERT_TRUE(clickOn(QStringLiteral("run-pause")));
    ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("run-back")).has_value(); }));
    ASSERT_NO_FATAL_FAILURE(expectButtonsInPlace(seen, "playing again"));
    ASSERT_TRUE(clickOn(QStringLiteral("run-pause")));
    ASSERT_TRUE(shows(QStringLiteral("run-back")));
    clickAt(stop->center());
    EXPECT_TRUE(waitFor([&] { return status() == words.stopped; })) << status().toStdString();
    ASSERT_TRUE(shows(QStringLiteral("run-done-close")));
    shot(QStringLiteral("run_places_stopped.png"));
    ASSERT_TRUE(clickOn(QStringLiteral("run-done-close")));
    expectNoScreenFault();
}

// A theory lesson read to its end from the program under way counts at once for its step.
TEST_P(StudioLessons, aTheoryLessonReadFromTheProgramCountsForItsStep) {
    auto theory = [](const char* id, const char* title) {
        return Json{{"id", id},
                    {"kind", "theory"},
                    {"title", title},
                    {"steps", Json::array({Json{{"type", "text"}, {"text", "One."}}, Json{{"type", "text"}, {"text", "Two."}}})}};
    };
    const Json program{{"id", "p"},
                       {"kind", "program"},
                       {"title", "Two days"},
                       {"summary", "Read, then read again."},
                       {"days", Json::array({Json{{"steps", Json::array({Json{{"item", "t1"}}})}},
                                             Json{{"steps", Json::array({Json{{"item", "t2"}}})}}})}};
    // A theory lesson the reader refuses, and the workout that names it: both told with their reason.
    Json refused = theory("t-bad", "Refused");
    refused["steps"] = Json::array({Json{{"type", "riddle"}, {"text", "?"}}});
    Json workout = StudioLessons::workout();
    workout["id"] = "w-bad";
    workout["theory"] = "t-bad";
    ASSERT_NO_FATAL_FAILURE(keepCatalogue(
        releaseOf(Json::array({theory("t1", "Two steps"), theory("t2", "Two more"), program, refused, workout}))));
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("program_read_start.png")));
    ASSERT_TRUE(shows(QStringLiteral("destination-lessons"), 30000));
    ASSERT_TRUE(clickOn(QStringLiteral("destination-lessons")));
    ASSERT_TRUE(shows(QStringLiteral("lessons-home"), 30000));
    ASSERT_TRUE(scrollTo(QStringLiteral("lessons-problems"), QStringLiteral("lessons-home")));
    const QString problems = textOf(QStringLiteral("lessons-problems")).value_or(QString());
    EXPECT_TRUE(problems.contains(QStringLiteral("t-bad: unsupported theory step `riddle`")) &&
                problems.contains(QStringLiteral("w-bad: its `theory` names no theory lesson `t-bad`")))
        << problems.toStdString();
    shot(QStringLiteral("home_refused_lessons.png"));
    ASSERT_TRUE(scrollTo(QStringLiteral("program-p"), QStringLiteral("lessons-home"), true));
    ASSERT_TRUE(clickOn(QStringLiteral("program-p")));
    ASSERT_TRUE(shows(QStringLiteral("program-start")));
    ASSERT_TRUE(clickOn(QStringLiteral("program-start")));
    ASSERT_TRUE(waitFor([&] { return textOf(QStringLiteral("program-status")) == words.underWay; }));
    // The first day's lesson, opened from its step and read to its end.
    ASSERT_TRUE(clickOn(QStringLiteral("step-0.0")));
    ASSERT_TRUE(shows(QStringLiteral("theory-start")));
    ASSERT_TRUE(clickOn(QStringLiteral("theory-start")));
    ASSERT_TRUE(shows(QStringLiteral("theory-step-text")));
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_NO_FATAL_FAILURE(next());
    ASSERT_TRUE(shows(QStringLiteral("theory-completed")));
    shot(QStringLiteral("program_read_lesson_end.png"));
    ASSERT_TRUE(clickOn(QStringLiteral("theory-close")));
    ASSERT_TRUE(shows(QStringLiteral("program-status")));
    const QString standing = QStringLiteral("standing-0.0");
    EXPECT_TRUE(waitFor([&] { return textOf(standing).value_or(QString()).endsWith(words.stepDone); }))
        << textOf(standing).value_or("none").toStdString();
    EXPECT_TRUE(textOf(QStringLiteral("program-progress")).value_or(QString()).startsWith(QStringLiteral("1 ")))
        << textOf(QStringLiteral("program-progress")).value_or("none").toStdString();
    shot(QStringLiteral("program_read_step_done.png"));
    // The lesson has its row in the Hall of Fame.
    ASSERT_TRUE(clickOn(QStringLiteral("destination-achievements")));
    EXPECT_TRUE(shows(QStringLiteral("fame-t1")));
    shot(QStringLiteral("achievements_theory_done.png"));
    expectNoScreenFault();
}

TEST_P(StudioLessons, aProgramShowsItsDaysAndTheHomesCardsAgreeWithIt) {
    ASSERT_NO_FATAL_FAILURE(keepEveryKind());
    ASSERT_NO_FATAL_FAILURE(start(QStringLiteral("program_start.png")));
    ASSERT_NO_FATAL_FAILURE(followTheProgram());
    expectNoScreenFault();
}

INSTANTIATE_TEST_SUITE_P(InBothLanguages, StudioLessons, ::testing::Values(&english, &french),
                         [](const ::testing::TestParamInfo<const Words*>& info) {
                             return info.param == &english ? std::string("English") : std::string("French");
                         });

}  // namespace
