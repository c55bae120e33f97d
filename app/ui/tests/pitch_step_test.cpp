// The pitch step on the rig controller over a scripted engine line and a virtual clock: judging
// sung and played notes, the hold and its restart, the voice shift, which controls show, and what
// the step leaves behind; and "Hear the notes" on the real engine host in a silent session.
#include "app/engine/clock.hpp"
#include "app/engine/process_transport.hpp"
#include "app/lessons/tests/run_support.hpp"
#include "app/rig/tests/controller_fixture.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/ui/pitch_step/pitch_step.hpp"
#include "test_build.hpp"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace ondrel::app {
namespace {

// What the scripted engine claims it can do. All are on by default, so a test names a capability
// mainly to switch it off.
struct Engine {
    bool tuner = true;
    bool voice = true;
    bool guitar = true;
};

// Equal temperament with A4 = MIDI 69 = 440 Hz, so 57 gives 220. Fractions are cents: 69.49 lies
// 49 cents above A4.
double hertzOf(double midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12); }

// Readings reach the step as engine lines through the transport and the rig, and time passes when
// a test advances the clock, so the length of a hold is exact.
class PitchStepTest : public testing::ControllerTest {
  protected:
    void welcome(Engine engine = {}) {
        Json capabilities = testing::capabilitiesJson();
        capabilities["tuner"] = engine.tuner;
        capabilities["voice"] = engine.voice;
        capabilities["guitar"] = engine.guitar;
        transport.deliver(testing::line({{"type", "welcome"},
                                         {"protocol", 1},
                                         {"engine", "test engine"},
                                         {"capabilities", capabilities},
                                         {"state", testing::stateJson(0)}}));
        transport.deliver(testing::doneLine(1));
        // A step made before the welcome can switch its input on once the capabilities are there;
        // that watch request needs its answer too. With no such step there may be nothing to
        // answer.
        if (transport.last()["type"] == "watch") answerLast();
    }
    std::unique_ptr<PitchStepModel> make(bool sing, QStringList notes, double cents = 50, int shift = 0) {
        auto step = std::make_unique<PitchStepModel>();
        step->setSing(sing);
        step->setNotes(notes);
        step->setCents(cents);
        step->setShift(shift);
        // The rig goes in last, so the mode, notes, tolerance and shift are all in place when the
        // step first meets the capabilities.
        step->setRig(rig.get());
        return step;
    }
    // One reading (a MIDI pitch, or none) at the clock's present time.
    void voice(std::optional<double> midi) {
        Json message = {{"type", "voice"}, {"voicing", midi ? 0.9 : 0.0}, {"level", -20.0}};
        // The voice line says "no pitch" with a null hertz and a voicing of 0; the tuner line
        // below leaves the hertz key out instead.
        message["hertz"] = midi ? Json(hertzOf(*midi)) : Json(nullptr);
        transport.deliver(testing::line(message));
    }
    void tuner(std::optional<double> midi) {
        Json message = {{"type", "tuner"}, {"level", 0.5}};
        if (midi) message["hertz"] = hertzOf(*midi);
        transport.deliver(testing::line(message));
    }
    void advance(int ms) { clock.advance(Millis(ms)); }
    // Feeds the reading every 50 ms for the time given.
    void hold(bool sing, double midi, int ms) {
        // Both ends get a reading: 300 ms means seven, at 0, 50 and so on up to 300. The clock
        // stays at the last one, so a hold that follows starts at that same moment.
        for (int t = 0; t <= ms; t += 50) {
            sing ? voice(midi) : tuner(midi);
            if (t < ms) advance(50);
        }
    }
};

TEST_F(PitchStepTest, ASungNoteCountsInAnyOctaveAPlayedOneOnlyInItsOwn) {
    welcome();
    auto sung = make(true, {"A3", "C4"});
    // A3 is 57 and C4 is 60, so these are the targets moved by whole octaves, up one and then down
    // two.
    hold(true, 57 + 12, 300);
    EXPECT_EQ(sung->check().index(), 1u) << "an octave up passes";
    hold(true, 60 - 24, 300);
    EXPECT_TRUE(sung->complete()) << "two octaves down passes";
    sung.reset();
    auto played = make(false, {"E2"});
    // E2 is 40, so 52 is 1200 cents off. It is held for 400 ms, longer than the 300 that pass
    // below, to show that the octave and not the time is what fails.
    hold(false, 40 + 12, 400);
    EXPECT_EQ(played->check().index(), 0u);
    ASSERT_TRUE(played->check().cents().has_value());
    EXPECT_NEAR(*played->check().cents(), 1200, 1e-6) << "an octave off is far out of tolerance";
    hold(false, 40, 300);
    EXPECT_TRUE(played->complete());
}

