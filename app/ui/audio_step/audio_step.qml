pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The player of a theory step's sound example; AudioStepModel holds the rules and the texts.
// Make one per step (a new step gets a new view): the medium is looked up once.
Item {
    id: step
    property QtObject lessons: null
    property var lesson: null
    property string medium: ""
    readonly property AudioStepModel model: stepModel
    implicitWidth: 360
    implicitHeight: body.implicitHeight

    AudioStepModel {
        id: stepModel
        lessons: step.lessons
        lesson: step.lesson
        medium: step.medium
    }
    Texts { id: texts }

    component LabelText: Text {
        font: step.Look.label
        color: step.Look.labelColour
    }

    ColumnLayout {
        id: body
        width: step.width
        spacing: 8

        LabelText {
            objectName: "audio-loading"
            visible: stepModel.loading
            text: texts.soundLoading
        }
        Text {
            textFormat: Text.PlainText
            objectName: "audio-problem"
            visible: !stepModel.loading && !stepModel.hasExample
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: stepModel.problemText
            color: step.Look.danger
        }
        Text {
            textFormat: Text.PlainText
            objectName: "audio-unplayable"
            visible: stepModel.hasExample && !stepModel.playable
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: texts.soundUnplayable
            color: step.Look.danger
        }
        ColumnLayout {
            objectName: "audio-player"
            visible: stepModel.hasExample && stepModel.playable
            Layout.fillWidth: true
            spacing: 6
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "audio-play"
                    highlighted: true
                    text: stepModel.playing ? Icons.pause + " " + texts.soundPause : Icons.play + " " + texts.soundPlay
                    onClicked: stepModel.playOrPause()
                }
                Button {
                    objectName: "audio-restart"
                    flat: true
                    text: Icons.replay + " " + texts.soundRestart
                    onClicked: stepModel.restart()
                }
                Button {
                    objectName: "audio-loop"
                    checkable: true
                    checked: stepModel.looping
                    text: texts.soundLoop
                    onClicked: {
                        const wanted = checked;
                        checked = Qt.binding(() => stepModel.looping);
                        stepModel.setLoop(wanted);
                    }
                }
                LabelText {
                    objectName: "audio-time"
                    height: 40
                    verticalAlignment: Text.AlignVCenter
                    text: stepModel.timeText
                }
            }
            LabelText {
                objectName: "audio-speed-text"
                text: stepModel.speedText
            }
            Slider {
                objectName: "audio-speed"
                Layout.fillWidth: true
                from: 0.5
                to: 1.0
                stepSize: 0.05
                snapMode: Slider.SnapAlways
                value: stepModel.speed
                onMoved: stepModel.setSpeed(value)
                ToolTip.visible: pressed
                ToolTip.text: stepModel.speedLabel
            }
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: texts.soundPitchKept
                color: step.Look.faint
            }
            Text {
                objectName: "audio-refused"
                visible: stepModel.refusalText !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: stepModel.refusalText
                color: step.Look.danger
            }
        }
    }
}
