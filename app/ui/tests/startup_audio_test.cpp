// The start-up audio dialog's model on a scripted engine: what it lists before and after the
// welcome, the set_audio it sends, and how a refusal or the end of the engine shows.
#include "app/engine/interfaces.hpp"
#include "app/ui/audio_dialog/audio_choice.hpp"
#include "app/ui/audio_dialog/startup_audio_dialog.hpp"
#include "app/ui/tests/io_bar_fixture.hpp"

#include <QFile>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace ondrel::app {
namespace {

using testing::RigScreenTest;
using testing::doneLine;
using testing::refusedLine;

// One engine state for all the tests: two inputs make the input a drop-down and the single output
// stays plain text. Device "a" runs at 48000 with a buffer of 256, and the expected requests below
// are derived from these values.
const Json twoInputs = {
    {"input_devices", Json::array({{{"id", "a"}, {"name", "Focusrite Scarlett 4i4 4th Gen"}}, {{"id", "b"}, {"name", "Built-in"}}})},
    {"input_device", "a"},
    {"output_devices", Json::array({{{"id", "o"}, {"name", "Speakers"}}})},
    {"output_device", "o"},
    {"sample_rate", 48000},
    {"buffer_size", 256}};

// SetUp loads the default interface table and hands the dialog its rig, but sends no welcome, so
// each test chooses when the devices become known.
class StartupAudioTest : public RigScreenTest {
  protected:
    StartupAudioDialogModel dialog;
    void SetUp() override {
        RigScreenTest::SetUp();
        QCoro::waitFor(loadInterfaces());
        dialog.setRig(rig.get());
    }
    // Presses "Start audio" and gives the request that went out.
    Json press() {
        // When the press sends nothing, lastOf still gives the previous set_audio, or null if
        // there was none; a test that expects a new request has to compare ids.
        dialog.startPressed();
        return lastOf("set_audio");
    }
};

TEST_F(StartupAudioTest, beforeTheWelcomeBothChoicesAreSetByTheEngine) {
    const S english(false);
    EXPECT_FALSE(dialog.inputChoice().dropDown());
    EXPECT_EQ(dialog.inputChoice().plainText(english), "Set by the engine");
    EXPECT_EQ(dialog.outputChoice().plainText(english), "Set by the engine");
    EXPECT_FALSE(dialog.canStart());
    EXPECT_EQ(dialog.buttonText(), "Start audio");
    // Pressing while canStart() is false must send nothing, so lastOf finds no request at all.
    dialog.startPressed();
    EXPECT_TRUE(lastOf("set_audio").is_null());
    welcome({}, twoInputs);
    EXPECT_TRUE(dialog.canStart());
    EXPECT_TRUE(dialog.inputChoice().dropDown());
    // One output: plain text, the port's name.
    EXPECT_FALSE(dialog.outputChoice().dropDown());
    EXPECT_EQ(dialog.outputChoice().plainText(english), "Speakers");
}

TEST_F(StartupAudioTest, sendsTheEnginesDevicesOrTheChosenOnesWithBufferZero) {
    welcome({}, twoInputs);
    Json sent = press();
    EXPECT_EQ(sent["input_device"], "a");
    EXPECT_EQ(sent["output_device"], "o");
    EXPECT_EQ(sent["sample_rate"], 48000);
    EXPECT_EQ(sent["buffer_size"], 256);
    EXPECT_TRUE(dialog.starting());
    EXPECT_FALSE(dialog.canStart());
    EXPECT_EQ(dialog.buttonText(), "Starting…");
    // The answer is matched to the request by its id, so the id is taken from what was just sent.
    // The refusal ends the starting state and its text is shown as it came.
    engine.deliver(refusedLine(sent["id"].get<std::int64_t>(), "unsupported", "`a` is not among what this engine offers"));
    EXPECT_FALSE(dialog.starting());
    EXPECT_EQ(dialog.errorText(), "`a` is not among what this engine offers");
    // A refusal is the dialog's own, not the rig's.
    EXPECT_FALSE(rig->takeRefusal());

    // The index counts into input_devices, so 1 is "b". The reported 256 belongs to the pair "a"
    // and "o"; with another input the request carries 0 instead.
    dialog.pick("input", 1);
    sent = press();
    EXPECT_EQ(dialog.errorText(), "");  // cleared by the new press
    EXPECT_EQ(sent["input_device"], "b");
    EXPECT_EQ(sent["buffer_size"], 0);
    engine.deliver(refusedLine(sent["id"].get<std::int64_t>(), "unsupported", "no"));
    // Going back to "a" brings 256 back: what counts is whether the devices equal the engine's
    // current ones, not whether the user has picked.
    dialog.pick("input", 0);
    sent = press();
    EXPECT_EQ(sent["input_device"], "a");
    EXPECT_EQ(sent["buffer_size"], 256);

    // The spy has to exist before the answer is delivered, as it records only signals emitted
    // after its construction.
    QSignalSpy accepted(&dialog, &StartupAudioDialogModel::accepted);
    engine.deliver(doneLine(sent["id"].get<std::int64_t>()));
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog.errorText(), "");
}

