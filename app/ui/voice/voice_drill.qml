pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The drill tool of the Repeat and Intervals tabs and of a lesson's voice step.
Flickable {
    id: tool
    required property RigController rig
    required property QtObject feed
    // 0 Repeat, 1 Intervals.
    property int kind: 0
    property bool active: true
    // On a phone held upright each choice is its label above a full-width menu.
    property bool upright: Math.min(width, height) < 600 && height > width
    readonly property DrillToolModel model: drillModel

    clip: true
    contentHeight: column.implicitHeight + 32
    implicitWidth: 520
    implicitHeight: 440

    DrillToolModel {
        id: drillModel
        rig: tool.rig
        feed: tool.feed
        kind: tool.kind
        active: tool.active
    }

    Texts { id: texts }

    component Choice: GridLayout {
        id: choice
        property string label
        property var items: []
        property int current: 0
        signal chosen(int index)
        columns: tool.upright ? 1 : 2
        columnSpacing: 8
        Label {
            textFormat: Text.PlainText
            text: choice.label
            font: Theme.label
            color: Theme.labelColour
        }
        ComboBox {
            Layout.fillWidth: tool.upright
            // Wide enough for its longest entry, whichever is chosen: no entry is cut.
            implicitContentWidthPolicy: ComboBox.WidestText
            model: choice.items
            currentIndex: choice.current
            onActivated: (index) => choice.chosen(index)
        }
    }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: tool.width - 32
        spacing: 12

        Flow {
            Layout.fillWidth: true
            spacing: 16
            Choice {
                width: tool.upright ? parent.width : implicitWidth
                label: texts.voiceExercise
                items: drillModel.exercises
                current: drillModel.kind === 1 ? drillModel.preset : drillModel.figure + 1
                onChosen: (index) => {
                    if (drillModel.kind === 1)
                        drillModel.preset = index;
                    else
                        drillModel.figure = index - 1;
                }
            }
            Choice {
                width: tool.upright ? parent.width : implicitWidth
                label: drillModel.kind === 1 ? texts.voiceJudgedFrom : texts.voiceAnswer
                items: drillModel.answers
                current: drillModel.kind === 1 ? (drillModel.relative ? 1 : 0) : (drillModel.rhythmic ? 1 : 0)
                onChosen: (index) => {
                    if (drillModel.kind === 1)
                        drillModel.relative = index === 1;
                    else
                        drillModel.rhythmic = index === 1;
                }
            }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "voice-instruction"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pointSize: 22
            font.weight: Font.Medium
            color: Look.ink
            text: drillModel.instruction
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pointSize: 10
            color: Look.faint
            text: texts.voiceOctaveFree
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            visible: drillModel.hasDrill
            Repeater {
                model: drillModel.chips
                delegate: Rectangle {
                    id: chip
                    required property var modelData
                    required property int index
                    objectName: "voice-step-" + index
                    radius: 14
                    height: 28
                    width: chipRow.implicitWidth + 20
                    color: Look.raised
                    border.color: Look.outline
                    Row {
                        id: chipRow
                        anchors.centerIn: parent
                        spacing: 6
                        Label {
                            textFormat: Text.PlainText
                            font.family: Icons.family
                            text: chip.modelData.mark === "sung" || chip.modelData.mark === "right" ? Icons.check
                                : chip.modelData.mark === "wrong" ? Icons.close : Icons.circle
                            color: chip.modelData.mark === "sung" || chip.modelData.mark === "right" ? Look.signalInk
                                : chip.modelData.mark === "wrong" ? Look.danger : Look.faint
                        }
                        Label {
                            textFormat: Text.PlainText
                            text: chip.modelData.text
                            color: Look.ink
                        }
                    }
                }
            }
        }
        Label {
            textFormat: Text.PlainText
            objectName: "voice-your-note"
            visible: text.length > 0
            color: Look.ink
            text: drillModel.yourNote
        }
        Label {
            textFormat: Text.PlainText
            objectName: "voice-heard"
            visible: drillModel.listening
            color: drillModel.heardWrong.length > 0 ? Look.danger : Look.faint
            text: drillModel.heardWrong.length > 0 ? drillModel.heardWrong : texts.pitchListening
        }
        Label {
            textFormat: Text.PlainText
            objectName: "voice-solution"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            font.pointSize: 16
            color: Look.accentInk
            text: drillModel.solution
        }
        Label {
            objectName: "voice-drill-error"
            Layout.fillWidth: true
            visible: text.length > 0
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            color: Look.danger
            text: drillModel.error
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Button {
                objectName: "voice-start"
                highlighted: true
                text: Icons.play + "  " + (drillModel.hasDrill ? texts.voiceNewNote : texts.start)
                onClicked: drillModel.startPressed()
            }
            Button {
                objectName: "voice-hear-note"
                visible: drillModel.hasDrill
                text: drillModel.timedDrill ? texts.voiceAgain : texts.voiceHearNote
                onClicked: drillModel.hearNotePressed()
            }
            Button {
                objectName: "voice-hear-answer"
                visible: drillModel.hasDrill && !drillModel.timedDrill
                text: texts.voiceHearAnswer
                onClicked: drillModel.hearAnswerPressed()
            }
            Button {
                objectName: "voice-show-solution"
                visible: drillModel.hasDrill
                text: texts.voiceShowSolution
                onClicked: drillModel.showSolution()
            }
        }
        Label {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pointSize: 10
            color: Look.faint
            text: texts.voiceHeadphones
        }
    }
}
