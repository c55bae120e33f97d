// The capture-sharing flows: the platform gate as it stands on this build, and the steps past it on
// the tests' own selection client, with the preset book on the real engine host and its file store
// in a temporary folder; the capture picker's rows and the capture line's texts.
#include "app/engine/asset_id.hpp"
#include "app/ui/capture_picker/capture_picker.hpp"
#include "app/ui/presets_dialog/presets_dialog.hpp"
#include "app/ui/tests/presets_fixture.hpp"
#include "app/ui/tone3000_sync/tone3000_sync.hpp"

#ifdef ONDREL_APP_CROSS_TEST
#include "ondrel-nam/tests/capture_maker.hpp"
#endif

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

namespace ondrel::app {
namespace {

using testing::runTask;

// The tests' selection client: one scripted answer per select, downloads from a table of texts.
struct ScriptedService {
    // When failure is set, select throws it and the tone beside it is not looked at; with both
    // empty the select ends as a sign-in that was given up.
    struct Answer {
        std::optional<ChosenTone> tone;
        std::optional<std::string> failure;
    };
    // Taken from the front, one for each select. An empty queue is a valid script: the select then
    // returns nothing, like a user who closes the sign-in.
    std::deque<Answer> answers;
    // Tone ids in the order they were asked for, written down before the answer is looked up, so
    // selects that fail or are given up count too.
    std::vector<std::int64_t> asked;
    std::map<std::int64_t, std::string> files;  // model id → capture text
};

// Holds the script by shared pointer, so each service the maker builds draws from one queue and a
// test can refill it between flows.
class ServiceOf final : public ToneService {
  public:
    explicit ServiceOf(std::shared_ptr<ScriptedService> script) : script_(std::move(script)) {}
    QCoro::Task<std::optional<ChosenTone>> select(std::int64_t loadToneId) override {
        // The local copy lives in the coroutine's frame. After the wait below, nothing here reads
        // a member, so the select can finish even if the service object was destroyed meanwhile.
        std::shared_ptr<ScriptedService> script = script_;
        script->asked.push_back(loadToneId);
        // Even a wait of zero goes through the event loop, so the caller meets a task that is not
        // finished yet and has to await it.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (script->answers.empty()) co_return std::nullopt;
        // Copied out first, because pop_front destroys the entry.
        ScriptedService::Answer answer = script->answers.front();
        script->answers.pop_front();
        if (answer.failure) throw std::runtime_error(*answer.failure);
        co_return answer.tone;
    }

  private:
    std::shared_ptr<ScriptedService> script_;
};

// Script and model are taken by value: the lambda that calls this returns at the first suspension,
// and references to its locals would dangle when the coroutine resumes.
QCoro::Task<std::string> downloadFrom(std::shared_ptr<ScriptedService> script, Json model) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    const auto found = script->files.find(model["id"].get<std::int64_t>());
    // An id without a text plays the missing file: the exception surfaces where the download is
    // awaited.
    if (found == script->files.end()) throw std::runtime_error("TONE3000 download failed (404).");
    std::string text = found->second;  // a copy: co_return of the entry would move it away
    co_return text;
}

// A capture file the engine builds.
std::string captureText(std::uint32_t seed) {
#ifdef ONDREL_APP_CROSS_TEST
    using nam::testing::A2Weights;
    // Different seeds give different weights, hence different texts and different asset ids.
    return nam::testing::a2_file(3, A2Weights::random(3, seed).flatten()).dump();
#else
    // Not a capture, only a text that differs by seed: captureText(1) gives {"seed": 1}. That is
    // enough for flows that end before the engine builds anything; the steps that need a real
    // build stand under the same macro.
    return "{\"seed\": " + std::to_string(seed) + "}";
#endif
}

// Puts the scripted service in place of the real one for the length of a test. The script belongs
// to the fixture object, and gtest makes a new one for each test, so answers and recorded ids do
// not carry over.
class CaptureSharingTest : public testing::BookOnHost {
  protected:
    void SetUp() override {
        BookOnHost::SetUp();
        // A skip in the base's SetUp only leaves that function, so without this check the rest of
        // this one would still run.
        if (IsSkipped()) return;
        // The maker keeps its own share of the script and does not refer to the fixture.
        setToneServiceMaker([script = script] { return std::make_unique<ServiceOf>(script); });
    }
    void TearDown() override {
        // The maker and the platform answer are set through free functions and would outlive the
        // fixture, so both are withdrawn here. The test of the closed gate relies on this: it
        // expects the build's own answer, not one forced by an earlier test.
        setToneServiceMaker(nullptr);
        setTone3000Available(std::nullopt);
        BookOnHost::TearDown();
    }
    // The title is fixed, so library names made from this tone begin with "Plexi". The gear
    // decides the form: further down "amp" ends as a head and "fuzz" as a pedal.
    ChosenTone tone(std::int64_t id, std::vector<Json> models, const std::string& gear = "amp") {
        return ChosenTone{Json{{"id", id}, {"title", "Plexi"}, {"gear", gear}}, std::move(models),
                          [script = script](Json model) { return downloadFrom(script, std::move(model)); }};
    }
    // A preset referring to the captures of these texts, tone 7 and the given model ids.
    Preset referring(const std::vector<std::pair<std::int64_t, std::string>>& models) {
        Preset preset;
        preset.id = "ref";
        preset.name = "Shared";
        for (const auto& [modelId, text] : models) {
            // The id is worked out from the text itself, so a download passes the flow's
            // comparison only if it returns exactly this text.
            const std::string asset = assetIdOf(text);
            preset.setup.blocks.push_back(blockOf(asset));
            // The tone id is 7 throughout, which is why an answer carrying tone 8 counts as the
            // wrong tone.
            preset.toneReferences.put(asset, ToneReference{7, modelId, "maker", "CC-BY"});
            // Makes the same text downloadable under the model id, replacing any text registered
            // for that id before.
            script->files[modelId] = text;
        }
        return preset;
    }
    // True means the preset may load; a refusal, a cancel and a failure all come back as false,
    // told apart by what the bar shows.
    bool sync(const Preset& preset) { return runTask(synchronizeToneReferences(&view, *book, preset)); }
    bool remembered(const std::string& asset) const { return itemOfAsset(*book, asset).has_value(); }

