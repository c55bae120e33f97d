// The voice page and the voice step drawn offscreen with the software renderer, on a fake engine.
#include "app/rig/tests/fake_engine.hpp"
#include "app/ui/app_shell_services.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "app/ui/voice/voice_page.hpp"
#include "app/ui/voice/voice_step.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ondrel::app {
namespace {

using testing::ViewTest;

// Tests drive the screens from the outside: QML goes into the base fixture's window, engine
// messages go in through the fake transport, and the virtual clock moves only when a test advances
// it. The rig joins the two sides, so a test can check what is drawn against messages it delivered
// itself.
class VoiceViewTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        rig = std::make_unique<RigController>(transport, clock);
    }
    void TearDown() override {
        // The base tear-down comes first so that anything it destroys in the view still finds the
        // rig alive: a page that goes away sends its last requests through the rig pointer it was
        // given.
        ViewTest::TearDown();
        rig.reset();
    }
    // Only the voice capability varies; the guitar is always offered. The closing done line
    // answers request 1.
    void welcome(bool voice) {
        Json capabilities = testing::capabilitiesJson();
        capabilities["voice"] = voice;
        capabilities["guitar"] = true;
        transport.deliver(testing::line({{"type", "welcome"},
                                         {"protocol", 1},
                                         {"engine", "test engine"},
                                         {"capabilities", capabilities},
                                         {"state", testing::stateJson(0)}}));
        transport.deliver(testing::doneLine(1));
    }
    // The QML text can't hold a C++ pointer, so the page starts with a null rig and receives the
    // real one by property once it exists. It is therefore already active when the rig arrives.
    // The result is null if the view did not load, which callers must check before they use it.
    QQuickItem* showPage(int width, int height) {
        window->resize(width, height);
        QQuickItem* view = show(QStringLiteral(R"(
            Item {
                width: %1; height: %2
                VoicePage { objectName: "page"; anchors.fill: parent; rig: null; active: true }
            })").arg(width).arg(height).toUtf8());
        if (view) find("page")->setProperty("rig", QVariant::fromValue<QObject*>(rig.get()));
        settle();
        return view;
    }

    // The rig is built on the transport and the clock, so it is declared after them and would be
    // destroyed before them.
    testing::FakeTransport transport;
    VirtualClock clock;
    std::unique_ptr<RigController> rig;
};

TEST_F(VoiceViewTest, theTraceCardFillsTheHeightUnderTheControls) {
    welcome(true);
    ASSERT_NE(showPage(900, 640), nullptr);
    // Advancing by zero runs what is already due without moving the time.
    clock.advance(Millis(0));
    // Forty messages 50 ms apart make two seconds of singing. The pitch alternates between 220 and
    // 220.5 Hz, about 4 cents apart, so the readout names A3 whichever message came last.
    for (int i = 0; i < 40; ++i) {
        transport.deliver(testing::line({{"type", "voice"}, {"hertz", 220.0 + (i % 2) * 0.5}, {"voicing", 0.9}, {"level", -20.0}}));
        clock.advance(Millis(50));
    }
    settle();
    QQuickItem* controls = find("voice-controls");
    QQuickItem* card = find("voice-trace-card");
    QQuickItem* readout = find("voice-readout");
    ASSERT_TRUE(controls && card && readout);
    const QRectF top = rectOf(controls);
    const QRectF box = rectOf(card);
    EXPECT_GE(box.top(), top.bottom());
    EXPECT_LE(box.top(), top.bottom() + 16);
    EXPECT_GT(box.height(), 0.5 * 640);
    EXPECT_GE(rectOf(readout).top(), box.bottom());
    EXPECT_LE(rectOf(readout).bottom(), 640);
    EXPECT_TRUE(readout->property("text").toString().startsWith("A3")) << readout->property("text").toString().toStdString();
    const QImage image = grab();
    // The result of the save is ignored, so an unwritable folder does not fail the test.
    image.save(QStringLiteral(ONDREL_BIN_DIR "/voice_page_pitch.png"));
    // The trace is drawn in the accent ink somewhere in the card.
    int accent = 0;
    // Every second pixel is sampled in both directions, about a quarter of the card. A sample
    // counts when red and green are strong and blue is weak, and more than ten must match.
    for (int x = static_cast<int>(box.left()); x < box.right(); x += 2)
        for (int y = static_cast<int>(box.top()); y < box.bottom(); y += 2) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 200 && c.green() > 150 && c.blue() < 120) ++accent;
        }
    EXPECT_GT(accent, 10);
}

