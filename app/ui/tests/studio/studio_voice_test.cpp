// Recording a voice take in the whole app, as a singer does it: ondrel_studio with the real engine
// host on the JACK server, a voice (a steady A3) played into the host's inputs by a JACK client of
// the test, and XTest clicks at the places the test mode reports. While the take records, the Take
// tab's "Recording…" counts up with the take; the take that the engine sends lasts as long as the
// singer recorded; a note typed on the take shows in its report. A kept take played from the kept
// takes dialog is stored once and then left alone. The screenshots go to $ONDREL_SHOTS (else the
// build folder's shots/).
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "app/ui/tests/studio/studio_fixture.hpp"
#include "app/ui/tests/studio/studio_jack_player.hpp"
#include "app/ui/tests/studio/studio_rig.hpp"

namespace {

using namespace ondrel::studio_testing;

// A steady A3 (220 Hz) of half a minute, more than a take lasts.
std::vector<float> sungA3(int rate) {
    std::vector<float> samples(static_cast<std::size_t>(rate) * 30);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 220.0 * static_cast<double>(i) / rate));
    return samples;
}

class StudioVoice : public StudioRig {
protected:
    // The app on the real host with a sung A3 in its input, the Voice page chosen.
    void singOnTheVoicePage(const char* shot) {
        ASSERT_TRUE(singer.ready()) << "no JACK server";
        ASSERT_NO_FATAL_FAILURE(startOnHost(shot));
        ASSERT_TRUE(waitFor([&] { return singer.plugIn() > 0; }, 10000)) << "the host has no input on the server";
        singer.play(sungA3(singer.rate()));
        ASSERT_TRUE(clickOn(QStringLiteral("destination-voice")));
    }

    JackGuitar singer;
};

// Whether the engine said done to the app's request of that type after the first `before` of them.
bool answered(const QString& protocol, const char* type, std::size_t before) {
    const std::vector<QJsonObject> sent = messages(protocol, "> ", type);
    if (sent.size() <= before) return false;
    const qint64 id = sent[before].value(QStringLiteral("id")).toInteger(-1);
    for (const QJsonObject& done : messages(protocol, "< ", "done"))
        if (done.value(QStringLiteral("request")).toInteger(-2) == id) return true;
    return false;
}

