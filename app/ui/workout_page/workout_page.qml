import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// A workout opened by itself: the daylight backdrop, a glass bar titled with the lesson, and the
// workout's body.
Item {
    id: page
    // The lessons model and the lesson (a LessonItem, or a lesson id of the catalogue).
    property QtObject lessons: null
    property var item: undefined
    // The app's root page stack, on which the run and calibration pages open full screen.
    property StackView rootStack: null
    property real safeLeft: 0
    property real safeTop: 0
    property real safeRight: 0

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
        title: body.model.title
    }
    WorkoutBody {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        lessons: page.lessons
        item: page.item
        rootStack: page.rootStack
    }
}
