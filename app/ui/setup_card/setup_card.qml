pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// One lesson rig setup beside the user's gear: its name and note, a chip per gear (missing gear
// outlined red), what is missing and what stands in for it, the setup button and, while the setup
// is in force, its snapshots. SetupCardModel holds the rules.
Glass {
    id: card
    // The lessons model, the lesson (a LessonItem or a lesson id) and the setup's index in it.
    property QtObject lessons: null
    property var item: undefined
    property int index: 0
    readonly property SetupCardModel model: cardModel

    objectName: "setup-card-" + index
    radius: 18
    tint: 0.16
    implicitWidth: 420
    implicitHeight: column.implicitHeight + 24

    SetupCardModel {
        id: cardModel
        view: card
        lessons: card.lessons
        item: card.item
        index: card.index
    }

    ColumnLayout {
        id: column
        x: 12
        y: 12
        width: card.width - 24
        spacing: 8
        Label {
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: cardModel.name
            font: Theme.titleMedium
            color: card.GlassInk.ink
        }
        Label {
            visible: cardModel.note !== ""
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: cardModel.note
            color: card.GlassInk.dim
        }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            visible: cardModel.chips.length > 0
            Repeater {
                model: cardModel.chips
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    required property int index
                    objectName: "setup-gear-" + index
                    readonly property bool missing: modelData.missing
                    implicitWidth: chipText.implicitWidth + 20
                    implicitHeight: chipText.implicitHeight + 10
                    radius: height / 2
                    color: "transparent"
                    border.width: 1.5
                    border.color: missing ? "#F2605F" : "#363B45"
                    Label {
                        id: chipText
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: chip.modelData.name
                        color: card.GlassInk.ink
                    }
                }
            }
        }
        Label {
            objectName: "setup-missing"
            visible: text !== ""
            Layout.fillWidth: true
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            text: cardModel.missingLine
            color: "#F2605F"
        }
        Repeater {
            model: cardModel.insteadLines
            delegate: Label {
                required property string modelData
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: modelData
                color: card.GlassInk.ink
            }
        }
        Button {
            objectName: "setup-apply"
            text: Icons.settings + " " + cardModel.buttonText
            enabled: cardModel.buttonEnabled
            onClicked: cardModel.setUpPressed()
        }
        Label {
            visible: cardModel.snapshots.length > 0
            text: texts.playerSetupSnapshots
            font: Theme.label
            color: card.GlassInk.label
        }
        Flow {
            Layout.fillWidth: true
            spacing: 6
            visible: cardModel.snapshots.length > 0
            Repeater {
                model: cardModel.snapshots
                delegate: Button {
                    required property string modelData
                    required property int index
                    objectName: "setup-snapshot-" + index
                    flat: true
                    text: modelData
                    onClicked: cardModel.snapshotPressed(index)
                }
            }
        }
    }
    Texts { id: texts }
}
