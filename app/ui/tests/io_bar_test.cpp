// The io bar's and the rig tools' rules on a scripted engine, and the WAV file functions on real
// files in a temporary folder.
#include "app/ui/io_bar/io_bar.hpp"
#include "app/ui/io_bar/rig_tools.hpp"
#include "app/ui/io_bar/sound_files.hpp"
#include "app/ui/tests/io_bar_fixture.hpp"
#include "app/ui/theme.hpp"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace ondrel::app {
namespace {

using testing::RigScreenTest;
using testing::doneLine;
using testing::refusedLine;

// The application's locale for one test.
struct LocaleFor {
    // The initialiser reads the current default locale before the body replaces it, so the
    // destructor can put back exactly what stood before. Texts chosen by the default locale change
    // for as long as the object lives, so its scope decides which expectations are in that
    // language.
    explicit LocaleFor(QLocale::Language language) : before(QLocale()) { QLocale::setDefault(QLocale(language)); }
    ~LocaleFor() { QLocale::setDefault(before); }
    QLocale before;
};

// The source names the port "gone", which is not among the two inputs, so a text that names the
// port has to fall back on one of them.
const Json usbIo = {{"input_devices", Json::array({{{"id", "usb"}, {"name", "USB Audio Interface"}}})},
                    {"input_device", "usb"},
                    {"inputs", Json::array({{{"id", "in1"}, {"name", "Input 1"}}, {{"id", "in2"}, {"name", "Input 2"}}})},
                    {"source", {{"kind", "port"}, {"port", "gone"}}},
                    {"sample_rate", 48000},
                    {"buffer_size", 128}};

TEST(IoBarTexts, rateAndClock) {
    // Hertz are shown as kilohertz with one decimal: 44100 / 1000 gives 44.1, and 48000 keeps its
    // ".0".
    EXPECT_EQ(IoBarModel::_rate(48000), "48.0 kHz");
    EXPECT_EQ(IoBarModel::_rate(44100), "44.1 kHz");
    // Seconds are cut, not rounded, so 59.99 stays at 0:59 instead of jumping to 1:00. Minutes do
    // not roll over into hours: 3725.5 is 62 * 60 + 5.5, which reads 62:05.
    const std::vector<std::pair<double, const char*>> clocks = {
        {0, "0:00"}, {59.9, "0:59"}, {59.99, "0:59"}, {61, "1:01"}, {600, "10:00"}, {3725.5, "62:05"}};
    for (const auto& [seconds, text] : clocks) EXPECT_EQ(IoBarModel::_clock(seconds), text) << seconds;
}

class IoBarTest : public RigScreenTest {
  protected:
    IoBarModel bar;
    void SetUp() override {
        // The base makes the rig, so it must run before setRig, or the bar would be handed a null
        // pointer. The base's TearDown drops the rig while the bar, a member of the fixture, still
        // exists.
        RigScreenTest::SetUp();
        bar.setRig(rig.get());
    }
};

TEST_F(IoBarTest, beforeTheWelcomeOnlyTheConnectingLine) {
    EXPECT_FALSE(bar.known());
    EXPECT_EQ(bar.connectingText(), "connecting to fake engine");
    EXPECT_FALSE(bar.showMute());
    EXPECT_FALSE(bar.showMidi());
    // A second model on the same rig: neither may offer a control before the engine has said what
    // it can do.
    RigToolsModel tools;
    tools.setRig(rig.get());
    EXPECT_FALSE(tools.known());
    EXPECT_TRUE(tools.signs().empty());
    EXPECT_FALSE(tools.showTakes());
    welcome({{"input_mute", true}, {"midi", true}}, usbIo);
    // The bar must pick up the welcome without a new setRig. The two flags bring the mute and
    // MIDI, but MIDI is not lit by the capability alone.
    EXPECT_TRUE(bar.known());
    EXPECT_TRUE(bar.showMute());
    EXPECT_TRUE(bar.showMidi());
    EXPECT_FALSE(bar.midiLit());
}

TEST_F(IoBarTest, shortTextAndSummary) {
    welcome({}, usbIo);
    // The latency text is taken from the model, not written out, because this test is about how
    // the parts are joined. It is read again after a new state.
    const QString delay = bar._delay();
    EXPECT_TRUE(delay.endsWith(" ms"));
    bar.setScreenWidth(800);
    EXPECT_EQ(bar.statusText(), "48.0 kHz  ·  " + delay);
    // At 599 the status drops the rate and keeps the latency; at 800 it has both.
    bar.setScreenWidth(599);
    EXPECT_EQ(bar.statusText(), delay);
    // An unknown port names the first input port; the summary keeps the rate on a narrow screen.
    EXPECT_EQ(bar.summary(), "USB Audio Interface, Input 1  ·  48.0 kHz  ·  128 samples  ·  " + delay);
    // A rate and a buffer of 0 count as unknown, so their parts vanish together with their
    // separators. With neither device nor port to name, the summary falls back on a plain "Input".
    state({{"input_devices", Json::array()}, {"input_device", ""}, {"sample_rate", 0}, {"buffer_size", 0}});
    bar.setScreenWidth(800);
    EXPECT_EQ(bar.statusText(), bar._delay());
    EXPECT_EQ(bar.summary(), "Input  ·  " + bar._delay());
    // With a known port but no device, the port's name stands alone, with no comma before it.
    state({{"inputs", usbIo["inputs"]}, {"source", {{"kind", "port"}, {"port", "in2"}}}});
    EXPECT_EQ(bar.summary(), "Input 2  ·  " + bar._delay());
}

TEST_F(IoBarTest, processorMeter) {
    welcome({}, usbIo);
    struct Case {
        double load;
        double fill;
        bool danger;
        const char* tip;
    };
    // The colour turns somewhere above 0.8, which is still grey, and has turned at 0.85. Past full
    // load the fill stops at 1.0 while the tooltip keeps the true figure: 1.3 gives a full bar and
    // "CPU 130 %".
    for (const Case& c : {Case{0.12, 0.12, false, "CPU 12 %"}, Case{0.8, 0.8, false, "CPU 80 %"},
                          Case{0.85, 0.85, true, "CPU 85 %"}, Case{1.3, 1.0, true, "CPU 130 %"}}) {
        meters({{"load", c.load}});
        EXPECT_DOUBLE_EQ(bar.cpuFill(), c.fill) << c.load;
        EXPECT_EQ(bar.cpuColour(), QColor::fromRgba(c.danger ? palette().danger : lightGrey)) << c.load;
        EXPECT_EQ(bar.cpuTooltip(), c.tip);
    }
}

TEST_F(IoBarTest, soundFileSourcePlayerAndButtons) {
    // A clip whose length is still 0: progress must come out as 0, not as 12 divided by 0, while
    // the clock goes on showing the position.
    welcome({{"input_mute", true}}, {{"source", {{"kind", "clip"}, {"asset", "00000000000000c1"}}},
                                     {"clip_seconds", 0.0}});
    EXPECT_TRUE(bar.clip());
    meters({{"position", 12.0}});
    EXPECT_EQ(bar.progress(), 0);
    EXPECT_EQ(bar.clockText(), "0:12 / 0:00");
    EXPECT_EQ(bar.summary().section("  ·  ", 0, 0), "Audio file");
    // Now the length is known, so position 30 of 60 gives 0.5. The looping flag set here is what
    // the play request below has to repeat.
    state({{"source", {{"kind", "clip"}, {"asset", "00000000000000c1"}}}, {"clip_seconds", 60.0}, {"looping", true}});
    meters({{"position", 30.0}});
    EXPECT_DOUBLE_EQ(bar.progress(), 0.5);
    EXPECT_EQ(bar.clockText(), "0:30 / 1:00");
    EXPECT_EQ(bar.playTooltip(), "Play");
    // A set_player request carries both flags, so each button must send the other's present value
    // along, or pressing play would switch the loop off.
    bar.togglePlay();
    EXPECT_EQ(lastOf("set_player")["playing"], true);
    EXPECT_EQ(lastOf("set_player")["looping"], true);
    // No state has confirmed the play, so the bar still counts the player as stopped and sends
    // playing as false beside the flipped looping. The engine's state decides, not the bar's own
    // last request.
    bar.toggleLoop();
    EXPECT_EQ(lastOf("set_player")["playing"], false);
    EXPECT_EQ(lastOf("set_player")["looping"], false);
    EXPECT_EQ(bar.muteTooltip(), "Mute device input");
    bar.toggleMute();
    EXPECT_EQ(lastOf("set_input_mute")["muted"], true);
}

class RigToolsTest : public RigScreenTest {
  protected:
    RigToolsModel tools;
    void SetUp() override {
        RigScreenTest::SetUp();
        tools.setRig(rig.get());
    }
    // signs() also lists signs that are hidden but hold a place; this keeps the keys of the shown
    // ones, in their order.
    std::vector<QString> keys() const {
        std::vector<QString> shown;
        for (const ToolSign& sign : tools.signs())
            if (sign.shown) shown.push_back(sign.key);
        return shown;
    }
    // Finds hidden signs too. A missing key is reported with ADD_FAILURE, because gtest's fatal
    // assertions need a function that returns void; the empty sign returned then lets the test go
    // on to its other checks.
    ToolSign sign(const char* key) const {
        for (const ToolSign& s : tools.signs()) {
            if (s.key == key) return s;
        }
        ADD_FAILURE() << "no sign " << key;
        return {};
    }
};

// The takes in the engine's order, which the menu is expected to turn round.
const Json twoTakes = {{"takes", Json::array({{{"asset", "00000000000000a1"}, {"name", "Take 1"}, {"seconds", 3.0}},
                                              {{"asset", "00000000000000a2"}, {"name", "Take 2"}, {"seconds", 65.0}}})}};

TEST_F(RigToolsTest, signsFollowTheCapabilitiesAndTheTuner) {
    // With recording_seconds at 0 there is neither a record sign nor a takes menu, even though the
    // state holds two takes. The cabinets sign needs no flag.
    welcome({{"tuner", true}, {"metronome", true}, {"recording_seconds", 0}}, twoTakes);
    EXPECT_EQ(keys(), (std::vector<QString>{"tuner", "metronome", "cabinets"}));
    EXPECT_FALSE(tools.showTakes());
    // The tuner's silence keeps its place while the tuner is hidden, so that the signs after it
    // do not move when it comes; tapped there, it does nothing.
    const std::size_t places = tools.signs().size();
    const bool muted = rig->tunerMute();
    tools.tap("tuner-mute");
    EXPECT_EQ(rig->tunerMute(), muted);
    tools.setTunerShown(true);
    EXPECT_EQ(tools.signs().size(), places);
    EXPECT_EQ(keys(), (std::vector<QString>{"tuner", "tuner-mute", "metronome", "cabinets"}));
    EXPECT_TRUE(sign("tuner").on);
    QSignalSpy toggled(&tools, &RigToolsModel::tunerToggled);
    tools.tap("tuner");
    EXPECT_EQ(toggled.count(), 1);
    // The present value is read, not assumed, so the checks hold whichever way the mute starts.
    const bool mute = rig->tunerMute();
    EXPECT_EQ(sign("tuner-mute").tooltip, mute ? S(false).audioTunerMutedHint() : S(false).audioTunerSoundHint());
    tools.tap("tuner-mute");
    EXPECT_EQ(rig->tunerMute(), !mute);
}

TEST_F(RigToolsTest, recordingSignAndTakesMenu) {
    welcome({{"recording_seconds", 60}}, twoTakes);
    EXPECT_EQ(keys(), (std::vector<QString>{"cabinets", "record"}));
    const QColor danger = QColor::fromRgba(palette().danger);
    EXPECT_EQ(sign("record").iconColour, danger);
    EXPECT_EQ(sign("record").text, "");
    EXPECT_EQ(sign("record").icon, "record");
    ASSERT_TRUE(tools.showTakes());
    EXPECT_EQ(tools.takeCount(), 2);
    // The menu runs from the last take to the first, but an entry's index is the take's place in
    // the engine's list: the second row is Take 1, with index 0. The 65 seconds of Take 2 read
    // 1:05.
    const QVariantList menu = tools.takeList();
    ASSERT_EQ(menu.size(), 2);
    EXPECT_EQ(menu[0].toMap()["name"], "Take 2");
    EXPECT_EQ(menu[0].toMap()["clock"], "1:05");
    EXPECT_EQ(menu[1].toMap()["index"], 0);
    tools.tap("record");
    EXPECT_EQ(lastOf("record")["recording"], true);
    // The running sign needs both lines: the state says that a recording is on, and the meters say
    // how long it is, with 42.5 seconds cut to 0:42.
    state({{"recording", true}});
    meters({{"recorded", 42.5}});
    EXPECT_EQ(sign("record").text, "REC 0:42");
    EXPECT_EQ(sign("record").colour, danger);
    EXPECT_EQ(sign("record").icon, "stop-circle");
}

TEST_F(RigToolsTest, signColoursAndCabinetTexts) {
    const QColor accent = QColor::fromRgba(toolAccent);
    const QColor off = QColor::fromRgba(withOpacity(lightGrey, 0.85));
    const QColor tint(Qt::red);
    ToolSign plainOn = RigToolsModel::_sign("i", "k", true, "t", "x");
    EXPECT_EQ(plainOn.colour, accent);
    EXPECT_EQ(plainOn.iconColour, accent);
    ToolSign plainOff = RigToolsModel::_sign("i", "k", false, "t");
    EXPECT_EQ(plainOff.colour, off);
    EXPECT_EQ(plainOff.iconColour, off);
    // A tint colours the icon even while the sign is off; the text takes it once the sign is on.
    ToolSign tintedOff = RigToolsModel::_sign("i", "k", false, "t", "x", tint);
    EXPECT_EQ(tintedOff.colour, off);
    EXPECT_EQ(tintedOff.iconColour, tint);
    EXPECT_EQ(RigToolsModel::_sign("i", "k", true, "t", "x", tint).colour, tint);

    welcome({});
    EXPECT_EQ(sign("cabinets").text, "CAB");
    EXPECT_EQ(sign("cabinets").tooltip, "Leave every cabinet out, to play through a real one");
    tools.tap("cabinets");
    EXPECT_EQ(lastOf("set_cabinets_off")["off"], true);
    // The tap above is a request; the label follows when the engine reports the new state.
    state({{"cabinets_off", true}});
    EXPECT_EQ(sign("cabinets").text, "NO CAB");
    EXPECT_EQ(sign("cabinets").tooltip, "Cabinets left out: tap to put them back");
    EXPECT_TRUE(sign("cabinets").on);
    // Nothing comes from the engine between this switch and the next two reads, so the tooltip has
    // to be worded when it is asked for, not kept from the last state. The short label is the same
    // in French. The locale holds to the end of the test, so the last tooltip is French too.
    LocaleFor french(QLocale::French);
    EXPECT_EQ(sign("cabinets").text, "NO CAB");
    EXPECT_EQ(sign("cabinets").tooltip, "Baffles coupés : toucher pour les remettre");
    state({{"cabinets_off", false}});
    EXPECT_EQ(sign("cabinets").tooltip, "Couper tous les baffles, pour jouer dans un vrai");
}

TEST_F(RigToolsTest, metronomeLabel) {
    const S english(false);
    // A quarter-note beat is the plain case and gets no note sign; the other beats show theirs in
    // brackets. The tempo is rounded, so 92.6 reads 93.
    EXPECT_EQ(RigToolsModel::metronomeLabel(english, 120, "4", 4, 4), "120  4/4");
    EXPECT_EQ(RigToolsModel::metronomeLabel(english, 120, "4.", 6, 8), "120 (♩.)  6/8");
    EXPECT_EQ(RigToolsModel::metronomeLabel(english, 92.6, "8", 7, 8), "93 (♪)  7/8");
    // The label counts the metronome's tempo in its beat.
    welcome({{"metronome", true}}, Json::object(),
            {{"metronome", {{"on", true}, {"bpm", 180}, {"beats", 6}, {"unit", 8}, {"volume", 0.5}, {"drop", 0}, {"keep_one", true}}}});
    // The expected figure follows if bpm counts quarter notes: 180 quarters are 360 eighths a
    // minute, and a 6/8 beat is a dotted quarter of three eighths, so 360 / 3 = 120.
    EXPECT_EQ(sign("metronome").text, "120 (♩.)  6/8");
    EXPECT_TRUE(sign("metronome").on);
}

TEST(TakeFiles, suggestedNamesStayOneFileName) {
    EXPECT_EQ(RigToolsModel::takeFileName("Take 3"), "take-3.wav");
    EXPECT_EQ(RigToolsModel::takeFileName("My Take 12"), "my-take-12.wav");
    // Slashes, backslashes and control characters each become a dash, so the name cannot lead into
    // another folder. The literal is split before the "d" because a hex escape takes in all hex
    // digits that follow, and "\x1fd" would be read as one character.
    EXPECT_EQ(RigToolsModel::takeFileName("../a/b\\c\x01\x1f" "d\x7f"), "..-a-b-c--d-.wav");
}

TEST_F(RigToolsTest, pickSoundReadsTheChosenFile) {
    const QString path = folder.filePath("song.Wav");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The length is given because the text holds a zero byte, where a plain C string would end. It
    // is 4 + 4 + 11 = 19 characters and the literal's closing zero. Past its first letters this is
    // no real WAV: picking a file does not check its contents.
    file.write(QByteArray("RIFF\0\1\2\3not checked", 20));
    file.close();
    chooser->answers = {path, std::nullopt};
    // The chooser answers on a later turn of the event loop, so the task cannot finish at once;
    // waitFor runs the loop until it does.
    const std::optional<PickedSound> picked = QCoro::waitFor(pickSound());
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->name, "song");
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(picked->bytes.data()), 20), QByteArray("RIFF\0\1\2\3not checked", 20));
    ASSERT_EQ(chooser->asked.size(), 1u);
    EXPECT_EQ(chooser->asked[0].type.label, "WAV");
    EXPECT_EQ(chooser->asked[0].type.extension, "wav");
    EXPECT_EQ(chooser->asked[0].type.mimeType, "audio/wav");
    // The second scripted answer is a cancel, which gives no sound and no error.
    EXPECT_FALSE(QCoro::waitFor(pickSound()));
    EXPECT_EQ(soundName("/x/Riff.WAV"), "Riff");
    // The ending is dropped whatever its case, but only when it comes last.
    EXPECT_EQ(soundName("/x/riff.wav.mp3"), "riff.wav.mp3");
}

