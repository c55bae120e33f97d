pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// SubjectCard: one subject of the home as a glass card: its glyph and label, "{1} of {2} done"
// and the progress ring; tapped as a whole.
Glass {
    id: card
    // key, label, glyph, done, total, doneText
    required property var subject
    signal tapped()

    objectName: "subject-" + subject.key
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
        implicitHeight: Math.max(column.implicitHeight, ring.height) + 28
        Column {
            id: column
            x: 16
            y: 14
            width: body.width - 32 - ring.width - 10
            spacing: 8
            Row {
                spacing: 10
                Text {
                    text: card.subject.glyph
                    font.pixelSize: 19
                    color: "#FFB84A"
                }
                Text {
                    width: column.width - 29
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    text: card.subject.label
                    font.bold: true
                    font.pixelSize: 15
                    color: card.GlassInk.ink
                }
            }
            Text {
                textFormat: Text.PlainText
                text: card.subject.doneText
                font.pixelSize: 12
                font.letterSpacing: 0.6
                color: card.GlassInk.dim
            }
        }
        SubjectRing {
            id: ring
            objectName: "ring-" + card.subject.key
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            done: card.subject.done
            total: card.subject.total
        }
    }
}