// The devices the last session ran with are offered first where the engine lists them; once they
// open, the session's rate and buffer size follow where these devices offer them.
TEST_F(StartupAudioTest, theLastSessionsDevicesAreOfferedFirstAndItsRateAndBufferFollow) {
    welcome({}, twoInputs);
    rig->setSessionAudio(SetAudio{.inputDevice = "b", .outputDevice = "gone", .sampleRate = 96000, .bufferSize = 64});
    EXPECT_EQ(dialog.inputChoice().currentIndex(), 1);
    EXPECT_EQ(dialog.outputChoice().current, QVariant(QStringLiteral("o")));  // not listed: the engine's
    dialog.pick("input", 0);  // the user's pick comes first
    EXPECT_EQ(dialog.inputChoice().currentIndex(), 0);

    // A fresh model, because the pick made in the first one would take precedence over the
    // session's devices.
    StartupAudioDialogModel second;
    second.setRig(rig.get());
    rig->setSessionAudio(SetAudio{.inputDevice = "b", .outputDevice = "o", .sampleRate = 96000, .bufferSize = 64});
    second.startPressed();
    Json sent = lastOf("set_audio");
    EXPECT_EQ(sent["input_device"], "b");
    EXPECT_EQ(sent["output_device"], "o");
    EXPECT_EQ(sent["sample_rate"], 48000);  // what the engine offers now
    EXPECT_EQ(sent["buffer_size"], 0);  // other devices than the engine's
    // The state must arrive before the done line: the answer makes the dialog compare the
    // session's values with the lists the engine now offers. 96000 and 64 are both listed and
    // differ from the current 48000 and 128, so a second set_audio follows.
    Json opened = twoInputs;
    opened["input_device"] = "b";
    opened["sample_rates"] = {44100, 48000, 96000};
    opened["buffer_sizes"] = {64, 128, 256};
    opened["buffer_size"] = 128;
    state(opened);
    engine.deliver(doneLine(sent["id"].get<std::int64_t>()));
    const Json again = lastOf("set_audio");
    // Fatal on purpose: with an equal id no follow-up went out, and the checks below would read
    // the first request again.
    ASSERT_NE(again["id"], sent["id"]);
    EXPECT_EQ(again["input_device"], "b");
    EXPECT_EQ(again["sample_rate"], 96000);
    EXPECT_EQ(again["buffer_size"], 64);

    // What the devices do not offer is not asked for.
    StartupAudioDialogModel third;
    third.setRig(rig.get());
    // The engine still runs "b" at 48000 with 128. 22050 is not in its list and 128 is already
    // set, so the done line triggers no further request and the last id stays the same.
    rig->setSessionAudio(SetAudio{.inputDevice = "b", .outputDevice = "o", .sampleRate = 22050, .bufferSize = 128});
    third.startPressed();
    sent = lastOf("set_audio");
    engine.deliver(doneLine(sent["id"].get<std::int64_t>()));
    EXPECT_EQ(lastOf("set_audio")["id"], sent["id"]);
}

