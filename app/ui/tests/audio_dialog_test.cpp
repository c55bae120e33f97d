// The audio dialog's model on a scripted engine: the source switch, the choice rows and what
// they send, the latency line and the calibration block.
#include "app/engine/interfaces.hpp"
#include "app/ui/audio_dialog/audio_dialog.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/tests/io_bar_fixture.hpp"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstring>

namespace ondrel::app {
namespace {

using testing::RigScreenTest;
using testing::doneLine;
using testing::refusedLine;

// The io state the tests start from: one input device with two channels, one output device, 48000
// Hz and 128 samples. Its source is an empty port, which the dialog reads as the first channel,
// and its device name has no calibration entry, so the usual level applies. There are no takes and
// no stored input level; a test that needs them adds them through withIo().
const Json usb = {{"input_devices", Json::array({{{"id", "u"}, {"name", "Unknown Box"}}})},
                  {"input_device", "u"},
                  {"output_devices", Json::array({{{"id", "o"}, {"name", "Speakers"}}})},
                  {"output_device", "o"},
                  {"inputs", Json::array({{{"id", "1"}, {"name", "In 1"}}, {{"id", "2"}, {"name", "In 2"}}})},
                  {"source", {{"kind", "port"}, {"port", ""}}},
                  {"sample_rates", Json::array({44100, 48000})},
                  {"sample_rate", 48000},
                  {"buffer_sizes", Json::array({64, 128})},
                  {"buffer_size", 128}};

class AudioDialogTest : public RigScreenTest {
  protected:
    AudioDialogModel dialog;
    // The base fixture goes first because the dialog is given its rig. loadInterfaces() is a
    // coroutine and is waited for to its end, so a test can read the dialog straight away.
    void SetUp() override {
        RigScreenTest::SetUp();
        QCoro::waitFor(loadInterfaces());
        dialog.setRig(rig.get());
    }
    // Replaces whole top-level keys in a copy of usb and merges nothing below them: a changed
    // "source" or "input_devices" has to be given in full. A key left out falls back to usb, not
    // to the state sent before, so takes must be repeated in each state that should still have
    // them.
    Json withIo(Json changes) const {
        Json io = usb;
        for (const auto& [key, value] : changes.items()) io[key] = value;
        return io;
    }
};

// The "clips" capability alone decides whether there is a switch; the io state is the same in both
// welcomes.
TEST_F(AudioDialogTest, withoutClipsThereIsNoSwitch) {
    welcome({}, usb);
    EXPECT_FALSE(dialog.hasClips());
    EXPECT_FALSE(dialog.clipSource());
    welcome({{"clips", true}}, usb);
    EXPECT_TRUE(dialog.hasClips());
}

TEST_F(AudioDialogTest, loadedSoundsAreKnownInTheOrderTheyWereLoaded) {
    welcome({{"clips", true}}, usb);
    // Loaded by any screen, in an order their ids do not follow; loading one again keeps its place.
    for (const char* name : {"Zed", "Alpha", "Zed"}) {
        // The bytes of each sound are the letters of its name, so the third round loads the same
        // name with the same content as the first.
        QCoro::Task<> loading = rig->loadClip(name, std::vector<std::uint8_t>(name, name + std::strlen(name)));
        // A load ends after two answers, first to the upload and then to the change of source.
        // Each done line has to carry the id of its command, which is read back from what was
        // sent.
        engine.deliver(doneLine(lastOf("put_asset")["id"].get<std::int64_t>()));
        engine.deliver(doneLine(lastOf("set_source")["id"].get<std::int64_t>()));
        ASSERT_TRUE(loading.isReady());
    }
    const std::vector<std::string> known = dialog.knownSounds();
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(rig->sourceName(ClipSource{known[0]}), "Zed");
    EXPECT_EQ(rig->sourceName(ClipSource{known[1]}), "Alpha");
}

TEST_F(AudioDialogTest, anAudioFilePicksWhenNothingIsKnownElseTheLast) {
    welcome({{"clips", true}}, usb);
    const QString path = folder.filePath("Riff.WAV");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("RIFFdata");
    file.close();
    // The chooser's answers in order: the first call is cancelled, the second gets the file.
    chooser->answers = {std::nullopt, path};
    QCoro::waitFor(dialog.chooseSource(true));
    EXPECT_TRUE(lastOf("put_asset").is_null());  // cancelled: nothing sent
    QCoro::Task<> choosing = dialog.chooseSource(true);
    // The upload need not have gone out when chooseSource() returns its task, so the test waits
    // for it to appear.
    ASSERT_TRUE(testing::waitUntil([&] { return !lastOf("put_asset").is_null(); }));
    const Json put = lastOf("put_asset");
    ASSERT_FALSE(put.is_null());
    // The sound's name is the file name without its ending, also when that is in capitals.
    EXPECT_EQ(put["name"], "Riff");
    EXPECT_EQ(put["text"], QByteArray("RIFFdata").toBase64().toStdString());
    engine.deliver(doneLine(put["id"].get<std::int64_t>()));
    const Json chosen = lastOf("set_source");
    EXPECT_EQ(chosen["source"]["kind"], "clip");
    EXPECT_EQ(chosen["source"]["asset"], put["asset"]);
    engine.deliver(doneLine(chosen["id"].get<std::int64_t>()));
    // The task is finished only now that both the upload and the change of source have been
    // answered.
    EXPECT_TRUE(choosing.isReady());

    // A take comes after every loaded file: it is the last known sound.
    state(withIo({{"takes", Json::array({{{"asset", "00000000000000a9"}, {"name", "Take 1"}, {"seconds", 2.0}}})}}));
    // The id of the uploaded file is taken from the command; the take's id is the one in the
    // state.
    EXPECT_EQ(dialog.knownSounds(), (std::vector<std::string>{put["asset"].get<std::string>(), "00000000000000a9"}));
    const std::size_t before = engine.sent.size();
    QCoro::waitFor(dialog.chooseSource(true));
    // Exactly one command more: a known sound is only selected, with no second upload. The chooser
    // is not opened either, so its count below stays at two.
    EXPECT_EQ(engine.sent.size(), before + 1);
    EXPECT_EQ(lastOf("set_source")["source"]["asset"], "00000000000000a9");
    EXPECT_EQ(chooser->asked.size(), 2u);

    // With the take as the engine's source, the second row is the current one. The takes are
    // repeated because withIo() starts from usb again.
    state(withIo({{"source", {{"kind", "clip"}, {"asset", "00000000000000a9"}}},
                  {"takes", Json::array({{{"asset", "00000000000000a9"}, {"name", "Take 1"}, {"seconds", 2.0}}})}}));
    const Choice files = dialog.fileChoice();
    ASSERT_EQ(files.options.size(), 2u);
    EXPECT_EQ(files.options[0].second, "Riff");
    EXPECT_EQ(files.options[1].second, "Take 1");
    EXPECT_EQ(files.currentIndex(), 1);
    dialog.pick("file", 1);  // the current one again: nothing
    EXPECT_EQ(lastOf("set_source")["source"]["asset"], "00000000000000a9");
    dialog.pick("file", 0);
    EXPECT_EQ(lastOf("set_source")["source"]["asset"], put["asset"]);
    // Leaving the clip returns to the port of the engine's state, here the empty one.
    QCoro::waitFor(dialog.chooseSource(false));
    EXPECT_EQ(lastOf("set_source")["source"], (Json{{"kind", "port"}, {"port", ""}}));
}

TEST_F(AudioDialogTest, choiceRowsAndWhatTheySend) {
    const S english(false);
    welcome({}, usb);
    // One option: plain text; the empty port shows the first channel as current.
    EXPECT_FALSE(dialog.outputChoice().dropDown());
    EXPECT_EQ(dialog.outputChoice().plainText(english), "Speakers");
    EXPECT_EQ(dialog.channelChoice().currentIndex(), 0);
    EXPECT_EQ(dialog.rateChoice().options[0].second, "44.1 kHz");
    EXPECT_EQ(dialog.rateChoice().currentIndex(), 1);
    // 128 samples at 48000 Hz last 2.67 ms, shown as 2.7.
    EXPECT_EQ(dialog.bufferChoice().options[1].second, "128 samples  (2.7 ms)");
    // A pick takes the row's index and sends that option's id: row 1 is the channel with id "2".
    dialog.pick("channel", 1);
    EXPECT_EQ(lastOf("set_source")["source"], (Json{{"kind", "port"}, {"port", "2"}}));
    dialog.pick("rate", 0);
    // set_audio carries the whole setup. Only the picked value differs; the rest comes from the
    // engine's state.
    Json sent = lastOf("set_audio");
    EXPECT_EQ(sent["sample_rate"], 44100);
    EXPECT_EQ(sent["buffer_size"], 128);
    EXPECT_EQ(sent["input_device"], "u");
    dialog.pick("buffer", 0);
    sent = lastOf("set_audio");
    // Still 48000 although 44100 was picked before: no new state has confirmed that, and a pick
    // builds on the state, not on earlier picks.
    EXPECT_EQ(sent["sample_rate"], 48000);
    EXPECT_EQ(sent["buffer_size"], 64);
    const std::size_t before = engine.sent.size();
    // 128 is current by the engine's state, even though 64 was sent just before, so there is
    // nothing to send.
    dialog.pick("buffer", 1);  // the current value
    EXPECT_EQ(engine.sent.size(), before);

    state(withIo({{"sample_rate", 0}, {"output_devices", Json::array()}}));
    // A rate of 0 gives no length to divide by; the text is then the same as at 48000 Hz.
    EXPECT_EQ(dialog.bufferChoice().options[1].second, "128 samples  (2.7 ms)");
    EXPECT_EQ(dialog.outputChoice().plainText(english), "Set by the engine");
    // 256 / 44100 is 5.8 ms. S(true) gives the French words, S(false) the English ones.
    EXPECT_EQ(AudioDialogModel::bufferText(S(true), 256, 44100), "256 échantillons  (5.8 ms)");
}

TEST_F(AudioDialogTest, latencyLine) {
    welcome({}, usb);
    // Until the engine reports a measured latency, the line shows the rig's own estimate.
    EXPECT_EQ(dialog.latencyLine(),
              "From input to output: " + QString::number(rig->latencyMs(), 'f', 1) +
                  " ms (one buffer in, one out, and what the rig adds).");
    meters({{"latency", {{"input", 1.25}, {"waiting", 2.0}, {"rig", 0.5}, {"output", 3.0}}}});
    // The total is rounded from the exact sum 1.25 + 2.0 + 0.5 + 3.0 = 6.75, not from the rounded
    // parts, which would give 6.7. Both 6.75 and 1.25 are exact ties and go to the even digit: 6.8
    // and 1.2.
    EXPECT_EQ(dialog.latencyLine(),
              "Measured from input to output: 6.8 ms. Input 1.2 ms, waiting between input and output 2.0 ms, "
              "rig 0.5 ms, output 3.0 ms.");
}

TEST_F(AudioDialogTest, calibrationWithoutAnEntryStoresTheUsualLevelAndWarns) {
    welcome({{"calibration", true}}, usb);
    ASSERT_TRUE(dialog.showCalibration());
    EXPECT_FALSE(dialog.calibrated());
    const QString guessed = dialog.guessedWarning();
    EXPECT_TRUE(guessed.contains("+11.5 dBu")) << guessed.toStdString();
    EXPECT_EQ(dialog.offWarning(), "");
    EXPECT_FALSE(dialog.calibrationHint().contains("Calibrated at"));
    QCoro::Task<> setting = dialog.setCalibrate(true);
    ASSERT_TRUE(rig->calibration());
    // The rig holds the new level as soon as it is sent, before the engine has answered.
    EXPECT_DOUBLE_EQ(*rig->calibration(), 11.5);
    const Json sent = lastOf("set_calibration");
    EXPECT_DOUBLE_EQ(sent["input_dbu"].get<double>(), 11.5);
    engine.deliver(doneLine(sent["id"].get<std::int64_t>()));
    state(withIo({{"input_dbu", 11.5}}));
    EXPECT_TRUE(dialog.calibrated());
    EXPECT_TRUE(dialog.calibrationHint().startsWith("Calibrated at +11.5 dBu. ")) << dialog.calibrationHint().toStdString();
    EXPECT_EQ(dialog.guessedWarning(), guessed);  // still guessed while on
    QLocale before;
    // The number in the warning follows the default locale. That is shared by the whole process,
    // so it is put back right after the check.
    QLocale::setDefault(QLocale(QLocale::French));
    EXPECT_TRUE(dialog.guessedWarning().contains("+11,5 dBu"));
    QLocale::setDefault(before);

    struct Case {
        double level;
        const char* shown;
    };
    // Levels are shown with a sign and one decimal; the negative one has the real minus sign
    // U+2212, not a hyphen.
    for (const Case& c : {Case{3, "+3.0"}, Case{-1.5, "\u22121.5"}}) {
        // While calibrated, an input level other than 0 brings the warning, and setting it back to
        // 0 below removes it.
        rig->setLevels(c.level, std::nullopt);  // pending: shown before the answer
        EXPECT_TRUE(dialog.offWarning().contains(QString::fromUtf8(c.shown) + " dB")) << dialog.offWarning().toStdString();
    }
    rig->setLevels(0.0, std::nullopt);
    EXPECT_EQ(dialog.offWarning(), "");

    QCoro::Task<> clearing = dialog.setCalibrate(false);
    EXPECT_FALSE(rig->calibration());
    // Switching off sends a null level, not 0, which would be a level of its own.
    EXPECT_TRUE(lastOf("set_calibration")["input_dbu"].is_null());
    // The guess belongs to the device, so its warning does not depend on the switch.
    EXPECT_EQ(dialog.guessedWarning(), guessed);
}

TEST_F(AudioDialogTest, calibrationOfAKnownInterfaceTakesItsLevel) {
    welcome({{"calibration", true}},
            withIo({{"input_devices", Json::array({{{"id", "f"}, {"name", "Focusrite Scarlett 4i4 4th Gen"}}})},
                    {"input_device", "f"}}));
    EXPECT_EQ(dialog.guessedWarning(), "");
    QCoro::Task<> setting = dialog.setCalibrate(true);
    // This device has an entry of its own: its 12.0 is used in place of the usual 11.5, and there
    // is no guess to warn about.
    EXPECT_DOUBLE_EQ(*rig->calibration(), 12.0);
    welcome({{"calibration", true}},
            withIo({{"input_devices", Json::array({{{"id", "c"}, {"name", "Focusrite Clarett 8Pre"}}})},
                    {"input_device", "c"}}));
    EXPECT_TRUE(dialog.guessedWarning().contains("Focusrite")) << dialog.guessedWarning().toStdString();
    // No named input device: no block.
    welcome({{"calibration", true}}, withIo({{"input_device", "none"}}));
    // "none" matches no id in the list of input devices, so there is no device a level could
    // belong to.
    EXPECT_FALSE(dialog.showCalibration());
}

}  // namespace
}  // namespace ondrel::app
