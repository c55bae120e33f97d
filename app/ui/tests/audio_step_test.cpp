// The audio example step without a window: the medium looked up once, the problem's sentence,
// the time rule, the speed, and what the engine's capabilities allow; on a fake lessons object
// and a fake engine.
#include "app/engine/wav.hpp"
#include "app/l10n/strings.hpp"
#include "app/rig/tests/controller_fixture.hpp"
#include "app/ui/audio_step/audio_step.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace ondrel::app {
namespace {

using testing::Gate;

// Answers every look-up with `answer` once the gate opens.
class FakeLessons final : public MediumSource {
  public:
    // The controller in the holder at each call (a test may start a new one).
    explicit FakeLessons(std::unique_ptr<RigController>& rig) : rig_(rig) {}
    // Notes the request at once, then waits. The answer is read only after the gate has opened, so
    // a test can still set it until then. The lesson is a reference and is used only before the
    // wait; the fake itself must live until the look-up has ended.
    QCoro::Task<MediumLookup> medium(const LessonItem& lesson, std::string name) override {
        asked.push_back(lesson.id + "/" + name);
        // The copy waits on the same gate: opening the member lets this call go on.
        Gate waiting = gate;
        co_await waiting;
        MediumLookup found = answer;
        co_return found;
    }
    RigController& rigController() override { return *rig_; }

    Gate gate;
    MediumLookup answer;
    std::vector<std::string> asked;

