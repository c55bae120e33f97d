pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// LessonCard: one catalogue lesson as a glass card: title, meta line, summary and status line,
// with a green check when completed; tapped anywhere.
Glass {
    id: card
    // id, title, meta, summary, status, completed
    required property var lesson
    signal tapped()

    objectName: "card-" + card.lesson.id
    radius: 18
    tint: 0.16
    implicitHeight: body.implicitHeight

    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: card.tapped()
    }

    Item {
        id: body
        width: card.width
        implicitHeight: column.implicitHeight + 28
        Column {
            id: column
            x: 16
            y: 14
            width: body.width - 32 - (check.visible ? check.width + 10 : 0)
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: card.lesson.title
                font: card.Look.titleMedium
                color: card.GlassInk.ink
            }
            Item { width: 1; height: 4 }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: card.lesson.meta
                font: card.Look.label
                color: card.GlassInk.dim
            }
            Item { width: 1; height: 8 }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: card.lesson.summary
                color: card.GlassInk.dim
            }
            Item { width: 1; height: 4 }
            Text {
                objectName: "card-status-" + card.lesson.id
                width: parent.width
                textFormat: Text.PlainText
                text: card.lesson.status
                font: card.Look.label
                color: card.GlassInk.dim
            }
        }
        Text {
            id: check
            visible: card.lesson.completed
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            text: Icons.check
            font.family: Icons.family
            font.pixelSize: 22
            color: "#59C79E"
        }
    }
}
