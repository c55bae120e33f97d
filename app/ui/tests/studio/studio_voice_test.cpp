// Recording a voice take in the whole app, as a singer does it: ondrel_studio with the real engine
// host on the JACK server, a voice (a steady A3) played into the host's inputs by a JACK client of
// the test, and XTest clicks at the places the test mode reports. While the take records, the Take
// tab's "Recording…" counts up with the take; the take that the engine sends lasts as long as the
// singer recorded. The screenshots go to $ONDREL_SHOTS (else the build folder's shots/).
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

#include "app/ui/tests/studio/studio_fixture.hpp"

namespace {

using namespace ondrel::studio_testing;

// A singer on the JACK server: a sine on A3 (220 Hz) on one output port, joined to every audio
// input of the server but the system's own (the engine host's inputs).
class Singer {
  public:
    Singer() {
        client_ = jack_client_open("ondrel-test-singer", JackNoStartServer, nullptr);
        if (client_ == nullptr) return;
        out_ = jack_port_register(client_, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        rate_ = jack_get_sample_rate(client_);
        jack_set_process_callback(client_, &Singer::process, this);
        if (out_ == nullptr || jack_activate(client_) != 0) {
            jack_client_close(client_);
            client_ = nullptr;
        }
    }
    ~Singer() {
        if (client_ != nullptr) jack_client_close(client_);
    }
    Singer(const Singer&) = delete;
    Singer& operator=(const Singer&) = delete;

    bool open() const { return client_ != nullptr; }
    // Joins the voice to the inputs present now; how many it is joined to.
    int join() {
        if (client_ == nullptr) return 0;
        int joined = 0;
        const char** inputs = jack_get_ports(client_, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput);
        for (const char** name = inputs; name != nullptr && *name != nullptr; ++name) {
            if (std::string(*name).rfind("system:", 0) == 0) continue;
            const int done = jack_connect(client_, jack_port_name(out_), *name);
            if (done == 0 || done == EEXIST) ++joined;
        }
        if (inputs != nullptr) jack_free(inputs);
        return joined;
    }

  private:
    static int process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Singer*>(arg);
        auto* out = static_cast<float*>(jack_port_get_buffer(self->out_, frames));
        const double step = 2 * std::numbers::pi * 220.0 / self->rate_;
        for (jack_nframes_t i = 0; i < frames; ++i) {
            out[i] = static_cast<float>(0.3 * std::sin(self->phase_));
            self->phase_ = std::fmod(self->phase_ + step, 2 * std::numbers::pi);
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    double rate_ = 48000;
    double phase_ = 0;
};

class StudioVoice : public StudioOnHost {};

// The seconds that a "Recording… 4.87 s" reads, or none.
std::optional<double> recordedSeconds(const QString& text) {
    static const QRegularExpression number(QStringLiteral("([0-9]+(?:\\.[0-9]+)?) s$"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toDouble();
}

TEST_F(StudioVoice, aTakeCountsUpWhileItRecordsAndLastsAsLongAsItWasRecorded) {
    Singer singer;
    ASSERT_TRUE(singer.open()) << "no JACK server";
    ASSERT_NO_FATAL_FAILURE(startOnHost("voice_start.png"));
    ASSERT_TRUE(waitFor([&] { return singer.join() > 0; }, 10000)) << "the host has no input on the server";

    ASSERT_TRUE(clickOn(QStringLiteral("destination-voice")));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("voice-take-tab")).has_value(); }, 20000));
    ASSERT_TRUE(clickOn(QStringLiteral("voice-take-tab")));
    ASSERT_TRUE(waitFor([&] { return textOf(QStringLiteral("take-record")).has_value(); }, 20000));

    // Record for five seconds, reading "Recording…" as it goes: each new value the moment the
    // window shows it (the places file is written within 200 ms of a change), with how long the
    // take has been recording then.
    const std::optional<QRect> stop = placeOf(QStringLiteral("take-record"));
    ASSERT_TRUE(stop);
    ASSERT_TRUE(clickOn(QStringLiteral("take-record")));
    QElapsedTimer recording;
    recording.start();
    std::vector<double> readings;
    double lag = 1e9;  // the least of (time recording − value shown) over the values
    bool shot = false;
    const auto look = [&] {
        if (const std::optional<QString> text = textOf(QStringLiteral("take-recording")))
            if (const std::optional<double> seconds = recordedSeconds(*text);
                seconds && (readings.empty() || readings.back() != *seconds)) {
                readings.push_back(*seconds);
                lag = std::min(lag, static_cast<double>(recording.elapsed()) / 1000.0 - *seconds);
                return true;
            }
        return false;
    };
    while (recording.elapsed() < 5000) {
        look();
        if (!shot && recording.elapsed() > 3000) {
            keep(QStringLiteral("voice_take_recording.png"));
            shot = true;
        }
        QThread::msleep(10);
    }
    // Stop the moment a new value shows, so that it is the last one the singer read.
    for (QElapsedTimer waited; !waited.isValid() || waited.elapsed() < 1000;) {
        if (!waited.isValid()) waited.start();
        if (look()) break;
        QThread::msleep(5);
    }
    click(display, QPoint(window->x + stop->center().x(), window->y + stop->center().y()));
    const double recorded = static_cast<double>(recording.elapsed()) / 1000.0;

    ASSERT_TRUE(waitFor([&] { return !messages(protocol, "< ", "voice_take").empty(); }, 20000))
        << shortLines(logText(protocol));
    const double take = messages(protocol, "< ", "voice_take").back().value(QStringLiteral("seconds")).toDouble();
    ASSERT_GE(readings.size(), 4u) << "Recording… read only " << readings.size() << " values";
    for (std::size_t i = 1; i < readings.size(); ++i) EXPECT_GT(readings[i], readings[i - 1]) << i;
    EXPECT_NEAR(readings.back(), take, 0.3) << "the readout lags the take";
    EXPECT_NEAR(take, recorded, 0.1) << "recorded for " << recorded << " s";
    // How far the readout lags, for the record: its last value before Stop against the take.
    std::cout << "voice take " << take << " s, recorded " << recorded << " s, last readout " << readings.back()
              << " s, " << readings.size() << " readout values, the readout at least " << lag
              << " s behind the take\n";

    ASSERT_TRUE(waitFor([&] { return !messages(protocol, "< ", "voice_report").empty(); }, 30000));
    QThread::msleep(600);
    keep(QStringLiteral("voice_take_recorded.png"));
    EXPECT_EQ(screenFaults(QString::fromUtf8(process.readAllStandardError())), "");
}

}  // namespace
