// The voice page's model on a fake engine and a virtual clock: its poll and the voice-watch flag,
// melody following with its count-in, follow take and the metronome given back, and the readout.
#include "app/l10n/strings.hpp"
#include "app/ui/tests/voice_page_fixture.hpp"
#include "app/ui/voice/voice_page.hpp"
#include "app/voice/follow.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::VoiceEngine;
using testing::VoiceTest;

class VoicePageTest : public VoiceTest {
protected:
    void open(VoiceEngine engine = {}) {
        welcome(engine);
        page = std::make_unique<VoicePage>();
        page->setRig(rig.get());
    }
    void show() {
        page->setActive(true);
        advance(0);
    }
    // Polls for the span, the engine hearing what `pitch` gives at each poll's time.
    void singFor(int milliseconds, const std::function<std::optional<double>(double)>& pitch) {
        for (int done = 0; done < milliseconds; done += 50) {
            voice(pitch(page->feed()->seconds() + 0.05));
            advance(50);
        }
    }

    std::unique_ptr<VoicePage> page;
};

TEST_F(VoicePageTest, aPageNeverShownNeitherWatchesNorPolls) {
    open();
    const std::size_t before = transport.sent.size();
    advance(2000);
    EXPECT_EQ(typesSince(before), std::vector<std::string>{});
    EXPECT_TRUE(page->feed()->readings().empty());
    page.reset();
    EXPECT_EQ(typesSince(before), std::vector<std::string>{});
}

TEST_F(VoicePageTest, pollsEveryFiftyMillisecondsAndKeepsTenSeconds) {
    open();
    show();
    EXPECT_TRUE(rig->voiceWatched());
    ASSERT_EQ(sentOf("watch").size(), 2u);
    EXPECT_EQ(sentOf("watch").back()["voice"], true);
    voice(57);
    advance(50);
    ASSERT_EQ(page->feed()->readings().size(), 1u);
    EXPECT_NEAR(*page->feed()->readings()[0].midi, 57, 1e-9);
    EXPECT_DOUBLE_EQ(page->feed()->readings()[0].time, 0.05);
    EXPECT_EQ(page->feed()->heard(), 1);
    voice(std::nullopt);
    advance(12000);
    // 10 s back from 12.05 s: the reading of exactly 2.05 s stays.
    EXPECT_DOUBLE_EQ(page->feed()->readings().front().time, 2.05);
    EXPECT_EQ(page->feed()->readings().size(), 201u);
    EXPECT_FALSE(page->feed()->readings().back().midi.has_value());
    EXPECT_EQ(page->readout(), S(false).voiceSingToStart());
}

TEST_F(VoicePageTest, leavingGivesBackTheWatchFlagItFound) {
    for (const bool watchedBefore : {false, true}) {
        start();
        open();
        if (watchedBefore) {
            rig->watchVoice(true);
            answerLast();
        }
        const std::size_t before = transport.sent.size();
        show();
        EXPECT_TRUE(page->polling());
        page->setActive(false);
        advance(0);
        EXPECT_FALSE(page->polling());
        EXPECT_EQ(rig->voiceWatched(), watchedBefore);
        // Another screen's watching is left alone: the page then sends no watch at all.
        EXPECT_EQ(typesSince(before).size(), watchedBefore ? 0u : 2u);
        const int heard = page->feed()->heard();
        advance(500);
        EXPECT_EQ(page->feed()->heard(), heard);
        // Shown again, it polls again.
        show();
        advance(100);
        EXPECT_EQ(page->feed()->heard(), heard + 2);
    }
}

