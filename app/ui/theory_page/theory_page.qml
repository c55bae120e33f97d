import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// A theory lesson shown alone: the daylight backdrop, a glass bar titled with the lesson, and its
// body, which closes the page from "Not yet" and "Close".
Item {
    id: page
    // The lessons model and the lesson (a LessonItem, or a lesson id of the catalogue).
    property QtObject lessons: null
    property var item: undefined
    property real safeLeft: 0
    property real safeTop: 0
    property real safeRight: 0
    readonly property TheoryBodyModel model: body.model
    // "Not yet" or "Close": the page closes itself on its stack, or its holder closes it.
    signal closeWanted()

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
    TheoryBody {
        id: body
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        lessons: page.lessons
        item: page.item
        onCloseWanted: {
            if (page.StackView.view)
                page.StackView.view.pop();
            else
                page.closeWanted();
        }
    }
}