TEST_F(RigToolsTest, saveSoundWritesTheBytesOrSaysItWasCancelled) {
    // The 0 and the 255 show that the bytes are written as they are, neither ended at a zero nor
    // converted as text.
    const std::vector<std::uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 255, 7};
    const QString path = folder.filePath("take-1.wav");
    chooser->answers = {path, std::nullopt, folder.filePath("missing/folder/take.wav")};
    EXPECT_TRUE(QCoro::waitFor(saveSound("take-1.wav", bytes)));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("RIFF\0\xff\x07", 7));
    EXPECT_EQ(chooser->asked[0].suggestedName, "take-1.wav");
    // A cancel gives false; a failed write, below, throws instead, so a caller can tell the two
    // apart.
    EXPECT_FALSE(QCoro::waitFor(saveSound("take-1.wav", bytes)));
    // A place that cannot be written: the save ends with the error.
    const auto failing = [](std::vector<std::uint8_t> data) -> QCoro::Task<QString> {
        try {
            auto saving = saveSound("take.wav", std::move(data));
            co_await saving;
        } catch (const std::runtime_error& error) {
            co_return QString::fromUtf8(error.what());
        }
        // Reached when nothing was thrown; the empty text then fails the check on how the message
        // starts.
        co_return QString();
    };
    EXPECT_TRUE(QCoro::waitFor(failing(bytes)).startsWith("cannot write"));
}

