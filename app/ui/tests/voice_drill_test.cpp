// The drill tool on a fake engine and a virtual clock: the prompts it plays, when a sung note
// counts, the in-time answer against the borrowed click, and the engine's refusals.
#include "app/l10n/strings.hpp"
#include "app/ui/tests/voice_page_fixture.hpp"
#include "app/ui/voice/voice_drill.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace ondrel::app {
namespace {

using testing::ScriptedRandom;
using testing::VoiceEngine;
using testing::VoiceTest;
using Stage = DrillTool::Stage;

// The tests move a virtual clock and feed readings by hand, so how long a note was held is exact
// and no test waits in real time. Answers from the engine come only when a test sends them, which
// lets it look at the tool between two messages.
class DrillToolTest : public VoiceTest {
protected:
    // The script holds the random draws in the order the tool asks for them, which fixes the
    // exercise. Calling it again gives a new feed and tool, so a test can go through several
    // engines or exercises.
    void make(VoiceEngine engine, DrillKind kind, std::deque<int> script) {
        welcome(engine);
        feed = std::make_unique<PitchFeed>(clock);
        tool = std::make_unique<DrillTool>();
        tool->setRig(rig.get());
        tool->setFeed(feed.get());
        tool->setKind(kind);
        tool->setRandom(std::make_unique<ScriptedRandom>(std::move(script)));
    }
    // A reading every 50 ms for the span, the pitch a function of the reading's time.
    void sing(double seconds, const std::function<std::optional<double>(double)>& pitch) {
        // Rounded, not cut: 0.35 / 0.05 comes out just under 7 in floating point, and a plain cast
        // would sing 6 readings where 7 are meant.
        for (int i = 0; i < static_cast<int>(std::lround(seconds / 0.05)); ++i) {
            // The clock moves first, so the reading carries the time at the end of its 50 ms, and
            // the pitch is asked for that same time.
            advance(50);
            feed->append({pitch(feed->seconds()), feed->seconds()});
            feed->raise();
        }
    }
    void hold(double seconds, std::optional<double> midi) {
        sing(seconds, [midi](double) { return midi; });
    }
    // Silence until the tool listens.
    void untilListening() {
        // At most 400 readings, 20 s of virtual time: a tool that never listens then fails the
        // assertion below and does not hang the test.
        for (int i = 0; i < 400 && tool->stage() != Stage::listening; ++i) hold(0.05, std::nullopt);
        ASSERT_EQ(tool->stage(), Stage::listening);
    }

