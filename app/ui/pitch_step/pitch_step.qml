pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// A play or sing step: the notes as chips (passed ones ticked, the current one outlined in amber),
// what to play or sing and what is heard, or why it cannot be checked; for singing the shift row
// and "Hear the notes". PitchStepModel holds the rules; shiftWanted carries a new voice shift.
ColumnLayout {
    id: step
    property RigController rig: null
    property bool sing: false
    property var notes: []
    property real cents: 50
    property int shift: 0
    readonly property PitchStepModel model: stepModel
    signal shiftWanted(int semitones)
    spacing: 8

    PitchStepModel {
        id: stepModel
        view: step
        sing: step.sing
        notes: step.notes
        cents: step.cents
        shift: step.shift
        rig: step.rig
        onShiftWanted: semitones => step.shiftWanted(semitones)
    }
    Texts { id: texts }

    Flow {
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            model: stepModel.chips
            delegate: Rectangle {
                id: chip
                required property var modelData
                required property int index
                objectName: "pitch-note-" + index
                readonly property bool passed: modelData.passed
                implicitWidth: chipRow.implicitWidth + 20
                implicitHeight: chipRow.implicitHeight + 10
                radius: height / 2
                color: "transparent"
                border.width: modelData.current ? 2 : 1
                border.color: modelData.current ? "#FFB84A" : Look.outline
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 4
                    Label {
                        visible: chip.passed
                        text: Icons.check
                        font.family: Icons.family
                        color: "#FFB84A"
                    }
                    Label {
                        textFormat: Text.PlainText
                        text: chip.modelData.name
                    }
                }
            }
        }
    }
    // What is asked and the word that every note passed share one slot, as tall as the taller of
    // the two, so that what follows the step keeps its place when the last note passes.
    StackLayout {
        visible: stepModel.available
        Layout.fillWidth: true
        currentIndex: stepModel.complete ? 1 : 0
        ColumnLayout {
            spacing: 4
            Label {
                objectName: "pitch-ask"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: stepModel.askText
                font: Look.titleMedium
            }
            Label {
                objectName: "pitch-heard"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: stepModel.heardText
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: texts.pitchSkippable
                color: Look.faint
            }
        }
        Label {
            objectName: "pitch-passed"
            Layout.alignment: Qt.AlignTop
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: texts.pitchPassed
        }
    }
    Label {
        objectName: "pitch-unavailable"
        visible: !stepModel.available
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: stepModel.unavailableText
    }
    Flow {
        visible: step.sing
        Layout.fillWidth: true
        spacing: 8
        Button {
            id: lowerButton
            objectName: "pitch-lower"
            enabled: stepModel.canLower
            text: Icons.arrowDown + " " + texts.pitchLower
            onClicked: stepModel.lowerPressed()
        }
        Label {
            objectName: "pitch-shift"
            // As tall as the buttons beside it, so that its words sit on their middle line.
            height: lowerButton.height
            verticalAlignment: Text.AlignVCenter
            text: stepModel.shiftText
        }
        Button {
            objectName: "pitch-higher"
            enabled: stepModel.canRaise
            text: Icons.arrowUp + " " + texts.pitchHigher
            onClicked: stepModel.raisePressed()
        }
        Button {
            objectName: "pitch-hear"
            visible: stepModel.canHear
            text: Icons.play + " " + texts.pitchHear
            onClicked: stepModel.hearPressed()
        }
    }
    Label {
        visible: step.sing
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: texts.pitchComfort
        color: Look.faint
    }
}