TEST_F(VoicePageTest, followingCountsInRecordsAndGivesTheMetronomeBackInOrder) {
    open({.voiceTakes = 4});
    show();
    page->setFigureIndex(static_cast<int>(Figure::fiveNotes));
    EXPECT_EQ(page->target(), 57);
    EXPECT_FALSE(page->notes().contains(S(false).voiceNoTarget()));
    const std::size_t before = transport.sent.size();
    auto following = page->followMelody();

    // The count-in: the remembered settings at 60 per minute, off, then on, each after a reply.
    EXPECT_EQ(typesSince(before), std::vector<std::string>{"set_metronome"});
    const Json off = transport.last()["metronome"];
    EXPECT_EQ(off, Json({{"on", false}, {"bpm", 60.0}, {"beats", 4}, {"unit", 4}, {"volume", 0.3}, {"drop", 0.0},
                         {"keep_one", false}}));
    answerLast();
    EXPECT_EQ(transport.last()["metronome"]["on"], true);
    EXPECT_EQ(transport.last()["metronome"]["bpm"], 60.0);
    answerLast();
    // The engine now reports the count-in's click as its state.
    Json state = testing::stateJson(1);
    state["metronome"] = off;
    state["metronome"]["on"] = true;
    transport.deliver(testing::stateLine(state));

    // The follow take against the melody, four seconds on.
    const Json record = transport.last();
    ASSERT_EQ(record["type"], "record_voice");
    EXPECT_EQ(record["recording"], true);
    const TimedMelody melody = Follow::melody(Figure::fiveNotes, 57);
    ASSERT_EQ(record["target"]["notes"].size(), melody.size());
    for (std::size_t i = 0; i < melody.size(); ++i) {
        EXPECT_DOUBLE_EQ(record["target"]["notes"][i]["start"].get<double>(), 4 + melody[i].at);
        EXPECT_DOUBLE_EQ(record["target"]["notes"][i]["end"].get<double>(), 4 + melody[i].at + melody[i].beats);
        EXPECT_DOUBLE_EQ(record["target"]["notes"][i]["midi"].get<double>(), melody[i].midi);
    }
    EXPECT_EQ(record["target"]["beat"], Json({{"first", 0.0}, {"period", 1.0}, {"subdivision", 1}}));
    EXPECT_FALSE(page->start().has_value());
    answerLast();
    EXPECT_TRUE(following.isReady());
    ASSERT_TRUE(page->start().has_value());
    EXPECT_DOUBLE_EQ(*page->start(), page->feed()->seconds() + 4);
    EXPECT_TRUE(page->recording());

    // Follow again: the take stops first; the settings remembered first are kept.
    const std::size_t again = transport.sent.size();
    auto second = page->followMelody();
    EXPECT_EQ(typesSince(again), std::vector<std::string>{"record_voice"});
    EXPECT_EQ(transport.last()["recording"], false);
    answerLast();
    answerLast();
    answerLast();
    EXPECT_EQ(typesSince(again), (std::vector<std::string>{"record_voice", "set_metronome", "set_metronome", "record_voice"}));
    answerLast();
    EXPECT_TRUE(second.isReady());

    // Leaving: watch first, then the take off and the user's metronome, as an expected request.
    const std::size_t leaving = transport.sent.size();
    page->setActive(false);
    advance(0);
    EXPECT_EQ(typesSince(leaving), (std::vector<std::string>{"watch", "record_voice", "set_metronome"}));
    EXPECT_EQ(transport.last()["metronome"], testing::userMetronome());
    EXPECT_TRUE(sentExpected(lastId()));
    EXPECT_FALSE(page->following());
    EXPECT_FALSE(page->recording());
}

// The Follow button stops a running follow: the take off and the user's metronome back, the score
// kept on the readout; pressed again it follows anew.
TEST_F(VoicePageTest, theFollowButtonStopsARunningFollow) {
    open({.voiceTakes = 4});
    show();
    page->setFigureIndex(static_cast<int>(Figure::fiveNotes));
    page->followPressed();
    for (int i = 0; i < 3; ++i) answerLast();  // the click off, on, the take
    ASSERT_TRUE(page->following());
    ASSERT_TRUE(page->recording());
    ASSERT_TRUE(page->start().has_value());
    const std::size_t before = transport.sent.size();
    page->followPressed();
    EXPECT_FALSE(page->following());
    EXPECT_FALSE(page->recording());
    EXPECT_EQ(typesSince(before), (std::vector<std::string>{"record_voice", "set_metronome"}));
    EXPECT_EQ(transport.last()["metronome"], testing::userMetronome());
    EXPECT_TRUE(page->start().has_value());
    page->followPressed();
    EXPECT_TRUE(page->following());
}