// The seconds that a "Recording… 4.87 s" reads, or none.
std::optional<double> recordedSeconds(const QString& text) {
    static const QRegularExpression number(QStringLiteral("([0-9]+(?:\\.[0-9]+)?) s$"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toDouble();
}

TEST_F(StudioVoice, aTakeCountsUpWhileItRecordsAndLastsAsLongAsItWasRecorded) {
    ASSERT_NO_FATAL_FAILURE(singOnTheVoicePage("voice_start.png"));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("voice-take-tab")).has_value(); }, 20000));
    ASSERT_TRUE(clickOn(QStringLiteral("voice-take-tab")));
    ASSERT_TRUE(waitFor([&] { return textOf(QStringLiteral("take-record")).has_value(); }, 20000));

    // Record until "Recording…" reads five seconds, reading it as it goes: each new value the
    // moment the window shows it (the places file is written within 200 ms of a change). The
    // singer's frame count brackets the take on the server's audio clock: the engine starts it
    // after Record is pressed and before it says done, and ends it after Stop is pressed and
    // before the take comes.
    const std::optional<QRect> button = steadyPlaceOf(QStringLiteral("take-record"));
    ASSERT_TRUE(button);
    const std::size_t asked = messages(protocol, "> ", "record_voice").size();
    const std::uint64_t pressed = singer.frames();
    clickAt(button->center());
    ASSERT_TRUE(waitFor([&] { return answered(protocol, "record_voice", asked); }, 30000)) << shortLines(logText(protocol));
    const std::uint64_t started = singer.frames();
    std::vector<double> readings;
    const auto look = [&] {
        if (const std::optional<QString> text = textOf(QStringLiteral("take-recording")))
            if (const std::optional<double> seconds = recordedSeconds(*text);
                seconds && (readings.empty() || readings.back() != *seconds)) {
                readings.push_back(*seconds);
                return true;
            }
        return false;
    };
    bool shot = false;
    // Stop the moment a value of five seconds or more shows, so that it is the last one the
    // singer read.
    ASSERT_TRUE(waitFor([&] {
        const bool fresh = look();
        if (!shot && !readings.empty() && readings.back() > 3) {
            keep(QStringLiteral("voice_take_recording.png"));
            shot = true;
        }
        return fresh && readings.back() >= 5;
    }, 120000)) << "Recording… read " << (readings.empty() ? -1 : readings.back()) << " s";
    const std::uint64_t stopped = singer.frames();
    clickAt(button->center());

    ASSERT_TRUE(waitFor([&] { return !messages(protocol, "< ", "voice_take").empty(); }, 30000))
        << shortLines(logText(protocol));
    const std::uint64_t came = singer.frames();
    const double take = messages(protocol, "< ", "voice_take").back().value(QStringLiteral("seconds")).toDouble();
    ASSERT_GE(readings.size(), 4u) << "Recording… read only " << readings.size() << " values";
    for (std::size_t i = 1; i < readings.size(); ++i) EXPECT_GT(readings[i], readings[i - 1]) << i;
    // The readout is the take's own count: the take holds at least what it last read (to its
    // hundredths).
    EXPECT_GE(take + 0.005, readings.back()) << "the readout ran ahead of the take";
    // A cycle or two either way: the engine and the singer run in the same cycles, in either order.
    const double rate = singer.rate();
    const double slack = 0.01;
    EXPECT_GE(take + slack, static_cast<double>(stopped - started) / rate) << "the take is shorter than its recording";
    EXPECT_LE(take - slack, static_cast<double>(came - pressed) / rate) << "the take is longer than its recording";
    std::cout << "voice take " << take << " s, recorded between " << static_cast<double>(stopped - started) / rate
              << " and " << static_cast<double>(came - pressed) / rate << " s of the server's clock, last readout "
              << readings.back() << " s, " << readings.size() << " readout values\n";

    ASSERT_TRUE(waitFor([&] { return !messages(protocol, "< ", "voice_report").empty(); }, 30000));
    // The report panel shows the analysis, not "Analysing the take…".
    EXPECT_TRUE(waitFor([&] { return placeOf(QStringLiteral("take-section-intonation")).has_value(); }, 20000));
    keepSteady(QStringLiteral("voice_take_recorded.png"));

    // A note on the take is typed straight into the dialog that asks for it, with no click in its
    // field first, and Enter keeps it.
    ASSERT_TRUE(clickOn(QStringLiteral("take-annotate")));
    ASSERT_TRUE(steadyPlaceOf(QStringLiteral("take-annotation-text")).has_value()) << "no dialog for the note";
    const QString note = QStringLiteral("breathe before the long note");
    type(note);
    press(XK_Return);
    EXPECT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("take-annotation-text")).has_value(); }, 60000))
        << "the note's dialog stayed open";
    EXPECT_TRUE(waitFor([&] { return textOf(QStringLiteral("take-annotation-text-0")) == note; }, 60000))
        << "the take's notes do not show what was typed";
    keepSteady(QStringLiteral("voice_take_annotated.png"));
    EXPECT_EQ(screenFaults(QString::fromUtf8(process.readAllStandardError())), "");
}

// Following a melody on the Pitch tab records a take against it; "See it" opens that take in the
// Take tab, with the melody drawn where the Pitch tab drew it.
TEST_F(StudioVoice, aFollowTakeOpensInTheTakeTabWithItsMelody) {
    ASSERT_NO_FATAL_FAILURE(singOnTheVoicePage("voice_follow_start.png"));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("voice-melody")).has_value(); }, 20000));
    // The melody menu: its third figure (five notes), picked with the keys as the open list takes them.
    ASSERT_TRUE(clickOn(QStringLiteral("voice-melody")));
    QThread::msleep(400);
    for (int i = 0; i < 3; ++i) press(XK_Down);
    press(XK_Return);
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("voice-follow")).has_value(); }, 60000))
        << "no Follow button after choosing a melody";
    ASSERT_TRUE(clickOn(QStringLiteral("voice-follow")));
    ASSERT_TRUE(waitFor([&] { return textOf(QStringLiteral("voice-follow-recording")).has_value(); }, 20000))
        << shortLines(logText(protocol));
    // Halfway through the melody: its notes on the trace, the sung A3 against them.
    QThread::msleep(8000);
    keep(QStringLiteral("voice_follow_pitch.png"));

    // The melody ends 4 + 10 s after Follow; then the take comes and its report.
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("voice-follow-open")).has_value(); }, 40000))
        << shortLines(logText(protocol));
    ASSERT_TRUE(waitFor([&] { return !messages(protocol, "< ", "voice_report").empty(); }, 30000));
    const QJsonObject report = messages(protocol, "< ", "voice_report").back().value(QStringLiteral("report")).toObject();
    const QJsonArray targets = report.value(QStringLiteral("target_notes")).toArray();
    ASSERT_FALSE(targets.isEmpty()) << "the follow take has no target notes";
    EXPECT_EQ(targets.first().toArray().at(2).toDouble(), 57.0) << "the melody starts on A3";
    ASSERT_TRUE(clickOn(QStringLiteral("voice-follow-open")));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("take-canvas")).has_value(); }, 20000))
        << "the Take tab shows no take";
    // The intonation card stands below the remarks, which are as many as the take gives, so that it
    // may lie below the report panel's edge: the panel is scrolled down until it comes into sight.
    EXPECT_TRUE(waitFor([&] {
        if (placeOf(QStringLiteral("take-section-intonation"))) return true;
        if (const std::optional<QRect> panel = placeOf(QStringLiteral("take-report-panel"))) {
            wheelDown(display, QPoint(window->x + panel->center().x(), window->y + panel->bottom() - 40), 3);
        }
        QThread::msleep(300);
        return false;
    }, 20000));
    // The pointer off the transport, where "See it" stood, so that no tooltip covers the take.
    XTestFakeMotionEvent(display, 0, window->x + window->width - 4, window->y + 4, 0);
    XSync(display, False);
    keepSteady(QStringLiteral("voice_follow_take.png"));
    EXPECT_EQ(screenFaults(QString::fromUtf8(process.readAllStandardError())), "");
}