TEST_F(PitchStepTest, FortyNineCentsHeldPassesFiftyOneNeverAndAPitchlessReadingRestarts) {
    welcome();
    auto step = make(false, {"A4"});
    hold(false, 69.51, 1000);
    EXPECT_EQ(step->check().index(), 0u);
    // The pitchless reading comes 200 ms into the hold. The next 250 ms would bring the total well
    // past 300 if the time added up; the note passes once 300 ms have run since the restart.
    hold(false, 69.49, 200);
    tuner(std::nullopt);
    EXPECT_EQ(step->heardText(), "Listening…");
    advance(50);
    hold(false, 69.49, 250);
    EXPECT_EQ(step->check().index(), 0u) << "the hold began again after the pitchless reading";
    EXPECT_EQ(step->heardText(), "Heard: A4, +49 cents");
    advance(50);
    tuner(69.49);
    EXPECT_TRUE(step->complete());
    EXPECT_TRUE(step->askText().isEmpty());
}

// A shift keeps the notes in one key: flats in a flat key, sharps in a sharp one; a heard note is
// named as the step names its pitch, else by the way the step leans.
TEST(PitchStepNames, ShiftedNotesAreSpeltAsOneKeyAndAHeardNoteAsTheStepSpellsIt) {
    struct Case {
        std::vector<std::string> written;
        int shift;
        std::vector<std::string> shown;
    };
    // The shift moves the pitch and the spelling is chosen for the whole list: F#4 (66) up 1 is
    // 67, G4, while its neighbours become Eb4 and Bb4. Written flats do not bind the result, as
    // Bb3 and C4 turn into B3 and C#4.
    const Case cases[] = {
        {{"D4", "F#4", "A4"}, 1, {"Eb4", "G4", "Bb4"}},
        {{"E4", "G#4", "B4"}, -1, {"Eb4", "G4", "Bb4"}},
        {{"C4", "E4", "G4"}, 1, {"Db4", "F4", "Ab4"}},
        {{"F4", "A4", "C5"}, 1, {"F#4", "A#4", "C#5"}},
        {{"Bb3", "C4"}, 1, {"B3", "C#4"}},
        {{"Eb4", "G4", "Bb4"}, 0, {"Eb4", "G4", "Bb4"}},
        {{"G4", "A4", "B4"}, 12, {"G5", "A5", "B5"}},
    };
    for (const Case& c : cases) EXPECT_EQ(pitchNames(c.written, true, c.shift), c.shown) << c.written.front() << " " << c.shift;
    EXPECT_EQ(pitchNames({"D4", "F#4"}, false, 1), (std::vector<std::string>{"D4", "F#4"})) << "played notes never move";
    const std::vector<std::string> flat{"Eb4", "G4", "Bb4"};
    EXPECT_EQ(heardName(63, flat), "Eb4");
    // 75 is an octave above the step's Eb4 and borrows its spelling. 61 is not among the notes: it
    // follows the flats or sharps of the list, and a list with neither gives the sharp.
    EXPECT_EQ(heardName(75, flat), "Eb5");
    EXPECT_EQ(heardName(61, flat), "Db4");
    EXPECT_EQ(heardName(61, {"D4", "F#4"}), "C#4");
    EXPECT_EQ(heardName(61, {"C4", "E4"}), "C#4");
}

TEST_F(PitchStepTest, AShiftMovesTheNamesAndTargetsAndTheEndsDisableTheirButton) {
    welcome();
    auto step = make(true, {"Bb3", "C4"}, 50, 1);
    const QVariantList chips = step->chips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0].toMap()["name"], "B3");
    EXPECT_EQ(chips[1].toMap()["name"], "C#4");
    // Bb3 and C4 are 58 and 60 as written; the shift of 1 is added to both.
    EXPECT_EQ(step->check().targets(), (std::vector<int>{59, 61}));
    EXPECT_EQ(step->askText(), "Sing B3, in your own octave");
    EXPECT_EQ(step->shiftText(), "Moved up 1 semitone");
    hold(true, 59, 300);
    EXPECT_EQ(step->check().index(), 1u);
    int asked = 0;
    // The button asks for a shift through the signal, here 1 + 1 = 2, and the test hands the value
    // back with setShift.
    QObject::connect(step.get(), &PitchStepModel::shiftWanted, [&](int semitones) { asked = semitones; });
    step->raisePressed();
    EXPECT_EQ(asked, 2);
    step->setShift(2);
    EXPECT_EQ(step->check().index(), 0u) << "a new shift starts again at the first note";
    struct Case {
        int shift;
        bool lower;
        bool higher;
        const char* text;
    };
    // The shift runs from -12 to 12. At an end the button leading further out is off; one semitone
    // inside, at -11, both work.
    for (const Case& c : {Case{12, true, false, "Moved up 12 semitones"}, Case{-12, false, true, "Moved down 12 semitones"},
                          Case{-11, true, true, "Moved down 11 semitones"}, Case{0, true, true, "As written"}}) {
        step->setShift(c.shift);
        EXPECT_EQ(step->canLower(), c.lower) << c.shift;
        EXPECT_EQ(step->canRaise(), c.higher) << c.shift;
        EXPECT_EQ(step->shiftText(), c.text);
    }
    step->setShift(0);
    EXPECT_EQ(step->chips()[0].toMap()["name"], "Bb3") << "unshifted names stay as written";
}

