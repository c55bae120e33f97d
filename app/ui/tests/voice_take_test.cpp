// The take tool's model on a fake engine: following the engine's takes, recording against the
// click and giving the metronome back, failed keeps, the remarks cache, the editor's view, taps,
// drags, the loop chip and annotations.
#include "app/ui/tests/voice_page_fixture.hpp"
#include "app/l10n/strings.hpp"
#include "app/ui/voice/voice_take.hpp"
#include "app/ui/voice/voice_take_editor.hpp"
#include "app/rig/tests/wait_until.hpp"
#include "app/voice/tests/await_task.hpp"

#include <QByteArray>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app::testing {
namespace {

// Feeds hand-written engine messages to a rig controller and checks what the take tool's model
// then shows and which requests it sends back. A test first greets the rig, because recording and
// the click depend on the capabilities in the welcome, and then delivers takes, reports or meters
// as the engine would. Work that waits on the engine runs as a task: the test reads the newest
// request, answers it, and the task goes on to its next one. Shelves open in their own time, so
// tests that use one wait for it before they act.
QCoro::Task<std::shared_ptr<VoiceLibrary>> ready(std::shared_ptr<VoiceLibrary> library) { co_return library; }

// Times are in seconds and the pitch is a MIDI number, 57 being A3. The name stays A3 whatever the
// pitch, so a check must tell notes apart by pitch.
Json sungNote(double start, double end, double pitch, double error = 0) {
    return Json{{"start", start}, {"end", end}, {"pitch", pitch}, {"name", "A3"}, {"error", error}, {"spread", 5.0}};
}

// The helpers play the engine's side of the talk, one message at a time. None of them waits, so a
// test that starts a task must answer the task's requests itself.
class TakeToolTest : public VoiceTest {
  protected:
    // The welcome with voice takes and this metronome in the rig state.
    void greetWith(Json metronome = userMetronome(), int voiceTakes = 60) {
        Json capabilities = capabilitiesJson();
        capabilities["voice"] = true;
        capabilities["metronome"] = true;
        // This capability is the longest take in seconds, not a number of takes: with 3, a take of
        // 3.01 s is too long, and with 0 nothing can be recorded.
        capabilities["voice_takes"] = voiceTakes;
        Json state = stateJson(0);
        state["metronome"] = std::move(metronome);
        transport.deliver(line({{"type", "welcome"}, {"protocol", 1}, {"engine", "test engine"},
                                {"capabilities", capabilities}, {"state", state}}));
        transport.deliver(doneLine(1));
        // A watch request sent after the welcome is answered here, so that a test does not begin
        // with it still pending and take it for one of the tool's own requests.
        if (transport.last()["type"] == "watch") answerLast();
    }
    // Without an asset the key is left out of the message altogether. The test that keeps a take
    // passes one, because get_asset fetches the take's sound under that name.
    void sendTake(int number, double seconds, std::optional<std::string> asset = std::nullopt) {
        Json message = {{"type", "voice_take"}, {"take", number}, {"seconds", seconds}, {"peaks", Json::array({0.1, 0.5})}};
        if (asset) message["asset"] = *asset;
        transport.deliver(line(message));
    }
    // A report travels apart from its take and is matched by number, so it can reach a take that
    // is not the one shown.
    void sendReport(int number, Json report) {
        transport.deliver(line({{"type", "voice_report"}, {"take", number}, {"report", std::move(report)}}));
    }
    // An absent voice position means that no voice is playing; a number is the play head in
    // seconds. The key is left out rather than sent as null or 0, since 0 would be a play head at
    // the start.
    void meters(std::optional<double> voicePosition, double recorded = 0) {
        Json message = {{"type", "meters"}, {"input_peak", 0.0}, {"output_peak", 0.0}, {"load", 0.1},
                        {"position", 0.0},  {"recorded", recorded}};
        if (voicePosition) message["voice_position"] = *voicePosition;
        transport.deliver(line(message));
    }
    // The tool gets a plain pointer to the fixture's rig. As a local of the test it is destroyed
    // before the fixture, so the rig outlives it.
    std::unique_ptr<TakeToolModel> makeTool() {
        auto tool = std::make_unique<TakeToolModel>();
        tool->setRig(rig.get());
        return tool;
    }
};

TEST_F(TakeToolTest, opensOnTheNewestTakeAndOnlyANewTakeMovesTheShownOne) {
    greetWith();
    sendTake(1, 2.0);
    sendTake(2, 3.0);
    auto tool = makeTool();
    ASSERT_TRUE(tool->hasTake());
    EXPECT_EQ(tool->state().take->take, 2);
    // Labels run from the newest take down, so row 0 is take 2 here.
    EXPECT_EQ(tool->takeLabels(), (QStringList{"Take 2  \u00B7  3.00 s", "Take 1  \u00B7  2.00 s"}));
    EXPECT_EQ(tool->takeIndex(), 0);

    // pick() counts rows, not take numbers: row 1 is take 1 and row 0 is take 2.
    tool->pick(1);
    EXPECT_EQ(tool->state().take->take, 1);
    tool->pick(0);
    tool->select(std::pair{0.5, 1.0}, std::nullopt);
    // The report belongs to take 1 while take 2 is shown: neither the shown take nor its selection
    // may change.
    sendReport(1, Json{{"notes", Json::array({sungNote(0, 1, 57)})}});
    EXPECT_EQ(tool->state().take->take, 2);
    EXPECT_TRUE(tool->state().selection);

    sendTake(3, 1.0);
    EXPECT_EQ(tool->state().take->take, 3);
    // The selection was a span of take 2, so it must not carry over to take 3.
    EXPECT_FALSE(tool->state().selection);

    tool->clear();
    EXPECT_FALSE(tool->hasTake());
    EXPECT_FALSE(tool->hasTakes());
}

// The meters come thirty times a second: one that tells the same play head and recorded time
// leaves the tool's bindings be; one that moves the play head or the recorded time reaches them.
TEST_F(TakeToolTest, aMetersMessageNotifiesOnlyWhenThePlayHeadOrTheRecordedTimeMoves) {
    greetWith();
    sendTake(1, 2.0);
    auto tool = makeTool();
    // The spy is attached after the take and the tool are set up, so the counts below come from
    // the meters alone.
    QSignalSpy changed(tool.get(), &TakeToolModel::changed);
    // No play head and nothing recorded is what the tool already holds, so even the first of these
    // messages must stay silent.
    meters(std::nullopt);
    meters(std::nullopt);
    EXPECT_EQ(changed.count(), 0);
    meters(0.5);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(tool->playing());
    meters(0.5);
    EXPECT_EQ(changed.count(), 1);
    meters(0.6);
    EXPECT_EQ(changed.count(), 2);
    // Two things change in one message, the play head going away and the recorded time going from
    // 0 to 1.5, yet they make a single notification.
    meters(std::nullopt, 1.5);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_FALSE(tool->playing());
    sendTake(2, 3.0);
    // A lower bound, because a take may notify more than once.
    EXPECT_GE(changed.count(), 4);  // every other message still reaches them
}

// Follows the order of requests: metronome off, metronome on, record, and at the end the user's
// own metronome again. The next request goes out once the one before is answered, which is why the
// test answers step by step.
TEST_F(TakeToolTest, aTakeAgainstTheClickRestartsTheClickAndGivesTheMetronomeBack) {
    Json metronome = userMetronome();
    metronome["bpm"] = 90.0;
    metronome["unit"] = 8;
    greetWith(metronome);
    auto tool = makeTool();
    EXPECT_TRUE(tool->againstShown());
    EXPECT_EQ(tool->tempo(), 90);
    tool->setAgainstClick(true);

    // Both ways of ending a recording must return the metronome. The second pass also shows that
    // the first left nothing borrowed, since it expects the same requests from the beginning.
    for (const bool stopByHand : {true, false}) {
        SCOPED_TRACE(stopByHand ? "stopped" : "ended by the engine");
        const std::size_t from = transport.sent.size();
        auto recording = startTask(tool->record());
        Json sent = transport.last();
        ASSERT_EQ(sent["type"], "set_metronome");
        // Off and then on makes the click begin afresh, which lets the target below count its
        // beats from 0. The tempo must already be the user's own.
        EXPECT_EQ(sent["metronome"]["on"], false);
        EXPECT_EQ(sent["metronome"]["bpm"], 90.0);
        answerLast();
        sent = transport.last();
        ASSERT_EQ(sent["type"], "set_metronome");
        EXPECT_EQ(sent["metronome"]["on"], true);
        answerLast();
        // The task has ended by now although record_voice is still unanswered; that answer is
        // given further down, before recording() is checked.
        ASSERT_TRUE(*recording);
        sent = transport.last();
        ASSERT_EQ(sent["type"], "record_voice");
        EXPECT_EQ(sent["recording"], true);
        ASSERT_TRUE(sent["target"].contains("beat"));
        EXPECT_FALSE(sent["target"].contains("notes"));
        EXPECT_EQ(sent["target"]["beat"]["first"], 0.0);
        // At 90 a minute a quarter lasts 60 / 90 = 0.667 s, and the unit of 8 halves it: the beat
        // period is 0.333 s. Leaving out the unit would double the period.
        EXPECT_NEAR(sent["target"]["beat"]["period"].get<double>(), 60.0 / 90 * 4 / 8, 1e-9);
        EXPECT_EQ(sent["target"]["beat"]["subdivision"], 2);
        answerLast();
        EXPECT_TRUE(tool->recording());
        // The choice of what to sing against is hidden while a take is being recorded.
        EXPECT_FALSE(tool->againstShown());

        if (stopByHand) {
            tool->recordPressed();
        } else {
            // Here the arriving take itself ends the recording, with no stop from the user.
            // Running the microtasks lets queued work finish before the newest request is read.
            sendTake(1, 2.0);
            runMicrotasks();
        }
        sent = transport.last();
        ASSERT_EQ(sent["type"], "set_metronome");
        // The whole metronome is compared with the rig state, so every setting has to come back
        // and not just whether it clicks.
        EXPECT_EQ(Metronome::fromJson(sent["metronome"]), rig->state().metronome);
        EXPECT_TRUE(sentExpected(lastId()));
        EXPECT_EQ(typesSince(from).back(), "set_metronome");
        EXPECT_FALSE(tool->state().borrowed);
    }
}

// A limit of 0 seconds turns recording off even though the voice and metronome capabilities are
// there. The press is tried as well, because the model itself must refuse it and not rely on a
// hidden button.
TEST_F(TakeToolTest, withoutVoiceTakesNothingIsRecordedAndTheClickRowIsHidden) {
    greetWith(userMetronome(), 0);
    auto tool = makeTool();
    EXPECT_FALSE(tool->canRecord());
    EXPECT_FALSE(tool->againstShown());
    const std::size_t before = transport.sent.size();
    tool->recordPressed();
    EXPECT_EQ(transport.sent.size(), before);
}

// Both failures must end alike: a message in words, nothing added to the shelf, and a take that
// can still be kept, so the singer may try again.
TEST_F(TakeToolTest, aTakeTheEngineDoesNotHandBackIsNotKept) {
    greetWith();
    sendTake(1, 2.0, "voice-take-1");
    auto library = std::make_shared<MemoryVoiceLibrary>();
    // The tool holds a plain pointer to this shelf, so the shelf is declared first and destroyed
    // last.
    VoiceShelf kept(*rig, ready(library));
    auto tool = makeTool();
    tool->setKept(&kept);
    ASSERT_TRUE(waitUntil([&] { return kept.isOpen(); }));
    ASSERT_TRUE(tool->keepable());

    // Refused, then answered with bytes that are no WAV.
    for (const bool refused : {true, false}) {
        auto keeping = startTask(tool->keep());
        EXPECT_TRUE(tool->keeping());
        ASSERT_EQ(transport.last()["type"], "get_asset");
        if (refused) {
            transport.deliver(refusedLine(lastId(), "unknown_asset", "no such asset"));
        } else {
            // The message is well formed and its base64 decodes; it is the sound inside that
            // cannot be read. The asset and then its done line answer the request, where a refusal
            // is a single line.
            transport.deliver(line({{"type", "asset"}, {"asset", "voice-take-1"}, {"name", "take"}, {"form", "pedal"},
                                    {"format", "wav"}, {"text", QByteArray("not a wave").toBase64().toStdString()}}));
            answerLast();
        }
        ASSERT_TRUE(*keeping);
        EXPECT_EQ(tool->message(), QStringLiteral("The engine did not hand the take back: it was not kept."));
        EXPECT_FALSE(tool->keeping());
        EXPECT_TRUE(tool->keepable());
        EXPECT_TRUE(kept.voices().empty());
    }
}

// A kept take longer than the engine takes is not sent to it: the singer is told in words and the
// kept take stays as it was. One exactly as long as the engine takes is opened.
TEST_F(TakeToolTest, aKeptTakeLongerThanTheEngineTakesIsToldAndNotSent) {
    greetWith(userMetronome(), 3);
    auto library = std::make_shared<MemoryVoiceLibrary>();
    VoiceShelf kept(*rig, ready(library));
    auto tool = makeTool();
    tool->setKept(&kept);
    ASSERT_TRUE(waitUntil([&] { return kept.isOpen(); }));
    // Adds a steady sound at 8000 samples a second and gives back its id. An empty id means that
    // the shelf did not take it, which the asserts below catch before the id is used.
    const auto keep = [&](std::size_t samples, std::string name) {
        const std::optional<VoiceItem> item =
            awaitTask(kept.add(MonoSound(std::vector<float>(samples, 0.25f), 8000), VoiceKind::raw, std::move(name)));
        return item ? QString::fromStdString(item->id) : QString();
    };
    // 24080 samples at 8000 a second last 3.01 s, one hundredth past the limit; 24000 last exactly
    // 3.00 s, so the two calls stand on either side of it.
    const QString beyond = keep(3 * 8000 + 80, "beyond");
    const QString inside = keep(3 * 8000, "inside");
    ASSERT_FALSE(beyond.isEmpty());
    ASSERT_FALSE(inside.isEmpty());
    const std::size_t sentBefore = transport.sent.size();
    tool->openKeptPressed(beyond);
    // The refusal comes as a message some time after the press, so the test waits for the text and
    // then checks that nothing was sent.
    ASSERT_TRUE(waitUntil([&] { return !tool->message().isEmpty(); }));
    EXPECT_EQ(tool->message(), QStringLiteral("This take lasts 3.01 s, longer than the 3.00 s the engine takes: it stays kept, unopened."));
    EXPECT_EQ(transport.sent.size(), sentBefore);
    EXPECT_EQ(kept.voices().size(), 2u);
    // The times are passed in already written, so what is checked is the French sentence and its
    // order: the length of the take first, then the limit.
    EXPECT_EQ(S(true).keptTooLong(QStringLiteral("5:00.1"), QStringLiteral("5:00.0")),
              QStringLiteral("Cette prise dure 5:00.1, plus que les 5:00.0 que prend le moteur : elle reste gardée, sans être ouverte."));

    tool->openKeptPressed(inside);
    ASSERT_TRUE(waitUntil([&] { return transport.sent.size() > sentBefore; }));
    EXPECT_EQ(transport.last()["type"], "load_voice");
}

// remarksComputed() counts real computations, not calls, so a count that stands still proves that
// the cached remarks were used.
TEST_F(TakeToolTest, remarksAreComputedOncePerReportStyleAndShelfRevision) {
    greetWith();
    sendTake(1, 2.0);
    sendReport(1, Json{{"notes", Json::array({sungNote(0, 1, 57, 60)})}});
    auto library = std::make_shared<MemoryVoiceLibrary>();
    VoiceShelf shelf(*rig, ready(library));
    auto tool = makeTool();
    tool->setShelf(&shelf);
    ASSERT_TRUE(waitUntil([&] { return shelf.isOpen(); }));
    // The reference points at the report the shown take holds, so no new report may be delivered
    // while it is in use.
    const TakeReport& report = *tool->state().take->report;
    const std::vector<Remark> first = tool->remarksOf(report);
    // Drawing must not cause a second computation either, hence picture() between the two calls.
    tool->picture();
    tool->remarksOf(report);
    EXPECT_EQ(tool->remarksComputed(), 1);
    // Another style judges the same report by another profile, so the cached remarks no longer
    // hold.
    tool->hearIn(ReferenceStyle::classical);
    tool->remarksOf(report);
    EXPECT_EQ(tool->remarksComputed(), 2);
    EXPECT_EQ(tool->state().profile, StyleProfile::defaults(SingingStyle::classical));
    // A voice added to the reference shelf changes its revision.
    std::vector<float> samples(8000, 0.1f);
    // One second of sound. The report and the style stay the same here, so the new revision alone
    // must cause the third computation.
    awaitTask(shelf.add(MonoSound(samples, 8000), VoiceKind::raw, "reference"));
    tool->remarksOf(report);
    EXPECT_EQ(tool->remarksComputed(), 3);
    tool->remarksOf(report);
    EXPECT_EQ(tool->remarksComputed(), 3);
}

TEST_F(TakeToolTest, zoomingInAndOutOfATwoSecondTake) {
    greetWith();
    sendTake(1, 2.0);
    auto tool = makeTool();
    EXPECT_FALSE(tool->zoomed());
    // Zooming in halves the span, from 2 s to 1, 0.5 and 0.25 s. The repeated 0.25 is the floor: a
    // further step changes nothing.
    for (double span : {1.0, 0.5, 0.25, 0.25}) {
        tool->zoomIn();
        EXPECT_DOUBLE_EQ(tool->viewSpan(), span);
        EXPECT_TRUE(tool->zoomed());
    }
    tool->zoomOut();
    EXPECT_DOUBLE_EQ(tool->viewSpan(), 0.5);
    tool->zoomOut();
    EXPECT_DOUBLE_EQ(tool->viewSpan(), 1.0);
    tool->zoomOut();
    // Back at the full 2 s the view counts as not zoomed and starts at 0 again.
    EXPECT_FALSE(tool->zoomed());
    EXPECT_DOUBLE_EQ(tool->viewSpan(), 2.0);
    EXPECT_DOUBLE_EQ(tool->viewStart(), 0);
}

TEST_F(TakeToolTest, zoomToTheSelectionAndFollowingThePlayHead) {
    greetWith();
    sendTake(1, 10.0);
    auto tool = makeTool();
    tool->select(std::pair{1.0, 2.0}, std::nullopt);
    tool->zoomSelection();
    const auto [start, end] = viewOf(tool->state());
    // The view leaves a tenth of the selection's length free on either side: 1 s selected gives
    // 0.1 s, so it runs from 0.9 to 2.1.
    EXPECT_NEAR(start, 0.9, 1e-9);
    EXPECT_NEAR(end, 2.1, 1e-9);

    // The play head inside the view moves nothing; past it, the view puts it at a tenth.
    meters(2.0);
    EXPECT_NEAR(tool->viewStart(), 0.9, 1e-9);
    meters(2.5);
    // The view is 1.2 s wide and a tenth of that is 0.12 s, so a play head at 2.5 puts the left
    // edge at 2.38. The span itself must not change.
    EXPECT_NEAR(tool->viewStart(), 2.5 - 0.12, 1e-9);
    EXPECT_NEAR(tool->viewSpan(), 1.2, 1e-9);
    // Kept within the take.
    meters(0.1);
    // A play head at 0.1 lies before the view, and a tenth ahead of it would be -0.02, so the
    // start is held at 0.
    EXPECT_NEAR(tool->viewStart(), 0, 1e-9);
}

TEST_F(TakeToolTest, dragsSelectOrClearAndReplayWhilePlaying) {
    greetWith();
    sendTake(1, 2.0);
    auto tool = makeTool();
    // 1000 pixels for 2 s: 15 px is 0.03 s.
    tool->tap(500, 250, 1000, 318);
    EXPECT_DOUBLE_EQ(tool->position(), 1.0);
    // A drag this short counts as no selection, and it leaves the position where the tap put it.
    tool->dragStart(100, 1000);
    tool->dragMove(115, 1000);
    tool->dragEnd();
    EXPECT_FALSE(tool->hasSelection());
    EXPECT_DOUBLE_EQ(tool->position(), 1.0);

    meters(0.3);  // the engine plays this voice
    const std::size_t before = transport.sent.size();
    // Dragged leftwards, from 0.6 s to 0.2 s: the selection must still come out with its earlier
    // end first.
    tool->dragStart(300, 1000);
    tool->dragMove(200, 1000);
    tool->dragMove(100, 1000);
    tool->dragEnd();
    ASSERT_TRUE(tool->hasSelection());
    EXPECT_DOUBLE_EQ(tool->state().selection->first, 0.2);
    EXPECT_DOUBLE_EQ(tool->state().selection->second, 0.6);
    EXPECT_DOUBLE_EQ(tool->position(), 0.2);
    // A single request for the whole drag: the moves on the way send nothing, and the voice starts
    // again once the drag ends. It loops because the chip is on from the start.
    ASSERT_EQ(typesSince(before), std::vector<std::string>{"play_voice"});
    EXPECT_EQ(transport.last()["from"], 0.2);
    EXPECT_EQ(transport.last()["to"], 0.6);
    EXPECT_EQ(transport.last()["looping"], true);
}

TEST_F(TakeToolTest, aTapNearASungNoteSelectsItPadded) {
    greetWith();
    sendTake(1, 2.0);
    sendReport(1, Json{{"notes", Json::array({sungNote(0.02, 0.8, 57), sungNote(1.0, 1.6, 60)})}});
    auto tool = makeTool();
    const QSizeF size(1000, 318);
    // Lanes and pitch range come from the painter itself, so the taps land on the drawn notes even
    // if the layout changes.
    const TakeLanes lanes = TakePainter::lanes(size);
    const auto range = TakePainter::pitchRange(tool->state().take->report.get());
    const double line = TakePainter::yOf(60, lanes.pitch.top(), lanes.pitch.bottom(), range);

    // 650 of 1000 pixels is 1.3 s, inside the note from 1.0 to 1.6. Fifteen pixels off its line
    // still hits it, and 0.05 s of padding at both ends gives 0.95 to 1.65.
    tool->tap(650, line + 15, size.width(), size.height());
    ASSERT_TRUE(tool->state().note);
    EXPECT_EQ(tool->state().note->pitch, 60);
    EXPECT_NEAR(tool->state().selection->first, 0.95, 1e-9);
    EXPECT_NEAR(tool->state().selection->second, 1.65, 1e-9);
    // The first note's padding stops at 0.
    const double low = TakePainter::yOf(57, lanes.pitch.top(), lanes.pitch.bottom(), range);
    // Pixel 100 is 0.2 s. The note begins at 0.02, so its padding would reach -0.03.
    tool->tap(100, low, size.width(), size.height());
    EXPECT_NEAR(tool->state().selection->first, 0, 1e-9);

    // 16 pixels off the line, in the wave lane, or with the notes layer hidden: the position moves.
    struct Case {
        double y;
        bool hideNotes;
    };
    // The hidden layer has to come last, because the toggle stays in force for later taps. The
    // first case also shows that a miss drops the note selected before it.
    for (const Case c : {Case{line + 16, false}, Case{lanes.wave.center().y(), false}, Case{line, true}}) {
        if (c.hideNotes) tool->toggleLayer(static_cast<int>(TakeLayer::notes));
        tool->tap(650, c.y, size.width(), size.height());
        EXPECT_FALSE(tool->state().note);
        EXPECT_FALSE(tool->hasSelection());
        EXPECT_DOUBLE_EQ(tool->position(), 1.3);
    }
}

TEST_F(TakeToolTest, theLoopChipRestartsOnlyAPlayedSelection) {
    greetWith();
    sendTake(1, 2.0);
    auto tool = makeTool();
    meters(0.5);
    std::size_t before = transport.sent.size();
    // A voice is playing but nothing is selected, so the chip has nothing to restart.
    tool->setLoop(false);
    EXPECT_TRUE(typesSince(before).empty());
    tool->setLoop(true);
    tool->select(std::pair{0.5, 1.5}, std::nullopt);
    // Counted from after the selection, so a request made by selecting is not taken for one made
    // by the chip.
    before = transport.sent.size();
    tool->setLoop(false);
    ASSERT_EQ(typesSince(before), std::vector<std::string>{"play_voice"});
    EXPECT_EQ(transport.last()["looping"], false);

    // The play button stops a playing voice, and otherwise plays from the position, never looping.
    before = transport.sent.size();
    tool->playPressed();
    EXPECT_EQ(typesSince(before), std::vector<std::string>{"stop_voice"});
    // The engine's meters, not the stop request, tell the tool that the voice has ended. Without
    // this message the next press would find it still playing.
    meters(std::nullopt);
    tool->setLoop(true);
    tool->toStart();
    tool->playPressed();
    EXPECT_EQ(transport.last()["type"], "play_voice");
    EXPECT_EQ(transport.last()["from"], 0.0);
    EXPECT_EQ(transport.last()["to"], 2.0);
    // The chip was switched on again just before, so this shows that the button ignores it.
    EXPECT_EQ(transport.last()["looping"], false);
}

TEST_F(TakeToolTest, annotationsAreTrimmedSortedAndBlankOnesAddNothing) {
    greetWith();
    sendTake(1, 2.0);
    auto tool = makeTool();
    tool->annotate(QStringLiteral("   \n "));
    EXPECT_TRUE(tool->state().take->annotations.empty());
    // Puts the position at 1.0 s with nothing selected, so the next annotation marks a moment and
    // has no end.
    tool->tap(500, 250, 1000, 318);
    tool->annotate(QStringLiteral("  breathe here "));
    tool->select(std::pair{0.2, 0.6}, std::nullopt);
    tool->annotate(QStringLiteral("flat"));
    // "flat" was written second but starts at 0.2, so it sorts before the one at 1.0.
    const std::vector<Annotation> expected{{0.2, 0.6, "flat"}, {1.0, std::nullopt, "breathe here"}};
    EXPECT_EQ(tool->state().take->annotations, expected);
    // The remark spans only 0.01 s, and it is kept as a moment at 1.5 without an end.
    tool->keepRemark(Remark{RemarkCode::scoop, RemarkKind::listen, 1.5, 1.51});
    EXPECT_EQ(tool->state().take->annotations.back().start, 1.5);
    EXPECT_FALSE(tool->state().take->annotations.back().end);
    // The annotation passed is the test's own copy, so the match is by value.
    tool->unannotate(expected[0]);
    EXPECT_EQ(tool->state().take->annotations.size(), 2u);
    EXPECT_EQ(tool->whereText(), QStringLiteral("Selection 0.20 s \u2013 0.60 s"));
}

}  // namespace
}  // namespace ondrel::app::testing
