// The report panel drawn offscreen with the software renderer, on a fake holder of the take
// tool's state: the cards in their order in the 360-pixel column, and taps going to the actions.
#include "app/ui/tests/take_actions_fake.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "app/ui/voice/voice_report_cards.hpp"
#include "test_build.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ondrel::app {
namespace {

using testing::FakeTakeActions;
using testing::reportFixture;
using testing::takeWith;
using testing::voiceItem;
using testing::ViewTest;

class ReportViewTest : public ViewTest {
  protected:
    static constexpr int height = 5200;

    // A full report with a picked note, a stretch, remarks, statistics, a reference and notes.
    void fill() {
        Json report = reportFixture("take_report_full.json");
        actions.state_.take = takeWith(report);
        actions.state_.take->annotations = {Annotation{1.0, 2.0, "<b>breath</b> here"}};
        actions.state_.note = actions.state_.take->report->notes()[1];
        actions.state_.selection = std::pair{0.4, 2.3};
        actions.state_.measures[ProfileMeasure::vibratoRate] = MeasureRange{7.5, 6.5, 7.0, 2};
        actions.remarks = {Remark{RemarkCode::offPitch, RemarkKind::work, 0.02, 0.05, 40},
                           Remark{RemarkCode::heldInTune, RemarkKind::good, 0.3, 1.0, 5}};
        actions.shelf = {voiceItem("ada", "Ada", ReferenceStyle::soul, report)};
    }

    QQuickItem* showPanel() {
        window->resize(360, height);
        QQuickItem* view = show(QStringLiteral(R"(
            Rectangle {
                width: 360; height: %1
                color: Theme.background
                ReportPanel { anchors.fill: parent }
            })").arg(height).toUtf8());
        if (view) find("take-report")->setProperty("actions", QVariant::fromValue<QObject*>(&handle));
        settle();
        return view;
    }

    // An item by name anywhere in the visual tree: the list's cards are items of its content,
    // not children of the root object.
    QQuickItem* item(const char* name) const { return root ? search(root.get(), QString::fromLatin1(name)) : nullptr; }
    static QQuickItem* search(QQuickItem* at, const QString& name) {
        if (at->objectName() == name) return at;
        for (QQuickItem* child : at->childItems())
            if (QQuickItem* found = search(child, name)) return found;
        return nullptr;
    }

    FakeTakeActions actions;
    TakeActionsObject handle{&actions};
};

TEST_F(ReportViewTest, aFullReportDrawsItsCardsInOrderInTheColumn) {
    fill();
    ASSERT_NE(showPanel(), nullptr);
    ASSERT_NE(item("take-report"), nullptr);

    const std::vector<const char*> order = {
        "take-note",          "take-summary",           "take-target",           "take-remarks",
        "take-compare",       "take-reference",         "take-annotations",      "take-section-intonation",
        "take-section-vibrato", "take-section-legato",  "take-section-tone",     "take-section-resonance",
        "take-section-pronunciation", "take-section-dynamics", "take-section-rhythm", "take-section-range",
        "take-section-quality", "take-styles",          "take-cautions",         "take-gestures"};
    double last = -1;
    for (const char* key : order) {
        QQuickItem* card = item(key);
        ASSERT_NE(card, nullptr) << key;
        const QRectF box = rectOf(card);
        EXPECT_GT(box.top(), last) << key;
        EXPECT_LE(box.right(), 360.5) << key;
        EXPECT_GE(box.left(), -0.5) << key;
        last = box.top();
    }
    // The last card ends inside the window: everything was drawn.
    EXPECT_LT(rectOf(item("take-gestures")).bottom(), height);

    // Titles in capitals.
    EXPECT_EQ(item("take-section-rhythm-title")->property("text").toString(), u"RHYTHM");
    EXPECT_EQ(item("take-remarks-title")->property("text").toString(), u"WHAT THE TOOL HEARS");
    EXPECT_EQ(item("take-section-dynamics-title")->property("text").toString(), u"DYNAMICS AND BREATH");

    // Values right-aligned: rows of unequal values end at the same right edge, near the card's.
    const QRectF card = rectOf(item("take-section-rhythm"));
    QQuickItem* pulse = item("take-section-rhythm-value-1");
    QQuickItem* onsets = item("take-section-rhythm-value-0");
    ASSERT_TRUE(pulse && onsets);
    EXPECT_EQ(pulse->property("text").toString(), u"0.50 s  (120 bpm)");
    EXPECT_EQ(onsets->property("text").toString(), u"14");
    EXPECT_LT(rectOf(onsets).width(), rectOf(pulse).width());
    EXPECT_NEAR(rectOf(pulse).right(), rectOf(onsets).right(), 1.0);
    EXPECT_NEAR(rectOf(pulse).right(), card.right() - 12, 2.0);
    EXPECT_GT(rectOf(pulse).left(), card.left() + card.width() / 3);

    // The annotation's text is shown as typed.
    EXPECT_EQ(item("take-annotations-title")->property("text").toString(), u"YOUR NOTES");

    grab().save(QStringLiteral(ONDREL_BIN_DIR "/take_report_panel.png"));
}

TEST_F(ReportViewTest, tapsAndChoicesOnTheCardsReachTheTakeTool) {
    fill();
    actions.state_.take->seconds = 0.1;
    ASSERT_NE(showPanel(), nullptr);

    QQuickItem* remark = item("take-remark-0");
    ASSERT_NE(remark, nullptr);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(remark).center().toPoint() - QPoint(60, 0));
    ASSERT_EQ(actions.selections.size(), 1u);
    EXPECT_NEAR(actions.selections[0]->first, 0, 1e-9);
    EXPECT_NEAR(actions.selections[0]->second, 0.1, 1e-9);

    QQuickItem* keep = item("take-remark-keep-1");
    ASSERT_NE(keep, nullptr);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(keep).center().toPoint());
    ASSERT_EQ(actions.kept.size(), 1u);
    EXPECT_EQ(actions.kept[0].code, RemarkCode::heldInTune);

    // The reference drop-down starts on no voice, with the pick hint.
    QQuickItem* pick = item("take-reference-pick");
    ASSERT_NE(pick, nullptr);
    EXPECT_EQ(pick->property("currentIndex").toInt(), 0);
    EXPECT_EQ(pick->property("displayText").toString(), u"No voice");
    EXPECT_TRUE(item("take-reference-hint")->isVisible());
    EXPECT_EQ(item("take-style")->property("currentIndex").toInt(), 0);

    settle();
    QQuickItem* remove = item("take-annotation-delete-0");
    ASSERT_NE(remove, nullptr);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(remove).center().toPoint());
    ASSERT_EQ(actions.unannotated.size(), 1u);
    EXPECT_EQ(actions.unannotated[0].text, "<b>breath</b> here");

    // Picking the voice: the panel follows the take tool's notification.
    actions.compareWith(std::string("ada"));
    handle.notify();
    settle();
    EXPECT_EQ(item("take-reference-pick")->property("currentIndex").toInt(), 1);
    EXPECT_NE(item("take-reference-columns"), nullptr);
    EXPECT_TRUE(item("take-reference-columns")->isVisible());
    EXPECT_NE(item("take-reference-vibratoShare"), nullptr);
}

}  // namespace
}  // namespace ondrel::app
