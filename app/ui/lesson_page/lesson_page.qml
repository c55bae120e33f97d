import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// A theory or workout lesson: with a partner, a glass bar titled by the tab, the Theory and
// Practice tabs (swiped too) and, for two workouts or more, chips choosing the one practised;
// alone, the page of its kind. LessonPageModel settles the partners when the page is made.
Item {
    id: page
    property QtObject lessons: null
    // The lesson: an id of the catalogue (as the lessons section pushes it) or a LessonItem.
    property string lessonId: ""
    property var item: lessonId !== "" ? lessonId : undefined
    // The app's root page stack, on which the run and calibration pages open full screen.
    property StackView rootStack: null
    property real safeLeft: 0
    property real safeTop: 0
    property real safeRight: 0
    readonly property LessonPageModel model: pageModel

    function close() {
        if (page.StackView.view)
            page.StackView.view.pop();
    }

    // A tab of the strip: the selected one in bold accent ink over a bar in the accent colour,
    // the others in the faint ink without a bar.
    component StripTab: TabButton {
        id: tab
        contentItem: Text {
            textFormat: Text.PlainText
            text: tab.text
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            font.pixelSize: 15
            font.weight: tab.checked ? Font.DemiBold : Font.Normal
            color: tab.checked ? tab.Look.accentInk : tab.Look.faint
        }
        background: Item {
            implicitHeight: 44
            Rectangle {
                anchors.fill: parent
                color: tab.Look.ink
                opacity: tab.down ? 0.10 : tab.hovered ? 0.05 : 0
            }
            Rectangle {
                objectName: tab.objectName + "-selected"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 3
                visible: tab.checked
                color: tab.Look.accent
            }
        }
    }

    LessonPageModel {
        id: pageModel
        lessons: page.lessons
        item: page.item
    }
    Texts { id: texts }

    Loader {
        objectName: "lesson-alone"
        anchors.fill: parent
        active: pageModel.alone !== ""
        sourceComponent: pageModel.alone === "theory" ? lonelyTheory : lonelyWorkout
    }
    Component {
        id: lonelyTheory
        TheoryPage {
            lessons: page.lessons
            item: pageModel.lesson
            safeLeft: page.safeLeft
            safeTop: page.safeTop
            safeRight: page.safeRight
            onCloseWanted: page.close()
        }
    }
    Component {
        id: lonelyWorkout
        WorkoutPage {
            lessons: page.lessons
            item: pageModel.lesson
            rootStack: page.rootStack
            safeLeft: page.safeLeft
            safeTop: page.safeTop
            safeRight: page.safeRight
        }
    }

    Item {
        objectName: "lesson-tabs"
        anchors.fill: parent
        visible: pageModel.tabs
        StudioBackdrop {
            anchors.fill: parent
            light: "daylight"
        }
        GlassBar {
            id: bar
            anchors.left: parent.left
            anchors.right: parent.right
            route: page
            safeLeft: page.safeLeft
            safeTop: page.safeTop
            safeRight: page.safeRight
            title: pageModel.title
        }
        TabBar {
            id: strip
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            currentIndex: pageModel.tab
            onCurrentIndexChanged: pageModel.tab = currentIndex
            // A hairline under the strip; the tabs stand over the backdrop.
            background: Item {
                Rectangle {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 1
                    color: strip.Look.outline
                }
            }
            StripTab {
                objectName: "lesson-theory"
                text: texts.playerTheoryTab
            }
            StripTab {
                objectName: "lesson-practice"
                text: texts.playerPracticeTab
            }
        }
        SwipeView {
            id: swipe
            objectName: "lesson-swipe"
            anchors.top: strip.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            currentIndex: pageModel.tab
            onCurrentIndexChanged: pageModel.tab = currentIndex
            interactive: pageModel.tabs

            TheoryBody {
                objectName: "lesson-theory-body"
                lessons: page.lessons
                item: pageModel.tabs ? pageModel.theory : undefined
                hasPractice: true
                inFront: swipe.currentIndex === 0
                onCloseWanted: page.close()
                onPracticeWanted: swipe.currentIndex = 1
            }
            Item {
                id: practice
                ColumnLayout {
                    anchors.fill: parent
                    spacing: 0
                    Flow {
                        objectName: "lesson-chips"
                        visible: pageModel.chips.length > 1
                        Layout.fillWidth: true
                        Layout.leftMargin: 16
                        Layout.rightMargin: 16
                        Layout.topMargin: 12
                        spacing: 8
                        Repeater {
                            model: pageModel.chips.length > 1 ? pageModel.chips : []
                            delegate: Button {
                                id: chip
                                required property string modelData
                                required property int index
                                objectName: "lesson-chip-" + index
                                checkable: true
                                checked: index === pageModel.chosen
                                contentItem: Label {
                                    textFormat: Text.PlainText
                                    text: chip.modelData
                                    horizontalAlignment: Text.AlignHCenter
                                }
                                onClicked: {
                                    pageModel.chosen = index;
                                    checked = Qt.binding(() => index === pageModel.chosen);
                                }
                            }
                        }
                    }
                    Loader {
                        id: workoutLoader
                        // Tied to the workout's id: another workout makes a new body.
                        readonly property string key: pageModel.workoutId
                        onKeyChanged: {
                            active = false;
                            active = Qt.binding(() => pageModel.tabs);
                        }
                        active: pageModel.tabs
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        sourceComponent: WorkoutBody {
                            objectName: "lesson-workout-body"
                            lessons: page.lessons
                            item: pageModel.workout
                            rootStack: page.rootStack
                        }
                    }
                }
            }
        }
    }
}
