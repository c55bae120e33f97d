// The whole app on a machine without a sound server, on the ALSA devices PortAudio lists: the
// build's stand-in for PortAudio over a device file of the test's own (the machine may have no
// sound card) stands for them. The user picks the devices in the start-up dialog and the rate and
// buffer size in the audio dialog; the interface unplugged shows "no sound" and, plugged in again,
// plays again without a restart; the next start of the app offers the same devices and reopens
// them at that rate and buffer size.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "app/ui/tests/studio/studio_fixture.hpp"

namespace {

using namespace ondrel::studio_testing;

const QString webcam = QStringLiteral("HD Webcam C920: USB Audio (hw:2,0);1;0;44100,48000");
const QString speakers = QStringLiteral("HDA Intel PCH: ALC257 Analog (hw:0,0);0;2;44100,48000");
const QString interface = QStringLiteral("Scarlett 2i2 USB: USB Audio (hw:1,0);2;2;44100,48000,96000");
const QString interfaceId = QStringLiteral("ALSA:Scarlett 2i2 USB: USB Audio (hw:1,0)");

class StudioDevices : public StudioOnHost {
  protected:
    // The stand-in's device file, rewritten whole at each change.
    void plug(const QStringList& devices) {
        const QString next = deviceFile() + QStringLiteral(".next");
        QFile file(next);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write((devices.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        file.close();
        QFile::remove(deviceFile());
        ASSERT_TRUE(QFile::rename(next, deviceFile()));
    }
    QString deviceFile() const { return home.filePath(QStringLiteral("devices.txt")); }

    // The app started with no sound server to be found, the host on its native path.
    void startWithoutServer(const char* shot, std::optional<QPoint>* button) {
        protocol = home.filePath(QStringLiteral("protocol.log"));
        places = home.filePath(QStringLiteral("places.json"));
        QFile::remove(protocol);
        QStringList environment = keepingProtocol(protocol);
        environment << QStringLiteral("ONDREL_TEST_ITEM_PLACES=") + places << QStringLiteral("ONDREL_DRIVER=")
                    << QStringLiteral("JACK_DEFAULT_SERVER=ondrel-none-%1").arg(::getpid())
                    << QStringLiteral("ONDREL_TEST_PORTAUDIO=") + deviceFile();
        run(QStringLiteral(ONDREL_BIN_DIR "/ondrel_studio"), environment);
        window = shownWithDialog(shot, protocol, button);
        ASSERT_TRUE(window) << process.readAllStandardError().toStdString();
        ASSERT_TRUE(*button);
    }

    // The name of the first view shown whose name begins so.
    std::optional<QString> shownStartingWith(const QString& start) const {
        const std::optional<QJsonObject> kept = read();
        if (!kept) return std::nullopt;
        for (const QString& name : kept->value(QStringLiteral("items")).toObject().keys())
            if (name.startsWith(start)) return name;
        return std::nullopt;
    }
    // The places of the drop-downs of that label, in the dialog's order (input before output), once
    // they stand still (the same in three looks 400 ms apart: a dialog that grows moves them).
    std::vector<QRect> dropDowns(const QString& label) {
        std::vector<QRect> last;
        std::vector<QRect> now;
        int same = 0;
        waitFor([&] {
            now = placesOf(QStringLiteral("choice-") + label);
            same = !now.empty() && now == last ? same + 1 : 0;
            last = now;
            if (same < 2) QThread::msleep(400);
            return same >= 2 || !running();
        }, 20000);
        return now;
    }
    // Opens the drop-down of that label (the one at `at` among them) and picks the option whose
    // text begins so; whether it could.
    bool pickFrom(const QString& label, std::size_t at, const QString& option) {
        const QString start = QStringLiteral("option-") + option;
        std::optional<QString> item;
        const bool shown = waitFor([&] {
            const std::vector<QRect> boxes = dropDowns(label);
            if (boxes.size() <= at) return false;
            clickAt(boxes[at].center());
            return waitFor([&] { return (item = shownStartingWith(start)).has_value(); }, 3000);
        }, 30000);
        if (!shown || !clickOn(*item)) return false;
        // The list closes with the pick.
        return waitFor([&] { return !shownStartingWith(QStringLiteral("option-")).has_value(); }, 20000);
    }
    std::vector<QJsonObject> setAudios() const { return messages(protocol, "> ", "set_audio"); }
    // Whether the engine answered "done" to the last "set_audio" sent.
    bool lastSetAudioDone() const {
        const std::vector<QJsonObject> sent = setAudios();
        if (sent.empty()) return false;
        const qint64 id = sent.back().value(QStringLiteral("id")).toInteger(-1);
        for (const QJsonObject& done : messages(protocol, "< ", "done"))
            if (done.value(QStringLiteral("request")).toInteger(-2) == id) return true;
        return false;
    }
    QString status() const { return textOf(QStringLiteral("io-status")).value_or(QString()); }
};

TEST_F(StudioDevices, theDevicesArePickedInTheDialogsPlayComeBackWhenReplugedAndAreKeptForTheNextStart) {
    ASSERT_NO_FATAL_FAILURE(plug({webcam, speakers, interface}));
    std::optional<QPoint> button;
    ASSERT_NO_FATAL_FAILURE(startWithoutServer("devices_start.png", &button));

    // The start-up dialog offers the devices PortAudio lists; the user picks the interface both ways.
    ASSERT_EQ(dropDowns(QStringLiteral("Device")).size(), 2u);
    ASSERT_TRUE(pickFrom(QStringLiteral("Device"), 0, QStringLiteral("Scarlett 2i2 USB")));
    ASSERT_TRUE(pickFrom(QStringLiteral("Device"), 1, QStringLiteral("Scarlett 2i2 USB")));
    keepSteady(QStringLiteral("devices_picked.png"));
    const std::optional<Button> now = startButton(grab(display, *window));
    ASSERT_TRUE(now);
    ASSERT_TRUE(pressStart(protocol, *window, now->centre)) << shortLines(logText(protocol));
    ASSERT_TRUE(waitFor([&] { return setAudioDone(protocol); }, 30000)) << shortLines(logText(protocol));
    EXPECT_EQ(setAudios().back().value(QStringLiteral("input_device")).toString(), interfaceId);
    EXPECT_EQ(setAudios().back().value(QStringLiteral("output_device")).toString(), interfaceId);
    ASSERT_TRUE(waitFor([&] { return !startButton(grab(display, *window)).has_value(); }, 30000));
    ASSERT_TRUE(waitFor([&] { return !status().isEmpty() && status() != QStringLiteral("no sound"); }, 30000))
        << status().toStdString();

    // The audio dialog lists them too, and its rate drop-down sets a rate only the interface runs.
    ASSERT_TRUE(clickOn(QStringLiteral("audio")));
    ASSERT_TRUE(waitFor([&] { return placeOf(QStringLiteral("audio-done")).has_value(); }, 20000));
    keepSteady(QStringLiteral("devices_audio_dialog.png"));
    EXPECT_EQ(dropDowns(QStringLiteral("Device")).size(), 2u);
    ASSERT_EQ(dropDowns(QStringLiteral("Sample rate")).size(), 1u);
    const std::size_t asked = setAudios().size();
    ASSERT_TRUE(pickFrom(QStringLiteral("Sample rate"), 0, QStringLiteral("96.0 kHz")));
    ASSERT_TRUE(waitFor([&] { return setAudios().size() > asked && lastSetAudioDone(); }, 30000))
        << shortLines(logText(protocol));
    EXPECT_EQ(setAudios().back().value(QStringLiteral("sample_rate")).toInt(), 96000);
    const std::size_t rated = setAudios().size();
    ASSERT_TRUE(pickFrom(QStringLiteral("Buffer size"), 0, QStringLiteral("256 samples")));
    ASSERT_TRUE(waitFor([&] { return setAudios().size() > rated && lastSetAudioDone(); }, 30000))
        << shortLines(logText(protocol));
    EXPECT_EQ(setAudios().back().value(QStringLiteral("sample_rate")).toInt(), 96000);
    EXPECT_EQ(setAudios().back().value(QStringLiteral("buffer_size")).toInt(), 256);
    ASSERT_TRUE(clickOn(QStringLiteral("audio-done")));
    ASSERT_TRUE(waitFor([&] { return !placeOf(QStringLiteral("audio-done")).has_value(); }, 20000));

    // Unplugged: no sound, and nothing else opened in its place. Plugged in again: it plays again.
    const std::size_t states = messages(protocol, "< ", "state").size();
    ASSERT_NO_FATAL_FAILURE(plug({webcam, speakers}));
    ASSERT_TRUE(waitFor([&] { return status() == QStringLiteral("no sound"); }, 30000)) << status().toStdString();
    keepSteady(QStringLiteral("devices_unplugged.png"));
    ASSERT_NO_FATAL_FAILURE(plug({webcam, speakers, interface}));
    ASSERT_TRUE(waitFor([&] { return !status().isEmpty() && status() != QStringLiteral("no sound"); }, 30000))
        << status().toStdString();
    const std::vector<QJsonObject> after = messages(protocol, "< ", "state");
    ASSERT_GT(after.size(), states);
    const QJsonObject io = after.back().value(QStringLiteral("state")).toObject().value(QStringLiteral("io")).toObject();
    EXPECT_EQ(io.value(QStringLiteral("input_device")).toString(), interfaceId);
    EXPECT_EQ(io.value(QStringLiteral("output_device")).toString(), interfaceId);
    EXPECT_EQ(io.value(QStringLiteral("sample_rate")).toInt(), 96000);
    EXPECT_EQ(io.value(QStringLiteral("buffer_size")).toInt(), 256);

    // The session keeps them: the next start offers the interface first and reopens it at 96 kHz
    // with 256 frames.
    ASSERT_TRUE(waitFor([&] {
        const QJsonObject audio = session(home.path()).value(QStringLiteral("audio")).toObject();
        return audio.value(QStringLiteral("input_device")).toString() == interfaceId &&
               audio.value(QStringLiteral("sample_rate")).toInt() == 96000 &&
               audio.value(QStringLiteral("buffer_size")).toInt() == 256;
    }, 30000)) << QJsonDocument(session(home.path())).toJson().toStdString();
    stop();
    ASSERT_NO_FATAL_FAILURE(startWithoutServer("devices_second_start.png", &button));
    ASSERT_TRUE(pressStart(protocol, *window, *button)) << shortLines(logText(protocol));
    ASSERT_TRUE(waitFor([&] {
        const std::vector<QJsonObject> sent = setAudios();
        return !sent.empty() && sent.back().value(QStringLiteral("sample_rate")).toInt() == 96000 &&
               sent.back().value(QStringLiteral("buffer_size")).toInt() == 256;
    }, 30000)) << shortLines(logText(protocol));
    EXPECT_EQ(setAudios().front().value(QStringLiteral("input_device")).toString(), interfaceId);
    EXPECT_EQ(setAudios().front().value(QStringLiteral("output_device")).toString(), interfaceId);
    expectNoScreenFault();
}

}  // namespace