// Both menus must end near x = 583 and be wider than 299, which two menus side by side could not
// do, so they have to be stacked.
TEST_F(VoiceViewTest, onAPhoneBothMenusSpanTheWidth) {
    welcome(true);
    ASSERT_NE(showPage(599, 800), nullptr);
    for (const char* name : {"voice-melody", "voice-target"}) {
        QQuickItem* menu = find(name);
        ASSERT_NE(menu, nullptr) << name;
        EXPECT_NEAR(rectOf(menu).right(), 599 - 16, 1.5) << name;
        EXPECT_GT(rectOf(menu).width(), 599 / 2) << name;
    }
    const QImage image = grab();
    image.save(QStringLiteral(ONDREL_BIN_DIR "/voice_page_phone.png"));
}

TEST_F(VoiceViewTest, theStepShowsItsToolOnceVoiceIsOffered) {
    window->resize(600, 700);
    ASSERT_NE(show(R"(
        Item {
            width: 600; height: 700
            VoiceStep { objectName: "step"; width: 600; rig: null; setup: "{\"tool\": \"live\"}" }
        })"),
              nullptr);
    find("step")->setProperty("rig", QVariant::fromValue<QObject*>(rig.get()));
    settle();
    QQuickItem* unavailable = find("voice-step-unavailable");
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(unavailable->isVisible());
    EXPECT_TRUE(unavailable->property("text").toString().startsWith("Voice input is not available, "));
    EXPECT_FALSE(find("voice-step-tool")->isVisible());
    // The welcome arrives after the step is built, so the same items must switch over in place:
    // the notice found earlier is checked again through the same pointer.
    welcome(true);
    clock.advance(Millis(0));
    settle();
    EXPECT_FALSE(unavailable->isVisible());
    QQuickItem* tool = find("voice-step-tool");
    EXPECT_TRUE(tool->isVisible());
    EXPECT_EQ(tool->height(), 440);
    EXPECT_TRUE(rig->voiceWatched());
    EXPECT_EQ(find("voice-step-where")->property("text").toString(), "The Live tab of the Voice section, set up for this step.");
    EXPECT_NE(find("voice-step-live"), nullptr);
}

// The shell's voice section: the page on the shell's rig, polling only while the section is shown.
TEST_F(VoiceViewTest, theShellsVoiceSectionIsThePageActiveWhileShown) {
    // The page registry is static and outlives a test, so it is emptied before, to see only this
    // registration, and after, to leave nothing to later tests.
    ShellPages::clear();
    registerVoicePage();
    EXPECT_EQ(ShellPages::page(QStringLiteral("voice")).toString(), "qrc:/Ondrel/ui/voice/voice_section.qml");
    ShellPages::clear();

    welcome(true);
    window->resize(800, 600);
    QQuickItem* view = show(R"(
        Item {
            width: 800; height: 600
            VoiceSection { objectName: "section"; anchors.fill: parent; shown: false }
        })");
    ASSERT_NE(view, nullptr);
    QQuickItem* page = find("voice-page");
    ASSERT_NE(page, nullptr);
    auto* model = qvariant_cast<VoicePage*>(page->property("model"));
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->active());
    // No settling follows, so the change of shown must reach the model at once, and becoming
    // active must work with a null rig.
    find("section")->setProperty("shown", true);
    EXPECT_TRUE(model->active());
    EXPECT_EQ(model->rig(), nullptr);  // no shell, no rig
}

}  // namespace
}  // namespace ondrel::app
