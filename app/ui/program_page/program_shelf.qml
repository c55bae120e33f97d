pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// ProgramShelf: on the catalogue home, one card per program of the catalogue under the heading
// "PROGRAMS", in rows that wrap; nothing at all without programs.
Item {
    id: shelf
    property QtObject lessons: null
    signal openLesson(string lessonId)
    readonly property ProgramShelfModel model: shelfModel

    visible: shelfModel.cards.length > 0
    implicitHeight: shelfModel.cards.length > 0 ? body.implicitHeight : 0

    Column {
        id: body
        width: shelf.width
        spacing: 8
        bottomPadding: 16

        ProgramShelfModel {
            id: shelfModel
            lessons: shelf.lessons
        }

        Text {
            textFormat: Text.PlainText
            text: texts.programsHeading
            font: shelf.Look.label
            color: shelf.Look.labelColour
        }
        Flow {
            width: shelf.width
            spacing: 10
            Repeater {
                model: shelfModel.cards
                delegate: Glass {
                    id: card
                    required property var modelData
                    objectName: "program-" + modelData.id
                    width: Math.min(345, shelf.width)
                    radius: 18
                    tint: 0.16
                    implicitHeight: column.implicitHeight + 28
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: shelf.openLesson(card.modelData.id)
                    }
                    Column {
                        id: column
                        x: 16
                        y: 14
                        width: card.width - 32
                        spacing: 4
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: card.modelData.title
                            font.pixelSize: 15
                            font.bold: true
                            color: card.GlassInk.ink
                        }
                        Text {
                            objectName: "program-meta-" + card.modelData.id
                            width: parent.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: card.modelData.meta
                            font: card.Look.label
                            color: card.GlassInk.dim
                        }
                        Text {
                            width: parent.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: card.modelData.summary
                            color: card.GlassInk.dim
                        }
                    }
                }
            }
        }

    }

    Texts { id: texts }
}