TEST_F(StartupAudioTest, theEndOfTheEngineFailsTheStart) {
    welcome({}, twoInputs);
    press();
    ASSERT_TRUE(dialog.starting());
    // The request is still unanswered here, so the end of the engine itself has to finish the
    // start.
    emit engine.ended();
    EXPECT_FALSE(dialog.starting());
    EXPECT_EQ(dialog.errorText(), "The audio engine did not start.");
    // Pressed again after the end: no answer can come, the failure shows at once.
    dialog.startPressed();
    EXPECT_FALSE(dialog.starting());
    EXPECT_EQ(dialog.errorText(), "The audio engine did not start.");
}

TEST_F(StartupAudioTest, deviceLabelsAndTheInterfaceNote) {
    const auto label = [](const char* name, bool french = false) { return deviceLabel(Port{"x", name}, french); };
    // A name found in the table gains the star and its level; an unknown name passes through
    // unchanged.
    EXPECT_EQ(label("Focusrite Scarlett 4i4 4th Gen"), "Focusrite Scarlett 4i4 4th Gen  ★  ·  +12 dBu");
    EXPECT_EQ(label("Focusrite Clarett+ 2Pre"), "Focusrite Clarett+ 2Pre  ★  ·  ≈+12 dBu");
    EXPECT_EQ(label("Built-in Audio"), "Built-in Audio");

    welcome({}, twoInputs);
    // The volts follow from the level: 0.7746 V × 10^(12/20) is 3.08 V RMS, times √2 gives 4.36 V
    // peak.
    EXPECT_EQ(dialog.interfaceNoteText(),
              "Instrument input: +12 dBu at full scale, gain at minimum (4.36 V peak). Instrument inputs 1 and 2. "
              "Figure from the maker: userguides.focusrite.com");
    dialog.pick("input", 1);
    EXPECT_EQ(dialog.interfaceNoteText(), "");
    EXPECT_EQ(interfaceNote(std::nullopt, S(false)), "");
    // A default-constructed QLocale copies the current default, which is process-wide. It is put
    // back before the checks, so a failing one cannot leave French behind for other tests.
    QLocale before;
    QLocale::setDefault(QLocale(QLocale::French));
    dialog.pick("input", 0);
    const QString french = dialog.interfaceNoteText();
    QLocale::setDefault(before);
    EXPECT_TRUE(french.contains("4,36")) << french.toStdString();
    EXPECT_TRUE(french.contains("Entrées instrument 1 et 2.")) << french.toStdString();
}

TEST_F(StartupAudioTest, theMakersHostLosesItsFirstWww) {
    const QString table = folder.filePath("interfaces.json");
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"interfaces": [{"maker": "Acme", "model": "Box One", "max_level": 9.5, "unit": "dBu",
        "source": "https://www.acme.www.example/page", "note": "", "note_fr": ""}]})");
    // Closing flushes the buffered bytes, so the loader reads the complete table.
    file.close();
    QCoro::waitFor(loadInterfaces(table));
    // The size of 1 shows that a loaded table replaces the previous entries rather than adding to
    // them.
    ASSERT_EQ(knownInterfaces().size(), 1u);
    EXPECT_EQ(interfaceNote(std::string("Acme Box One"), S(false)),
              "Instrument input: +9.5 dBu at full scale, gain at minimum (3.27 V peak). "
              "Figure from the maker: acme.www.example");
    // Brings the default table back, since the loaded one outlives this test's dialog.
    QCoro::waitFor(loadInterfaces());
}

}  // namespace
}  // namespace ondrel::app