TEST_F(RigToolsTest, aTakeThatCannotBeFetchedGivesItsNotice) {
    welcome({{"recording_seconds", 60}}, {{"takes", Json::array({{{"asset", "00000000000000a3"}, {"name", "Take 3"}, {"seconds", 2.0}}})}});
    QSignalSpy notices(&tools, &RigToolsModel::notice);
    tools.saveTake(0);
    // The request's id is needed for the reply, since the refusal is matched to the request by it.
    const Json asked = lastOf("get_asset");
    ASSERT_FALSE(asked.is_null());
    EXPECT_EQ(asked["asset"], "00000000000000a3");
    engine.deliver(refusedLine(asked["id"].get<std::int64_t>(), "unknown_asset", "no asset 00000000000000a3"));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), "Take 3 could not be fetched");
    // The take is fetched before the dialog opens, so a failed fetch must not ask the user for a
    // place.
    EXPECT_TRUE(chooser->asked.empty());
}

// A take saved where the system refuses the write: the notice says so, with the system's reason
// in the user's language, and no file is left behind. /dev/full stands for a full disk, a folder
// under /sys for one that cannot be written (even by root).
TEST_F(RigToolsTest, aTakeThatCannotBeWrittenIsToldWithTheReason) {
    welcome({{"recording_seconds", 60}}, {{"takes", Json::array({{{"asset", "00000000000000a3"}, {"name", "Take 3"}, {"seconds", 2.0}}})}});
    const struct Case {
        QString path;
        bool french;
        QString notice;
    } cases[] = {
        {"/dev/full", false, "Take 3 was not saved: No space left on the disk."},
        {"/dev/full", true, "Take 3 n’a pas été enregistré\u00A0: Il n’y a plus de place sur le disque."},
        {"/sys/take-3.wav", false, "Take 3 was not saved: The folder cannot be written."},
        {"/sys/take-3.wav", true, "Take 3 n’a pas été enregistré\u00A0: Le dossier ne peut pas être écrit."},
        {folder.filePath("gone/take-3.wav"), false, "Take 3 was not saved: The folder does not exist."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notice.toStdString());
        // Made afresh in each round, so a French case gives the locale back before the next one
        // starts.
        std::optional<LocaleFor> french;
        if (c.french) french.emplace(QLocale::French);
        chooser->answers = {c.path};
        // A new spy for each case, so its count starts at 0 and the first notice is this case's
        // own.
        QSignalSpy notices(&tools, &RigToolsModel::notice);
        tools.saveTake(0);
        const Json asked = lastOf("get_asset");
        ASSERT_FALSE(asked.is_null());
        engine.deliver(testing::line({{"type", "asset"}, {"asset", "00000000000000a3"}, {"name", "Take 3"}, {"form", "pedal"},
                             {"format", "wav"}, {"text", "UklGRg=="}}));
        engine.deliver(doneLine(asked["id"].get<std::int64_t>()));
        // The notice may have come while the lines were delivered. Waiting without looking at the
        // count first would then wait for a second notice and fail after ten seconds.
        ASSERT_TRUE(notices.count() == 1 || notices.wait(10000));
        EXPECT_EQ(notices[0][0].toString(), c.notice);
        EXPECT_FALSE(notices[0][0].toString().contains("Unknown error"));
    }
    EXPECT_FALSE(QFile::exists("/sys/take-3.wav"));
    // The folder must still be empty: the save may not create the absent "gone" folder on its way
    // to failing.
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

}  // namespace
}  // namespace ondrel::app