TEST_F(VoicePageTest, aRunOverTakenByAChangeStopsAtItsNextStep) {
    open({.voiceTakes = 4});
    show();
    page->setFigureIndex(static_cast<int>(Figure::majorArpeggio));
    auto following = page->followMelody();
    ASSERT_EQ(transport.last()["type"], "set_metronome");
    // The melody changes while the count-in waits: the metronome goes back at once.
    page->setTargetNote(60);
    EXPECT_EQ(transport.last()["metronome"], testing::userMetronome());
    const std::size_t before = transport.sent.size();
    transport.deliver(testing::doneLine(lastId() - 1));
    EXPECT_TRUE(following.isReady());
    EXPECT_EQ(transport.sent.size(), before);
    EXPECT_FALSE(page->start().has_value());
    EXPECT_FALSE(page->recording());
}

// An engine that tells each estimate's audio moment: the readings stand where the sound was, each
// message once, however the messages bunched on the way and whenever the poll came round.
TEST_F(VoicePageTest, voiceMessagesThatTellTheirMomentAreReadAtItEachOnce) {
    open();
    show();
    advance(1000);
    const auto meters = [&](double clock) {
        transport.deliver(testing::line({{"type", "meters"}, {"input_peak", 0.1}, {"output_peak", 0.1}, {"load", 0.1},
                                {"clock", clock}}));
    };
    const auto sung = [&](double clock, std::optional<double> midi) {
        Json message = {{"type", "voice"}, {"voicing", midi ? 0.9 : 0.0}, {"level", 0.3}, {"clock", clock}};
        message["hertz"] = midi ? Json(testing::hertzOf(*midi)) : Json(nullptr);
        transport.deliver(testing::line(message));
    };
    // Audio moment 50 s is the stopwatch's 1 s: one meters message came on time, one 120 ms late.
    // Until the first voice message the poll reads no pitch at its own time; the first message,
    // about sound before the newest such reading, is left out.
    meters(50.0);
    sung(49.99, std::nullopt);
    advance(200);
    const std::size_t before = page->feed()->readings().size();
    EXPECT_NEAR(page->feed()->readings().back().time, 1.0, 1e-9);
    meters(50.08);
    // Four estimates 30 ms apart, the first two together and the last two after two polls.
    sung(50.05, 57);
    sung(50.08, 57.5);
    advance(100);
    sung(50.11, std::nullopt);
    sung(50.14, 58);
    advance(50);
    const std::vector<PitchSample>& readings = page->feed()->readings();
    ASSERT_EQ(readings.size(), before + 4);
    const double times[] = {1.05, 1.08, 1.11, 1.14};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(readings[before + i].time, times[i], 1e-9) << i;
    EXPECT_NEAR(*readings[before + 1].midi, 57.5, 1e-9);
    EXPECT_FALSE(readings[before + 2].midi);
    // Nothing new: no reading, where a clockless engine's latest voice would be read again.
    advance(200);
    EXPECT_EQ(page->feed()->readings().size(), before + 4);
}

TEST_F(VoicePageTest, followingEndsAfterTheLastNoteAndTheScoreStays) {
    open({.metronome = false});
    show();
    advance(1000);
    page->setFigureIndex(static_cast<int>(Figure::fiveNotes));
    auto following = page->followMelody();
    ASSERT_TRUE(following.isReady());
    EXPECT_EQ(sentOf("set_metronome").size(), 0u);
    EXPECT_EQ(sentOf("record_voice").size(), 0u);
    const double start = *page->start();
    EXPECT_DOUBLE_EQ(start, 5.0);
    const TimedMelody melody = *page->tune();
    const double end = Follow::end(melody, start);
    EXPECT_DOUBLE_EQ(end, 15.0);
    const auto sung = [&](double time) -> std::optional<double> {
        if (const std::optional<TimedNote> note = Follow::sounding(melody, start, time)) return note->midi + 0.1;
        return std::nullopt;
    };
    singFor(14050 - 1000, sung);
    EXPECT_TRUE(page->following());
    ASSERT_NE(page->score(), nullptr);
    EXPECT_EQ(page->score()->percent(), 100);
    singFor(1000, sung);  // to 15.05 s
    EXPECT_TRUE(page->following());
    singFor(100, sung);   // 15.1 s, then 15.15 s
    EXPECT_FALSE(page->following());
    EXPECT_TRUE(page->start().has_value());
    voice(60);
    advance(50);
    EXPECT_TRUE(page->readout().endsWith(QStringLiteral("   ·   ") + S(false).followShare(100)))
        << page->readout().toStdString();
}