    // Declared before the tool, which holds a plain pointer to it, so that at the fixture's end
    // the tool is destroyed first.
    std::unique_ptr<PitchFeed> feed;
    std::unique_ptr<DrillTool> tool;
};

TEST(DrillSigned, centsFoldedIntoOneOctave) {
    struct Case {
        double pitch;
        const char* text;
    } cases[] = {{66, "-600"}, {65.996, "+600"}, {47.9, "-10"}, {60.35, "+35"}, {60, "+0"}, {58.8, "-120"}};
    for (const Case& c : cases) EXPECT_EQ(signedCents(60, c.pitch), c.text) << c.pitch;
}

TEST_F(DrillToolTest, noteByNoteCountsFromTheEndOfThePromptAndSpacesTheNotes) {
    make({}, DrillKind::intervals, {0});  // MIDI 48, fifth then third
    EXPECT_EQ(tool->instruction(), S(false).voiceIntervalHint());
    auto starting = tool->start();
    const Json play = transport.last();
    ASSERT_EQ(play["type"], "play_guitar");
    EXPECT_EQ(play["bpm"], 120);
    EXPECT_EQ(play["through_rig"], false);
    EXPECT_EQ(play["notes"], Json(Drill::plan({48}, 3)));
    EXPECT_EQ(tool->instruction(), S(false).voicePlaying());
    answerLast();
    EXPECT_TRUE(starting.isReady());
    EXPECT_DOUBLE_EQ(tool->promptEnd(), 1.9);  // (1 + 3 − 1) × 0.5 s + 0.4 s
    // The fifth and the major third above 48: 48 + 7 and 48 + 4.
    EXPECT_EQ(tool->drill()->sung, (std::vector<int>{55, 52}));

    untilListening();
    EXPECT_EQ(tool->instruction(), S(false).voiceSing(S(false).voiceFifth()));
    // Listening starts no earlier than the prompt's end, so the guitar's own sound cannot count as
    // the answer.
    EXPECT_GE(tool->since(), 1.9);
    EXPECT_TRUE(tool->listening());
    hold(0.35, 67);  // the fifth an octave up
    // A note counts after 0.4 s: 0.35 s is short of it, and the 0.1 s more reaches it. 67 stands
    // for 55, as the octave sung does not matter.
    EXPECT_EQ(tool->step(), 0);
    hold(0.1, 67);
    EXPECT_EQ(tool->step(), 1);
    // The third at once: it counts only from 0.3 s after the fifth did.
    hold(0.6, 52);
    // The pause of 0.3 s and the 0.4 s held make 0.7 s. 0.6 s is too little, and the 0.15 s that
    // follow bring it to 0.75 s.
    EXPECT_EQ(tool->step(), 1);
    hold(0.15, 52);
    EXPECT_EQ(tool->step(), 2);
    EXPECT_EQ(tool->stage(), Stage::done);
    EXPECT_EQ(tool->instruction(), S(false).voiceWellDone());
    const QVariantList chips = tool->chips();
    ASSERT_EQ(chips.size(), 2);
    EXPECT_EQ(chips[0].toMap()["mark"], "sung");
    EXPECT_EQ(chips[1].toMap()["text"], S(false).voiceThirdMajor());

    // Hearing the note again keeps a finished exercise finished.
    auto hearing = tool->hear(tool->drill()->question, 3);
    answerLast();
    EXPECT_TRUE(hearing.isReady());
    EXPECT_EQ(tool->stage(), Stage::done);
    tool->showSolution();
    EXPECT_EQ(tool->solution(), S(false).voiceSolution() + QString::fromUtf8(": C3 → G3 · E3"));
}

TEST_F(DrillToolTest, aWrongNoteHeldGetsAWordWithinASecondInBothLanguages) {
    make({}, DrillKind::intervals, {0});  // MIDI 48, fifth (G3) then third (E3)
    auto starting = tool->start();
    answerLast();
    untilListening();
    EXPECT_EQ(tool->heardWrong(), "");
    // F#4 held: a semitone under the fifth's octave, named in the octave sung.
    hold(0.9, 66);
    EXPECT_EQ(tool->step(), 0);
    // The exercise asks for G3, 55, but 66 is one semitone from 67 and eleven from 55, so the note
    // asked is named as G4.
    EXPECT_EQ(tool->heardWrong(), "Heard F#4, asked G4");
    EXPECT_EQ(S(true).voiceHeardAsked("F#4", "G4"), QString::fromUtf8("Entendu : F#4, demandé : G4"));
    // Near the note (0.4 of a semitone off) is no other note: the word goes, and the note then counts.
    hold(0.6, 67.4);
    EXPECT_EQ(tool->heardWrong(), "");
    hold(0.5, 67);
    EXPECT_EQ(tool->step(), 1);
    EXPECT_EQ(tool->heardWrong(), "");
    // Silence keeps no word; a wrong third gets its own.
    hold(0.6, std::nullopt);
    EXPECT_EQ(tool->heardWrong(), "");
    hold(0.9, 53);
    EXPECT_EQ(tool->heardWrong(), "Heard F3, asked E3");
}

TEST_F(DrillToolTest, judgedFromTheSungNoteTheIntervalsKeepItsOffset) {
    make({}, DrillKind::intervals, {0});
    tool->setPreset(4);  // octave
    // With this set the singer's own first note becomes the reference, so the exercise asks for
    // the note itself before the octave.
    tool->setRelative(true);
    auto starting = tool->start();
    answerLast();
    EXPECT_EQ(tool->drill()->prompts, (std::vector<std::string>{"note", "octave"}));
    untilListening();
    hold(0.5, 48.4);
    ASSERT_TRUE(tool->reference().has_value());
    EXPECT_NEAR(*tool->reference(), 48.4, 1e-9);
    // The note played was 48 and the one sung 48.4: 0.4 of a semitone is 40 cents.
    EXPECT_EQ(tool->yourNote(), S(false).voiceYourNote("+40"));
    hold(0.8, 60.0);  // the octave of the played note: 40 cents off the sung one
    EXPECT_EQ(tool->step(), 1);
    // The octave is measured from the sung 48.4, which asks for 60.4; the 60.0 before it would be
    // right only against the played note.
    hold(0.8, 60.4);
    EXPECT_EQ(tool->stage(), Stage::done);
}

// At 80 bpm a beat lasts 0.75 s and a bar of four 3 s. The melody in rhythm 0 fits one bar, the
// others take two, so the answer starts 3 s or 6 s after the prompt. The last draw of the script
// picks the rhythm.
TEST_F(DrillToolTest, theInTimeAnswerStartsOnTheBarAfterTheMelody) {
    struct Case {
        int rhythm;
        double after;
    } cases[] = {{0, 3}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}};
    for (const Case& c : cases) {
        start();
        make({}, DrillKind::repeat, {0, 0, 3, 3, 3, 3, c.rhythm});  // E major from E3: E3 F#3 G#3 A3
        tool->setRhythmic(true);
        auto starting = tool->start();
        // Starting takes three messages, each sent only once the one before is answered: the click
        // off, the click on, then the melody. Click and guitar so begin in a known order.
        ASSERT_EQ(transport.last()["type"], "set_metronome");
        EXPECT_EQ(transport.last()["metronome"],
                  Json({{"on", false}, {"bpm", 80.0}, {"beats", 4}, {"unit", 4}, {"volume", 0.3}, {"drop", 0.0},
                        {"keep_one", false}}));
        answerLast();
        EXPECT_EQ(transport.last()["metronome"]["on"], true);
        answerLast();
        const Json play = transport.last();
        ASSERT_EQ(play["type"], "play_guitar");
        EXPECT_EQ(play["bpm"], 80);
        ASSERT_NE(tool->timedMelody(), nullptr);
        EXPECT_EQ(play["notes"], Json(InTime::plan(*tool->timedMelody())));
        // Taken before the answer to play_guitar, as the start of the singer's part is counted
        // from that moment.
        const double now = feed->seconds();
        answerLast();
        EXPECT_TRUE(starting.isReady());
        EXPECT_DOUBLE_EQ(tool->answerStart() - now, c.after) << c.rhythm;
        EXPECT_EQ(tool->drill()->sung, (std::vector<int>{52, 54, 56, 57}));
    }
}