  private:
    std::unique_ptr<RigController>& rig_;
};

// A silent WAV of the length at 100 samples a second.
std::vector<std::uint8_t> silence(double seconds) {
    // At 100 samples a second a long example stays small: 75 seconds are 7500 samples.
    const std::vector<double> samples(static_cast<std::size_t>(seconds * 100), 0.0);
    return wavOf(samples, 100);
}

class AudioStepTest : public testing::ControllerTest {
  protected:
    // Adds only "backing" to the usual capabilities. A test that also calls greet() therefore sees
    // what this one capability changes.
    void greetWithBacking() {
        Json capabilities = testing::capabilitiesJson();
        capabilities["backing"] = true;
        transport.deliver(testing::line({{"type", "welcome"},
                                         {"protocol", 1},
                                         {"engine", "test engine"},
                                         {"capabilities", capabilities},
                                         {"state", testing::stateJson(0)}}));
        transport.deliver(testing::doneLine(1));
    }
    // The id is what look-ups are noted under, "intervals/fifth.wav"; the title is what the
    // example's name begins with.
    LessonItem lesson() const {
        LessonItem item;
        item.id = "intervals";
        item.title = "Intervals";
        return item;
    }
    // Holds a reference to the base fixture's rig pointer, which exists before this member does,
    // so a controller started later is seen too.
    FakeLessons lessons{rig};
};

TEST(AudioStepTimeTest, wholeSecondsWithinAnHour) {
    const std::pair<double, const char*> cases[] = {{0, "0:00"},      {75, "1:15"},     {75.9, "1:15"}, {9.99, "0:09"},
                                                    {3599.9, "59:59"}, {3600, "60:00"}, {1e9, "60:00"}, {-3, "0:00"}};
    // Parts of a second are cut off, not rounded: 75.9 stays 1:15. The time is held between 0 and
    // 3600 seconds, so -3 gives 0:00 and 1e9 gives 60:00; a full hour is written in minutes.
    for (const auto& [seconds, text] : cases) EXPECT_EQ(audioStepTime(seconds), text) << seconds;
}

TEST_F(AudioStepTest, withoutBytesOrAProblemTheMediumIsNotDownloaded) {
    greetWithBacking();
    AudioStepModel step;
    step.setStep(&lessons, lesson(), "fifth.wav");
    // The gate is still closed, so the look-up is under way and there is neither an example nor a
    // problem to show.
    EXPECT_TRUE(step.loading());
    EXPECT_FALSE(step.hasExample());
    // Opening the gate finishes the look-up before this call returns, so the checks need no
    // waiting.
    lessons.gate.open();
    EXPECT_FALSE(step.loading());
    EXPECT_FALSE(step.hasExample());
    // The default answer has neither bytes nor a problem, and the step reads that as not
    // downloaded.
    EXPECT_EQ(step.problemText(), S(false).mediumProblem(MediumProblem::notDownloaded));
    EXPECT_EQ(lessons.asked, std::vector<std::string>{"intervals/fifth.wav"});

    // A problem given by the look-up is kept as it is. The second step starts with the gate open,
    // so its result is there as soon as setStep() returns.
    lessons.answer.problem = MediumProblem::damaged;
    AudioStepModel damaged;
    damaged.setStep(&lessons, lesson(), "fifth.wav");
    EXPECT_EQ(damaged.problemText(), S(false).mediumProblem(MediumProblem::damaged));
}

TEST_F(AudioStepTest, anExampleShowsItsTimeAndSpeed) {
    greetWithBacking();
    lessons.answer.bytes = silence(75);
    lessons.gate.open();
    AudioStepModel step;
    step.setStep(&lessons, lesson(), "fifth.wav");
    ASSERT_TRUE(step.hasExample());
    EXPECT_EQ(step.example()->name(), "Intervals · fifth.wav");
    EXPECT_TRUE(step.playable());
    EXPECT_TRUE(step.looping());
    EXPECT_EQ(step.timeText(), "0:00 / 1:15");
    EXPECT_EQ(step.speedText(), "Speed 100 %");
    step.setSpeed(0.5);
    EXPECT_EQ(step.speedText(), "Speed 50 %");
    EXPECT_EQ(step.speedLabel(), "50 %");
    EXPECT_DOUBLE_EQ(step.example()->speed(), 0.5);
    step.setSpeed(0.2);
    // The speed stays between 0.5 and 1.0: asking for 0.2 leaves it at 0.5, and 1.4 ends at 1.0.
    EXPECT_DOUBLE_EQ(step.example()->speed(), 0.5);
    step.setSpeed(1.4);
    EXPECT_DOUBLE_EQ(step.example()->speed(), 1.0);
    step.setLoop(false);
    EXPECT_FALSE(step.looping());
    // The step's medium is looked up once.
    step.setMedium("other.wav");
    // The gate is open and each request is noted at once, so a second look-up would already be
    // counted here.
    EXPECT_EQ(lessons.asked.size(), 1u);
}

TEST_F(AudioStepTest, anEngineWithoutWelcomeOrBackingCannotPlaySoundFiles) {
    lessons.answer.bytes = silence(2);
    lessons.gate.open();
    AudioStepModel step;
    step.setStep(&lessons, lesson(), "fifth.wav");
    // The example is made without a welcome; only playing it depends on what the engine can do.
    ASSERT_TRUE(step.hasExample());
    EXPECT_FALSE(step.playable());  // no welcome yet
    int changes = 0;
    QObject::connect(&step, &AudioStepModel::changed, [&] { ++changes; });
    // The welcome comes after the step was set, so the step has to follow the rig and report the
    // change itself.
    greetWithBacking();
    EXPECT_TRUE(step.playable());
    EXPECT_GT(changes, 0);
    greet();  // a welcome without the backing player
    // Each welcome replaces the capabilities of the one before, so the step can also lose the
    // ability to play.
    EXPECT_FALSE(step.playable());
}

TEST_F(AudioStepTest, aStepThatGoesBeforeTheLookUpEndsMakesNoExample) {
    greetWithBacking();
    lessons.answer.bytes = silence(2);
    // Counted after the greeting, so that its own commands do not matter.
    const std::size_t sent = transport.sent.size();
    {
        AudioStepModel step;
        // The look-up is left waiting at the gate when the block ends and the step is destroyed.
        step.setStep(&lessons, lesson(), "fifth.wav");
    }
    // The look-up now ends with good bytes but no step to take them: it must not touch the
    // destroyed step or send anything to the engine.
    lessons.gate.open();
    EXPECT_EQ(transport.sent.size(), sent);
}

}  // namespace
}  // namespace ondrel::app