TEST_F(VoicePageTest, aTakeArrivingAfterTheFollowTakeIsNamed) {
    open({.metronome = false, .voiceTakes = 2});
    show();
    page->setFigureIndex(static_cast<int>(Figure::majorArpeggio));
    auto following = page->followMelody();
    answerLast();
    ASSERT_TRUE(following.isReady());
    EXPECT_TRUE(page->recording());
    advance(4000 + 8000 + 200);
    EXPECT_FALSE(page->following());
    EXPECT_FALSE(page->recording());
    EXPECT_EQ(transport.last()["type"], "record_voice");
    EXPECT_EQ(transport.last()["recording"], false);
    EXPECT_EQ(page->followTakeNumber(), -1);
    transport.deliver(testing::line({{"type", "voice_take"}, {"take", 7}, {"seconds", 12.0}, {"peaks", Json::array()}}));
    advance(50);
    EXPECT_EQ(page->followTakeNumber(), 7);
    EXPECT_EQ(S(false).followRecorded(7), "Take 7, sung against the melody, is in the Take tab.");
    page->openTake();
    EXPECT_EQ(page->tab(), VoicePage::takeTab);
}

TEST_F(VoicePageTest, noFollowTakeWhileTheTakeTabRecords) {
    open({.metronome = false, .voiceTakes = 2});
    show();
    rig->recordVoice(true);
    const std::size_t before = transport.sent.size();
    page->setFigureIndex(static_cast<int>(Figure::majorScale));
    auto following = page->followMelody();
    EXPECT_TRUE(following.isReady());
    EXPECT_EQ(transport.sent.size(), before);
    EXPECT_FALSE(page->recording());
    EXPECT_TRUE(page->following());
    EXPECT_NE(page->score(), nullptr);
}

TEST_F(VoicePageTest, goingAwaySendsTheWatchAtOnceAndTheRestAfterwards) {
    open({.voiceTakes = 2});
    show();
    page->setFigureIndex(static_cast<int>(Figure::majorScale));
    auto following = page->followMelody();
    answerLast();
    answerLast();
    answerLast();
    ASSERT_TRUE(following.isReady());
    const std::size_t before = transport.sent.size();
    page.reset();
    EXPECT_EQ(typesSince(before), std::vector<std::string>{"watch"});
    runMicrotasks();
    EXPECT_EQ(typesSince(before), (std::vector<std::string>{"watch", "record_voice", "set_metronome"}));
    EXPECT_EQ(transport.last()["metronome"], testing::userMetronome());
    EXPECT_FALSE(rig->voiceWatched());
}

TEST_F(VoicePageTest, theReadoutReadsTheNoteOrItsDistanceFromTheTarget) {
    open();
    show();
    voice(57);
    advance(50);
    EXPECT_EQ(page->readout(), "A3  +0");
    page->setTargetNote(57);
    voice(57.25);
    advance(50);
    EXPECT_EQ(page->readout(), S(false).voiceCentsFrom("A3", "+25"));
    page->setTargetNote(-1);
    EXPECT_FALSE(page->target().has_value());
    EXPECT_TRUE(page->notes().startsWith(S(false).voiceNoTarget()));
    EXPECT_EQ(page->notes().size(), 50);
}

}  // namespace
}  // namespace ondrel::app