TEST_F(DrillToolTest, aFigureInTimeIsScoredNoteByNoteAndTheClickGoesBack) {
    make({}, DrillKind::repeat, {0});  // root 48
    tool->setFigureIndex(static_cast<int>(Figure::majorScale));
    tool->setRhythmic(true);
    auto starting = tool->start();
    // The three answers are for the click off, the click on and the melody.
    answerLast();
    answerLast();
    answerLast();
    ASSERT_TRUE(starting.isReady());
    // A copy, as the singing below still reads the melody while the tool goes on to finish its
    // drill.
    const TimedMelody melody = *tool->timedMelody();
    ASSERT_EQ(melody.size(), 15u);
    // Fourteen notes of one beat and a last one of two make the 16 beats used below.
    EXPECT_EQ(melody.back().beats, 2);
    const double answer = tool->answerStart();
    EXPECT_DOUBLE_EQ(answer - feed->seconds(), 12);  // 16 beats at 0.75 s
    const std::size_t before = transport.sent.size();
    // The last three notes a semitone and a half off.
    sing(24.2, [&](double t) -> std::optional<double> {
        // Finds the note due at the reading's time. Before the answer starts no note matches and
        // the singer is silent; the 24.2 s cover 12 s of prompt, 12 s of answer and a little
        // beyond, so that the last note is closed and scored.
        for (std::size_t i = 0; i < melody.size(); ++i) {
            const double from = answer + melody[i].at * 0.75;
            // 0.05 is 5 cents sharp and still in tune. Notes 12, 13 and 14 are 1.5 semitones off,
            // which leaves 12 of 15 right.
            if (t >= from && t < from + melody[i].beats * 0.75) return melody[i].midi + (i >= 12 ? 1.5 : 0.05);
        }
        return std::nullopt;
    });
    EXPECT_EQ(tool->stage(), Stage::done);
    EXPECT_EQ(tool->results().size(), 15u);
    EXPECT_EQ(tool->instruction(), "12 of 15 notes in time and in tune. Again?");
    EXPECT_EQ(tool->chips()[13].toMap()["mark"], "wrong");
    EXPECT_EQ(tool->chips()[2].toMap()["text"], "E3");
    // The guitar has played to its end by itself, so the only message is the one giving the click
    // back.
    EXPECT_EQ(typesSince(before), std::vector<std::string>{"set_metronome"});
    EXPECT_EQ(transport.last()["metronome"], testing::userMetronome());
    EXPECT_TRUE(sentExpected(lastId()));
}

TEST_F(DrillToolTest, hiddenDuringAnInTimeDrillItGivesTheClickBackAndIdles) {
    make({}, DrillKind::repeat, {0});
    tool->setRhythmic(true);
    auto starting = tool->start();
    answerLast();
    answerLast();
    answerLast();
    ASSERT_TRUE(tool->timedDrill());
    tool->setActive(false);
    // Hiding acts in a microtask, not within setActive: the drill is still there until the
    // microtasks run.
    EXPECT_TRUE(tool->hasDrill());
    runMicrotasks();
    EXPECT_FALSE(tool->hasDrill());
    EXPECT_EQ(tool->stage(), Stage::idle);
    // The guitar is stopped before the user's own metronome settings are restored.
    const std::vector<std::string> types = typesSince(transport.sent.size() - 2);
    EXPECT_EQ(types, (std::vector<std::string>{"stop_guitar", "set_metronome"}));
    EXPECT_EQ(transport.last()["metronome"], testing::userMetronome());

    // A note-by-note exercise is kept.
    tool->setActive(true);
    tool->setRhythmic(false);
    auto again = tool->start();
    answerLast();
    tool->setActive(false);
    runMicrotasks();
    EXPECT_TRUE(tool->hasDrill());
}

