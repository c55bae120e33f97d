// The lesson's voice step on a fake engine and a virtual clock: its own poll, its voice watching
// and the tool it offers once the engine offers voice input.
#include "app/l10n/strings.hpp"
#include "app/ui/tests/voice_page_fixture.hpp"
#include "app/ui/voice/voice_drill.hpp"
#include "app/ui/voice/voice_step.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::VoiceTest;

// Runs a VoiceStep against the fixture's fake engine and virtual clock. make() builds the step on
// the shared rig, advance() lets its poll run, and welcome() decides what the engine offers,
// either before the step exists or while it is already polling. The tests then follow two things:
// whether the step shows its tool, and who owns the rig's voice watching when the step goes away.
class VoiceStepTest : public VoiceTest {
protected:
    void make(VoiceTool tool = VoiceTool::repeat) {
        step = std::make_unique<VoiceStep>();
        VoiceSetup setup;
        setup.tool = tool;
        step->setSetup(setup);
        step->setRig(rig.get());
        // Connected after setRig, so a change announced while the step is being set up is not
        // counted.
        QObject::connect(step.get(), &VoiceStep::availableChanged, [this] { ++availabilityChanges; });
    }

    std::unique_ptr<VoiceStep> step;
    int availabilityChanges = 0;
};

TEST_F(VoiceStepTest, beforeTheWelcomeNoToolThenTheToolAndWatching) {
    make();
    advance(0);
    EXPECT_FALSE(step->shownAvailable());
    EXPECT_FALSE(rig->voiceWatched());
    // The poll runs all the same, with readings without pitch.
    advance(200);
    // Four readings for an advance of 200 make one per 50, so advance(50) further down is enough
    // to bring in the sung note.
    EXPECT_EQ(step->feed()->readings().size(), 4u);
    EXPECT_FALSE(step->feed()->readings().back().midi.has_value());
    welcome();
    EXPECT_TRUE(step->shownAvailable());
    EXPECT_EQ(availabilityChanges, 1);
    EXPECT_TRUE(rig->voiceWatched());
    EXPECT_TRUE(step->watching());
    voice(57);
    advance(50);
    EXPECT_NEAR(*step->feed()->readings().back().midi, 57, 1e-9);
    // The step turned the watching on itself, so destroying it must turn it off again.
    step.reset();
    EXPECT_FALSE(rig->voiceWatched());
}

TEST_F(VoiceStepTest, anotherScreensWatchingIsLeftOn) {
    welcome();
    // Watching is on before the step exists, so the step does not claim it: watching() stays false
    // and its destruction leaves the rig alone.
    rig->watchVoice(true);
    make();
    advance(0);
    EXPECT_TRUE(step->shownAvailable());
    EXPECT_FALSE(step->watching());
    step.reset();
    EXPECT_TRUE(rig->voiceWatched());
}

TEST_F(VoiceStepTest, anEngineWithoutVoiceShowsNoTool) {
    welcome({.voice = false});
    make();
    advance(100);
    EXPECT_FALSE(step->shownAvailable());
    EXPECT_FALSE(rig->voiceWatched());
}

TEST_F(VoiceStepTest, theWhereLineNamesTheTab) {
    welcome();
    struct Case {
        VoiceTool tool;
        const char* tab;
    } cases[] = {{VoiceTool::repeat, "Repeat"}, {VoiceTool::intervals, "Intervals"}, {VoiceTool::live, "Live"}};
    for (const Case& c : cases) {
        // Each pass replaces the previous step, which is destroyed here.
        make(c.tool);
        EXPECT_EQ(step->where(), QStringLiteral("The %1 tab of the Voice section, set up for this step.").arg(c.tab));
    }
}

TEST_F(VoiceStepTest, aDrillOfTheStepTakesTheLessonsFirstChoices) {
    welcome();
    make();
    VoiceSetup setup;
    setup.tool = VoiceTool::intervals;
    setup.intervals = {SungInterval::fourth, SungInterval::sixth};
    setup.relative = true;
    step->setSetup(setup);
    DrillTool drill;
    step->setUp(&drill);
    EXPECT_EQ(drill.kind(), DrillKind::intervals);
    EXPECT_EQ(drill.preset(), 3);
    EXPECT_TRUE(drill.relative());
    setup.tool = VoiceTool::repeat;
    setup.figure = Figure::minorArpeggio;
    setup.inTime = true;
    setup.intervals = {SungInterval::octave, SungInterval::fifth};  // no such preset
    step->setSetup(setup);
    step->setUp(&drill);
    EXPECT_EQ(drill.kind(), DrillKind::repeat);
    EXPECT_EQ(drill.figure(), Figure::minorArpeggio);
    EXPECT_TRUE(drill.rhythmic());
    // The same drill held preset 3 after the first setUp, so 0 shows that the earlier choice does
    // not linger.
    EXPECT_EQ(drill.preset(), 0);
}

}  // namespace
}  // namespace ondrel::app