    std::shared_ptr<ScriptedService> script = std::make_shared<ScriptedService>();
    QQuickItem view;
};

// Only the last separator splits, so a tone title may contain one itself: "A · B · C" gives the
// tone "A · B" and the capture "C". Without a separator the whole name serves as both.
TEST_F(CaptureSharingTest, namesSplitAtTheLastDotAndTheCreditNamesCreatorAndLicence) {
    EXPECT_EQ(toneAndCapture(QStringLiteral("Plexi · Crunch 2")), std::pair(QStringLiteral("Plexi"), QStringLiteral("Crunch 2")));
    EXPECT_EQ(toneAndCapture(QStringLiteral("A · B · C")), std::pair(QStringLiteral("A · B"), QStringLiteral("C")));
    EXPECT_EQ(toneAndCapture(QStringLiteral("Plexi")), std::pair(QStringLiteral("Plexi"), QStringLiteral("Plexi")));
    EXPECT_EQ(toneAttribution(ToneReference{1, 2, "amp_guy", "CC-BY-4.0"}), "TONE3000 · @amp_guy · CC-BY-4.0");
    LibraryItem item(Form::head, Format::nam, "Plexi · Crunch 2", "{}",
                     LibraryItem::Details{.external = true, .toneReference = ToneReference{1, 2, "amp_guy", "CC0"}});
    const CaptureLineTexts english = captureLineTexts(item, false);
    EXPECT_EQ(english.label, "Capture : Crunch 2");
    EXPECT_EQ(english.accessibleName, "Plexi, capture Crunch 2. Choose another capture");
    EXPECT_EQ(english.attribution, "TONE3000 · @amp_guy · CC0");
    // The flag selects French, yet only the closing request differs, since "capture" is the same
    // word in both languages.
    EXPECT_EQ(captureLineTexts(item, true).accessibleName, "Plexi, capture Crunch 2. Choisir une autre capture");
    CaptureLineModel line;
    line.setBlock(4);
    line.setItem(item);
    EXPECT_EQ(line.key(), "capture-4");
    EXPECT_EQ(line.loadingKey(), "capture-loading-4");
    EXPECT_FALSE(line.switching());
    // A model without a name falls back to "NAM", and a number given as a name is turned into text
    // instead of failing.
    EXPECT_EQ(modelName(Json{{"id", 1}}), "NAM");
    EXPECT_EQ(modelName(Json{{"id", 1}, {"name", 12}}), "12");
}

TEST_F(CaptureSharingTest, withNothingMissingTheLoadAsksNothingAndOnThisPlatformAMissingCaptureStopsIt) {
    // No tone references, and references to captures the library holds: no gate, no question.
    PresetsDialogModel model;
    model.setBook(book.get());
    Preset plain = keep("p1", "Plain");
    runTask(model.loadFlow(plain));
    EXPECT_EQ(book->activeId(), "p1");
    Preset held = plain;
    // The asset comes from an item the library already holds, so the reference has nothing to
    // fetch and sync succeeds without a question.
    held.toneReferences.put(item("Octaver").asset, ToneReference{1, 2, "a", "b"});
    EXPECT_TRUE(sync(held));
    EXPECT_TRUE(screens.asks->asked.empty());
    EXPECT_TRUE(screens.bar->shown.empty());

    // A capture that is not here: this build has no web sign-in window.
    ASSERT_FALSE(tone3000Available());
    const Preset missing = keep("p2", "Shared", {"Octaver"});
    Preset referring = missing;
    // No library item has this asset, so this one reference is what sends the load to the gate.
    referring.toneReferences.put("00000000000000ff", ToneReference{1, 2, "a", "b"});
    screens.asks->confirms = {true};
    runTask(model.loadFlow(referring));
    EXPECT_EQ(screens.bar->shown, std::vector<QString>{"TONE3000 synchronization is not available on this platform."});
    // Only the board's question: no TONE3000 question before the gate.
    EXPECT_EQ(screens.asks->kinds(), std::vector<QString>{"confirm"});
    EXPECT_TRUE(script->asked.empty());
    // The load stopped before switching, so the preset loaded earlier is still the active one.
    EXPECT_EQ(book->activeId(), "p1");

    // Choosing another capture stops at the gate too.
    LibraryItem capture(Form::head, Format::nam, "Plexi · Crunch", "{}",
                        LibraryItem::Details{.external = true, .toneReference = ToneReference{1, 2, "a", "b"}});
    // An empty block will do, since the flow ends before it would switch anything.
    runTask(chooseTone3000Model(&view, *rig, Block{}, capture, *book));
    EXPECT_EQ(screens.bar->shown.back(), "TONE3000 is not available on this platform.");
    // The sign-in window itself is never there.
    EXPECT_THROW(runTask(openTone3000(QUrl(QStringLiteral("https://example.invalid/")))), std::exception);
}

TEST_F(CaptureSharingTest, pastTheGateEachFailureIsNamedAndEarlierCapturesStay) {
    // Forces the gate open for this test; TearDown withdraws it.
    setTone3000Available(true);
    const std::string first = captureText(1);
    const std::string second = captureText(2);
    const Preset preset = referring({{10, first}, {11, second}});

    // Giving up the question, or the sign-in, ends without a message.
    screens.asks->confirms = {false, true};
    EXPECT_FALSE(sync(preset));
    EXPECT_EQ(screens.asks->asked[0].title, "TONE3000");
    EXPECT_EQ(screens.asks->asked[0].text, "Sign in to TONE3000 to load the models referenced by this preset.");
    EXPECT_EQ(screens.asks->asked[0].action, "Continue");
    EXPECT_FALSE(sync(preset));
    // Two syncs but one select: the first ended at the question, and the second reached the
    // service, found the queue empty and got nothing.
    EXPECT_EQ(script->asked, std::vector<std::int64_t>{7});
    EXPECT_TRUE(screens.bar->shown.empty());

    // One select's outcome and the reason expected between the parentheses of the bar's message.
    struct Case {
        ChosenTone tone;
        std::optional<std::string> failure;
        const char* message;
    };
    const Json changed{{"id", 10}, {"name", "Crunch"}};
    script->files[99] = "{\"changed\": true}";
    // In turn: tone 8 instead of 7, tone 7 without the wanted model (twice, unnamed and named),
    // and an error thrown by the select, whose text is passed on as it is.
    const Case cases[] = {
        {tone(8, {Json{{"id", 10}}}), {}, "The original tone is unavailable."},
        {tone(7, {Json{{"id", 12}}}), {}, "The original model is unavailable."},
        {tone(7, {Json{{"id", 13}, {"name", "x"}}}), {}, "The original model is unavailable."},
        {tone(7, {}), std::string("Invalid TONE3000 authorization callback."), "Invalid TONE3000 authorization callback."},
    };
    for (const Case& c : cases) {
        screens.asks->confirms = {true};
        script->answers = {{c.tone, c.failure}};
        EXPECT_FALSE(sync(preset));
        EXPECT_EQ(screens.bar->shown.back(), QStringLiteral("TONE3000 synchronization failed (") + c.message + ")");
    }
    // The downloaded model no longer gives the asset the preset names.
    ChosenTone other = tone(7, {Json{{"id", 10}}});
    // Model 10 is offered as expected, but its text is not captureText(1), so its asset id differs
    // from the one the preset names.
    other.download = [](Json) -> QCoro::Task<std::string> { co_return std::string("{\"another\": 1}"); };
    screens.asks->confirms = {true};
    script->answers = {{other, {}}};
    EXPECT_FALSE(sync(preset));
    EXPECT_EQ(screens.bar->shown.back(),
              "TONE3000 synchronization failed (The model has changed since this preset was saved.)");

    // A text the engine cannot build.
    const std::string broken = "{\"version\": \"0.5.4\", \"architecture\": \"nothing\"}";
    // The text is registered as the preset's own, so the asset id matches and the flow gets as far
    // as the engine, which refuses the architecture.
    const Preset unbuildable = referring({{20, broken}});
    screens.asks->confirms = {true};
    script->answers = {{tone(7, {Json{{"id", 20}}}), {}}};
    EXPECT_FALSE(sync(unbuildable));
    EXPECT_EQ(screens.bar->shown.back(),
              "TONE3000 synchronization failed (The model is incompatible with the audio engine.)");

#ifdef ONDREL_APP_CROSS_TEST
    // The first capture arrives, the second is gone: the first stays in the library.
    screens.asks->confirms = {true};
    // Two captures are missing, so two selects are scripted: the first offers model 10, the second
    // has no models and cannot supply 11.
    script->answers = {{tone(7, {Json{{"id", 10}, {"name", "Crunch"}}}), {}}, {tone(7, {}), {}}};
    EXPECT_FALSE(sync(preset));
    EXPECT_EQ(screens.bar->shown.back(), "TONE3000 synchronization failed (The original model is unavailable.)");
    ASSERT_TRUE(remembered(assetIdOf(first)));
    const LibraryItem kept = *itemOfAsset(*book, assetIdOf(first));
    // The item's name joins the tone's title and the model's name, the form toneAndCapture splits
    // again.
    EXPECT_EQ(kept.name, "Plexi · Crunch");
    EXPECT_EQ(kept.form, Form::head);
    EXPECT_EQ(kept.category, Category::amp);
    EXPECT_EQ(kept.description, "TONE3000 · @maker · CC-BY");
    EXPECT_TRUE(kept.external);
    EXPECT_FALSE(remembered(assetIdOf(second)));
    // Now only the second is missing: one sign-in, and the preset may load.
    screens.asks->confirms = {true};
    // No name and another gear: the item becomes "Plexi · NAM" and a pedal.
    script->answers = {{tone(7, {Json{{"id", 11}}}, "fuzz"), {}}};
    // Cleared so that the count below covers this sync alone.
    script->asked.clear();
    EXPECT_TRUE(sync(preset));
    EXPECT_EQ(script->asked.size(), 1u);
    EXPECT_EQ(itemOfAsset(*book, assetIdOf(second))->name, "Plexi · NAM");
    EXPECT_EQ(itemOfAsset(*book, assetIdOf(second))->form, Form::pedal);
#endif
}

TEST_F(CaptureSharingTest, choosingAModelPicksAmongTheToneAndTheOneInUseChangesNothing) {
    setTone3000Available(true);
    // Tone 7 and model 10 mark the capture in use; the picker's current row is found from them.
    LibraryItem item(Form::head, Format::nam, "Plexi · Crunch", "{}",
                     LibraryItem::Details{.external = true, .toneReference = ToneReference{7, 10, "maker", "CC-BY"}});
    const std::vector<Json> models{Json{{"id", 10}, {"name", "Crunch"}}, Json{{"id", 11}, {"name", "Lead"}}};
    // The model in use, then a cancel: nothing is switched.
    screens.asks->captures = {0, std::nullopt};
    script->answers = {{tone(7, models), {}}, {tone(7, models), {}}};
    // No text is registered for model 10 here, so a download would throw; the empty bar below also
    // shows that none was tried.
    runTask(chooseTone3000Model(&view, *rig, Block{}, item, *book));
    runTask(chooseTone3000Model(&view, *rig, Block{}, item, *book));
    ASSERT_EQ(screens.asks->kinds(), (std::vector<QString>{"capture", "capture"}));
    const CapturePick& pick = *screens.asks->asked[0].pick;
    EXPECT_EQ(pick.title, "Plexi");
    EXPECT_EQ(pick.subtitle, "TONE3000 · @maker · CC-BY");
    EXPECT_EQ(pick.current, 10);
    EXPECT_EQ(pick.models.size(), 2u);
    EXPECT_TRUE(screens.bar->shown.empty());
    // Failures before the picker carry the flow's own prefix.
    script->answers = {{tone(8, models), {}}, {tone(7, {}), {}}};
    runTask(chooseTone3000Model(&view, *rig, Block{}, item, *book));
    runTask(chooseTone3000Model(&view, *rig, Block{}, item, *book));
    // An empty tone reads differently here than in a sync: there is no single model to miss, only
    // nothing to choose from.
    EXPECT_EQ(screens.bar->shown, (std::vector<QString>{"Unable to change the TONE3000 model (The original tone is unavailable.)",
                                                        "Unable to change the TONE3000 model (No compatible captures.)"}));
}

}  // namespace
}  // namespace ondrel::app