// A note-by-note drill whose tab is hidden hears nothing: a note sung meanwhile, on another tab,
// does not count, and back on screen it listens afresh.
TEST_F(DrillToolTest, hiddenANoteByNoteDrillHearsNothingAndListensAfreshWhenShown) {
    make({}, DrillKind::intervals, {0});  // MIDI 48, fifth then third
    auto starting = tool->start();
    answerLast();
    untilListening();
    tool->setActive(false);
    // The right note, held well over 0.4 s, must leave the step where it was.
    hold(1.0, 55);
    EXPECT_EQ(tool->step(), 0);
    tool->setActive(true);
    // The start of listening moves up to now, so nothing heard while hidden is counted.
    EXPECT_GE(tool->since(), feed->seconds());
    hold(0.3, 55);
    EXPECT_EQ(tool->step(), 0);  // the 0.4 s start afresh
    hold(0.15, 55);
    EXPECT_EQ(tool->step(), 1);
}

TEST_F(DrillToolTest, goingAwayGivesABorrowedClickBackAfterwards) {
    make({}, DrillKind::repeat, {0});
    tool->setRhythmic(true);
    auto starting = tool->start();
    answerLast();
    answerLast();
    answerLast();
    const std::size_t before = transport.sent.size();
    tool.reset();
    // The destructor stops the guitar at once, while the click goes back in a microtask that runs
    // after the tool is gone; it must therefore not need the tool.
    EXPECT_EQ(typesSince(before), std::vector<std::string>{"stop_guitar"});
    runMicrotasks();
    EXPECT_EQ(typesSince(before), (std::vector<std::string>{"stop_guitar", "set_metronome"}));
    EXPECT_EQ(transport.last()["metronome"], testing::userMetronome());
}

TEST_F(DrillToolTest, withoutTheGuitarOrRefusedTheExerciseIsDropped) {
    make({.guitar = false}, DrillKind::repeat, {0});
    const std::size_t before = transport.sent.size();
    auto starting = tool->start();
    // Without guitar playback the task ends at once and nothing is sent, so there is no answer to
    // wait for.
    EXPECT_TRUE(starting.isReady());
    EXPECT_EQ(transport.sent.size(), before);
    EXPECT_EQ(tool->error(), "Guitar playback is unavailable in this engine.");
    EXPECT_FALSE(tool->hasDrill());
    EXPECT_EQ(tool->instruction(), S(false).voiceRepeatHint());

    start();
    make({}, DrillKind::intervals, {0});
    auto refused = tool->start();
    // Here the engine has the guitar but refuses the request; its own words become the tool's
    // error.
    transport.deliver(testing::refusedLine(lastId(), "unsupported", "The guitar is busy."));
    EXPECT_TRUE(refused.isReady());
    EXPECT_EQ(tool->error(), "The guitar is busy.");
    EXPECT_FALSE(tool->hasDrill());
    EXPECT_FALSE(tool->sounding());
    // The tool shows the refusal itself, so it must not stay with the rig for something else to
    // report a second time.
    EXPECT_FALSE(rig->takeRefusal().has_value());
}

TEST_F(DrillToolTest, aNewExerciseOvertakesAPromptStillWaiting) {
    // The draws serve two melodies, one for each start.
    make({}, DrillKind::repeat, {0, 0, 3, 3, 3, 3, 0, 0, 0, 3, 3, 3, 3});
    tool->setRhythmic(true);
    auto first = tool->start();
    // The first start's metronome request, left unanswered while the second exercise begins.
    const std::int64_t waiting = lastId();
    const TimedMelody* old = tool->timedMelody();
    tool->setRhythmic(false);
    tool->setRhythmic(true);
    auto second = tool->start();
    const std::size_t before = transport.sent.size();
    transport.deliver(testing::doneLine(waiting));
    EXPECT_TRUE(first.isReady());
    // The late answer ends the first task without its next message; otherwise the old exercise
    // would change the click or play over the new one.
    EXPECT_EQ(transport.sent.size(), before);
    EXPECT_NE(tool->timedMelody(), old);
    EXPECT_EQ(tool->stage(), Stage::prompting);
}

}  // namespace
}  // namespace ondrel::app