TEST_F(PitchStepTest, WithoutCapabilitiesNothingIsWatchedUntilTheyComeAndGuitarGivesTheHearButton) {
    // Made before the welcome on purpose: the step must start out unavailable and then pick up the
    // capabilities by itself.
    auto step = make(true, {"A3"});
    EXPECT_FALSE(step->available());
    EXPECT_EQ(step->unavailableText().left(24), "Voice input is not avail");
    welcome({.tuner = true, .voice = true, .guitar = false});
    EXPECT_TRUE(step->available());
    EXPECT_TRUE(rig->voiceWatched());
    EXPECT_TRUE(step->watching());
    EXPECT_FALSE(step->canHear()) << "no guitar, no Hear the notes";
    step.reset();
    EXPECT_FALSE(rig->voiceWatched()) << "the step switches off what it switched on";
    auto played = make(false, {"E2"});
    EXPECT_FALSE(played->canHear()) << "a play step never offers it";
}

TEST_F(PitchStepTest, ATunerSwitchedOnByAnotherScreenStaysOn) {
    welcome({.tuner = false, .voice = true, .guitar = true});
    auto noTuner = make(false, {"E2"});
    EXPECT_FALSE(noTuner->available());
    EXPECT_TRUE(noTuner->unavailableText().startsWith("This engine has no tuner"));
    noTuner.reset();
    start();
    welcome();
    // The tuner is on before the step exists. The step therefore does not count itself as
    // watching, and its end leaves the tuner alone.
    rig->watchTuner(true);
    auto step = make(false, {"E2"});
    EXPECT_FALSE(step->watching());
    step.reset();
    EXPECT_TRUE(rig->tunerWatched());
}

// ---- the notes played by the engine host ----

class PitchStepOnHost : public ::testing::Test {
  protected:
    void SetUp() override {
        const QString path = QStringLiteral(ONDREL_BIN_DIR "/ondrel-studio-host");
        // A skip ends SetUp here, yet TearDown still runs; resetting pointers that are still null
        // does nothing.
        if (!QFile::exists(path)) GTEST_SKIP() << "the engine host is not built";
        testing::ensureQtApp();
        transport = QCoro::waitFor(ProcessTransport::start(path, {QStringLiteral("--silent")}, [](const QString&) {}));
        // The controller talks through the recording, which keeps the lines sent for sentOf to
        // search.
        line = std::make_unique<testing::Recording>(*transport);
        rig = std::make_unique<RigController>(*line, clock);
        ASSERT_TRUE(testing::waitUntil([&] { return rig->capabilities().has_value(); }));
    }
    void TearDown() override {
        // The reverse of the order in SetUp: the controller was built on the recording, and the
        // recording on the transport.
        rig.reset();
        line.reset();
        transport.reset();
    }
    std::vector<Json> sentOf(const std::string& type) const {
        std::vector<Json> out;
        for (const std::string& sent : line->sent)
            if (Json json = Json::parse(sent); json["type"] == type) out.push_back(json);
        return out;
    }

    QtClock clock;
    std::unique_ptr<ProcessTransport> transport;
    std::unique_ptr<testing::Recording> line;
    std::unique_ptr<RigController> rig;
};

TEST_F(PitchStepOnHost, HearingTheNotesPlaysThemAndLeavingStopsThem) {
    ASSERT_TRUE(rig->capabilities()->guitar);
    auto step = std::make_unique<PitchStepModel>();
    step->setSing(true);
    step->setNotes({"A3", "C4"});
    step->setShift(-2);
    step->setRig(rig.get());
    ASSERT_TRUE(step->canHear());
    // The task is kept in a local and polled, because the answer comes from another process and
    // takes real time.
    QCoro::Task<> hearing = step->hear();
    ASSERT_TRUE(testing::waitUntil([&] { return hearing.isReady(); }));
    EXPECT_TRUE(step->played()) << "the engine took the notes";
    const std::vector<Json> plays = sentOf("play_guitar");
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0]["bpm"], 120);
    EXPECT_EQ(plays[0]["notes"].size(), 2u);
    EXPECT_TRUE(sentOf("stop_guitar").empty());
    step.reset();
    EXPECT_EQ(sentOf("stop_guitar").size(), 1u);
    // A step that played nothing sends no stop.
    auto quiet = std::make_unique<PitchStepModel>();
    quiet->setSing(true);
    quiet->setNotes({"A3"});
    quiet->setRig(rig.get());
    quiet.reset();
    // The count is still the 1 left by the first step, so the quiet one added none.
    EXPECT_EQ(sentOf("stop_guitar").size(), 1u);
}

}  // namespace
}  // namespace ondrel::app
