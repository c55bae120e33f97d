pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// ProgramStepRow: one step of a program on a glass pane: its mark, title, note and meta line, and
// the actions its run offers; today's step has an amber border on its left edge. Tapped as a whole
// only when its lesson can be opened here.
Glass {
    id: rowPane
    // A row of programStepRow.
    required property var row
    property bool phone: false
    signal openLesson(string lessonId)
    signal mark(string key)
    signal skip(string key)
    signal unmark(string key)

    objectName: "step-" + row.key
    radius: 18
    tint: 0.16
    implicitHeight: body.implicitHeight

    MouseArea {
        anchors.fill: parent
        enabled: rowPane.row.lessonId !== ""
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: rowPane.openLesson(rowPane.row.lessonId)
    }
    Rectangle {
        objectName: "step-today-" + rowPane.row.key
        visible: rowPane.row.today
        x: 0
        width: 3
        height: rowPane.height
        color: "#FFB84A"
    }

    Item {
        id: body
        width: rowPane.width
        implicitHeight: (rowPane.phone ? texts.implicitHeight + actions.height + 6
                                       : Math.max(texts.implicitHeight, actions.height)) + 24
        // The mark: a ring or a barred circle for an open step, a check or a redo arrow once settled.
        Item {
            id: icon
            x: 14
            y: 14
            width: 20
            height: 20
            readonly property color green: "#59C79E"
            readonly property color tone: rowPane.row.settled ? green : rowPane.GlassInk.dim
            Rectangle {
                anchors.fill: parent
                radius: 10
                color: rowPane.row.icon === "check" ? icon.green : "transparent"
                border.width: rowPane.row.icon === "ring" || rowPane.row.icon === "barred" ? 1.8 : 0
                border.color: icon.tone
            }
            Rectangle {
                visible: rowPane.row.icon === "barred"
                anchors.centerIn: parent
                width: 16
                height: 1.8
                rotation: -45
                color: icon.tone
            }
            Text {
                anchors.centerIn: parent
                visible: rowPane.row.icon === "check" || rowPane.row.icon === "redo"
                text: rowPane.row.icon === "check" ? Icons.check : Icons.redo
                font.family: Icons.family
                color: rowPane.row.icon === "check" ? "white" : icon.green
                font.pixelSize: rowPane.row.icon === "check" ? 12 : 18
                font.bold: true
            }
        }
        Column {
            id: texts
            x: 48
            y: 12
            width: body.width - x - 14 - (rowPane.phone ? 0 : actions.width + 8)
            Text {
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: rowPane.row.title
                font.weight: Font.DemiBold
                color: rowPane.GlassInk.ink
            }
            Text {
                width: parent.width
                visible: rowPane.row.note !== ""
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: rowPane.row.note
                color: rowPane.GlassInk.dim
            }
            Text {
                objectName: "standing-" + rowPane.row.key
                width: parent.width
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: rowPane.row.meta
                font.pixelSize: 11
                font.letterSpacing: 0.6
                color: rowPane.GlassInk.dim
            }
        }
        Row {
            id: actions
            spacing: 4
            x: body.width - width - 10
            y: rowPane.phone ? texts.y + texts.implicitHeight + 6 : (body.implicitHeight - height) / 2
            Button {
                objectName: "mark-" + rowPane.row.key
                visible: rowPane.row.markable
                flat: true
                text: localTexts.programMarkDone
                onClicked: rowPane.mark(rowPane.row.key)
            }
            Button {
                objectName: "skip-" + rowPane.row.key
                visible: rowPane.row.skippable
                flat: true
                text: localTexts.programSkip
                onClicked: rowPane.skip(rowPane.row.key)
            }
            ToolButton {
                objectName: "unmark-" + rowPane.row.key
                visible: rowPane.row.unmarkable
                width: 32
                height: 32
                text: Icons.undo
                font.family: Icons.family
                font.pixelSize: 18
                ToolTip.visible: hovered
                ToolTip.text: localTexts.programUnmark
                onClicked: rowPane.unmark(rowPane.row.key)
            }
        }
    }

    Texts { id: localTexts }
}
