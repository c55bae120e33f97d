pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// ProgramToday: on the catalogue home, the step due today in the program under way, under the
// heading "TODAY"; nothing at all when no program is under way or none of its steps is due.
Item {
    id: today
    property QtObject lessons: null
    signal openLesson(string lessonId)
    readonly property ProgramTodayModel model: todayModel

    visible: todayModel.shown
    implicitHeight: todayModel.shown ? body.implicitHeight : 0

    Column {
        id: body
        width: today.width
        spacing: 8
        bottomPadding: 16

        ProgramTodayModel {
            id: todayModel
            lessons: today.lessons
        }

        Text {
            textFormat: Text.PlainText
            text: texts.programTodayHeading
            font: today.Look.label
            color: today.Look.labelColour
        }
        Glass {
            id: pane
            objectName: "program-today"
            width: today.width
            radius: 18
            tint: 0.16
            implicitHeight: Math.max(column.implicitHeight, open.height) + 28

            MouseArea {
                anchors.fill: parent
                enabled: todayModel.lessonId !== ""
                cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: today.openLesson(todayModel.lessonId)
            }
            Column {
                id: column
                x: 16
                y: 14
                width: pane.width - 32 - open.width - 8
                Text {
                    objectName: "program-today-day"
                    width: parent.width
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: todayModel.dayLine
                    font: pane.Look.label
                    color: pane.GlassInk.dim
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: todayModel.title
                    font: pane.Look.titleMedium
                    color: pane.GlassInk.ink
                }
                Text {
                    width: parent.width
                    visible: todayModel.note !== ""
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: todayModel.note
                    color: pane.GlassInk.dim
                }
            }
            Button {
                id: open
                objectName: "program-today-open"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                flat: true
                text: texts.programOpen
                onClicked: today.openLesson(todayModel.programId)
            }
        }

    }

    Texts { id: texts }
}
