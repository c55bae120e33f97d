// The song plan tab of the accompaniment page drawn offscreen (software): the editor in its slot,
// at most 960 wide, with the example plan, its preview and a roll 96 high.
#include "app/ui/accompaniment/arrangement_editor.hpp"
#include "app/ui/tests/view_fixture.hpp"
#include "test_build.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace ondrel::app {
namespace {

using testing::ViewTest;

class ArrangementEditorViewTest : public ViewTest {};

TEST_F(ArrangementEditorViewTest, theSongPlanTabIsAtMost960WideWithTheRoll96High) {
    window->resize(1200, 1400);
    ASSERT_NE(show(R"(
        Item {
            width: 1200; height: 1400
            AccompanimentPage { objectName: "page"; anchors.fill: parent; rig: null }
        })"),
              nullptr);
    QQuickItem* tab = find("accompaniment-song-tab");
    ASSERT_NE(tab, nullptr);
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, rectOf(tab).center().toPoint());
    settle();
    QQuickItem* column = find("accompaniment-song-tab-column");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(rectOf(column).width(), 960);
    QQuickItem* editorView = find("arrangement-editor");
    ASSERT_NE(editorView, nullptr);
    EXPECT_FALSE(find("accompaniment-editor-slot")->isVisible());
    // Delegates of repeaters are found through the item tree.
    std::function<QQuickItem*(QQuickItem*, const QString&)> search = [&](QQuickItem* item, const QString& name) -> QQuickItem* {
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = search(child, name)) return found;
        return nullptr;
    };
    auto inEditor = [&](const char* name) {
        QQuickItem* found = search(editorView, QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    };
    auto* editor = qobject_cast<ArrangementEditor*>(editorView->property("model").value<QObject*>());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->name(), "My song");
    EXPECT_EQ(inEditor("arrangement-name")->property("text").toString(), "My song");
    EXPECT_EQ(inEditor("arrangement-tempo")->property("text").toString(), "96");
    EXPECT_EQ(inEditor("arrangement-chords-0")->property("text").toString(), "Am | F | C | G");
    EXPECT_EQ(inEditor("arrangement-pattern-1")->property("text").toString(), "13241324");
    EXPECT_FALSE(inEditor("arrangement-open")->isVisible());
    EXPECT_FALSE(inEditor("arrangement-delete")->isVisible());
    EXPECT_FALSE(inEditor("arrangement-earlier-0")->isEnabled());
    EXPECT_TRUE(inEditor("arrangement-later-0")->isEnabled());
    EXPECT_FALSE(inEditor("arrangement-later-1")->isEnabled());
    QQuickItem* roll = inEditor("arrangement-roll");
    ASSERT_NE(roll, nullptr);
    EXPECT_TRUE(roll->isVisible());
    EXPECT_EQ(roll->height(), 96);
    EXPECT_EQ(roll->width(), 960);
    for (const char* name : {"arrangement-play", "arrangement-stop", "arrangement-midi", "arrangement-tab-0"}) {
        QQuickItem* item = inEditor(name);
        ASSERT_NE(item, nullptr) << name;
        EXPECT_LE(rectOf(item).right(), rectOf(column).right() + 0.5) << name;
    }
    EXPECT_TRUE(inEditor("arrangement-play")->isEnabled());
    EXPECT_FALSE(inEditor("arrangement-loop")->isEnabled());  // no engine
    EXPECT_EQ(inEditor("arrangement-position")->property("text").toString(), "Stopped.");
    grab().save(QStringLiteral(ONDREL_BIN_DIR "/arrangement_editor.png"));

    // Typing a bad bar count keeps the field, lists the problem and disables Play and MIDI; the
    // problem takes the preview's room, so the buttons below stay where they were.
    const QRectF play = rectOf(inEditor("arrangement-play"));
    QQuickItem* bars = inEditor("arrangement-bars-0");
    bars->forceActiveFocus();
    QTest::keyClick(window.get(), Qt::Key_A);
    settle();
    EXPECT_EQ(bars->property("text").toString(), "4a");
    EXPECT_EQ(inEditor("arrangement-bars-0"), bars);  // not rebuilt while typing
    EXPECT_FALSE(inEditor("arrangement-play")->isEnabled());
    EXPECT_FALSE(inEditor("arrangement-midi")->isEnabled());
    EXPECT_FALSE(roll->isVisible());
    EXPECT_EQ(rectOf(inEditor("arrangement-play")), play);
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    settle();
    EXPECT_TRUE(inEditor("arrangement-play")->isEnabled());
    EXPECT_EQ(rectOf(inEditor("arrangement-play")), play);

    // Choosing "Riff (tab)" shows the card's tablature with its lines at once, and no chords.
    editor->setSectionStyle(0, QStringLiteral("riff"));
    settle();
    QQuickItem* tablature = inEditor("arrangement-tab-0");
    ASSERT_NE(tablature, nullptr);
    EXPECT_TRUE(tablature->isVisible());
    EXPECT_EQ(tablature->property("text").toString().count(QLatin1Char('\n')), 3);
    EXPECT_FALSE(inEditor("arrangement-chords-0")->isVisible());
    grab().save(QStringLiteral(ONDREL_BIN_DIR "/arrangement_editor_riff.png"));
}

}  // namespace
}  // namespace ondrel::app