// A kept take played from the kept takes dialog is a second take of the same voice, which the
// engine analyses afresh: its report is stored with the voice once, and then the voice is left
// alone while the tab stands idle, the engine's meters coming in all the while (the take that was
// kept and the one opened from it once handed the voice their reports in turn, rewriting it at
// every message of the engine).
TEST_F(StudioVoice, aKeptTakePlayedFromTheDialogIsStoredOnceAndThenLeftAlone) {
    ASSERT_NO_FATAL_FAILURE(singOnTheVoicePage("voice_kept_start.png"));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("voice-take-tab")).has_value(); }, 20000));
    ASSERT_TRUE(clickOn(QStringLiteral("voice-take-tab")));
    ASSERT_TRUE(waitFor([&] { return textOf(QStringLiteral("take-record")).has_value(); }, 20000));
    ASSERT_TRUE(clickOn(QStringLiteral("take-record")));
    ASSERT_TRUE(waitFor([&] {
        const std::optional<QString> text = textOf(QStringLiteral("take-recording"));
        const std::optional<double> seconds = text ? recordedSeconds(*text) : std::nullopt;
        return seconds && *seconds >= 2;
    }, 20000));
    ASSERT_TRUE(clickOn(QStringLiteral("take-record")));
    ASSERT_TRUE(waitFor([&] { return !messages(protocol, "< ", "voice_report").empty(); }, 30000));

    // Keep it: the kept takes shelf holds one voice.
    ASSERT_TRUE(clickOn(QStringLiteral("take-keep")));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("take-is-kept")).has_value(); }, 20000));
    const QDir takes(home.filePath(QStringLiteral(".local/share/ondrel/takes")));
    const QStringList ids = takes.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(ids.size(), 1) << ids.join(QLatin1Char(' ')).toStdString();
    const QString id = ids.front();
    const std::filesystem::path stored = takes.filePath(id + QStringLiteral("/voice.json")).toStdString();

    // Open the kept takes dialog, unfold the take and play it.
    ASSERT_TRUE(clickOn(QStringLiteral("take-kept")));
    ASSERT_TRUE(clickOn(QStringLiteral("kept-open-") + id));
    const QString play = QStringLiteral("kept-play-") + id;
    ASSERT_TRUE(waitFor([&] {
        const std::optional<QRect> button = placeOf(play);
        const std::optional<QRect> list = placeOf(QStringLiteral("kept-list"));
        if (!button || !list) return false;
        if (list->contains(*button)) return true;
        wheelDown(display, QPoint(window->x + list->center().x(), window->y + list->center().y()), 3);
        QThread::msleep(300);
        return false;
    }, 20000)) << "the take's Play button never came into sight";
    ASSERT_TRUE(clickOn(play));
    ASSERT_TRUE(waitFor([&] { return messages(protocol, "< ", "voice_report").size() >= 2; }, 30000))
        << "the engine did not analyse the opened take";
    keep(QStringLiteral("voice_kept_played.png"));

    // The opened take's report reaches the voice; from then on the voice is not written again,
    // over seconds of the engine's meters (which the protocol log leaves out), each of which the
    // shelf hears.
    std::error_code error;
    QThread::msleep(2000);
    const auto written = std::filesystem::last_write_time(stored, error);
    ASSERT_FALSE(error) << error.message();
    QThread::msleep(3000);
    EXPECT_EQ(std::filesystem::last_write_time(stored, error), written)
        << "the kept voice was written again while the tab stood idle";
    EXPECT_TRUE(running());
    EXPECT_EQ(screenFaults(QString::fromUtf8(process.readAllStandardError())), "");
}

}  // namespace
