pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The audio dialog's content: input (a device input and channel, or a sound file), output,
// engine rate and buffer, calibration and the latency. Every pick goes to the engine at once.
Flickable {
    id: root
    objectName: "audio-dialog"
    required property RigController rig
    readonly property AudioDialogModel model: dialogModel

    implicitWidth: dialogModel.maxWidth
    implicitHeight: Math.min(column.implicitHeight + 48, (Window.height > 0 ? Window.height - 48 : 10000))
    contentHeight: column.implicitHeight + 48
    clip: true

    AudioDialogModel {
        id: dialogModel
        rig: root.rig
    }

    Rectangle {
        anchors.fill: parent
        z: -1
        radius: 14
        color: root.Look.surface
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 6

        Text {
            textFormat: Text.PlainText
            Layout.bottomMargin: 10
            text: dialogModel.texts.title
            font.bold: true
            font.pixelSize: 18
            color: root.Look.ink
        }
        AudioHeading { text: dialogModel.texts.inputHeading }
        RowLayout {
            objectName: "source-switch"
            visible: dialogModel.hasClips
            spacing: 0
            Button {
                objectName: "source-input"
                checkable: true
                checked: !dialogModel.clipSource
                text: dialogModel.texts.anInput
                onClicked: {
                    checked = Qt.binding(() => !dialogModel.clipSource);
                    if (dialogModel.clipSource) dialogModel.sourcePressed(false);
                }
            }
            Button {
                objectName: "source-file"
                checkable: true
                checked: dialogModel.clipSource
                text: dialogModel.texts.anAudioFile
                onClicked: {
                    checked = Qt.binding(() => dialogModel.clipSource);
                    if (!dialogModel.clipSource) dialogModel.sourcePressed(true);
                }
            }
        }
        RowLayout {
            visible: dialogModel.clipSource
            AudioChoiceRow {
                objectName: "audio-file"
                choice: dialogModel.fileChoice
                onPicked: index => dialogModel.pick("file", index)
            }
            Button {
                objectName: "choose-file"
                flat: true
                text: Icons.folder + " " + dialogModel.texts.chooseFile
                onClicked: dialogModel.chooseFilePressed()
            }
        }
        ColumnLayout {
            visible: !dialogModel.clipSource
            Layout.fillWidth: true
            AudioChoiceRow {
                objectName: "audio-input"
                choice: dialogModel.inputChoice
                onPicked: index => dialogModel.pick("input", index)
            }
            ColumnLayout {
                objectName: "calibration"
                visible: dialogModel.showCalibration
                Layout.fillWidth: true
                Layout.leftMargin: 110
                ToggleSwitch {
                    objectName: "calibrate"
                    text: dialogModel.texts.calibrate
                    checked: dialogModel.calibrated
                    onToggled: {
                        dialogModel.calibrateToggled(checked);
                        checked = Qt.binding(() => dialogModel.calibrated);
                    }
                }
                Text {
                    objectName: "calibration-guessed"
                    visible: text !== ""
                    Layout.fillWidth: true
                    text: Icons.warning + " " + dialogModel.guessedWarning
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                    color: root.Look.danger
                }
                Text {
                    objectName: "calibration-off"
                    visible: dialogModel.offWarning !== ""
                    Layout.fillWidth: true
                    text: Icons.warning + " " + dialogModel.offWarning
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                    color: root.Look.danger
                }
                Text {
                    Layout.fillWidth: true
                    text: dialogModel.calibrationHint
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                    color: root.Look.faint
                }
            }
            Text {
                objectName: "interface-level"
                visible: text !== ""
                Layout.fillWidth: true
                Layout.leftMargin: 110
                text: dialogModel.interfaceNote
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 12
                color: root.Look.faint
            }
            AudioChoiceRow {
                objectName: "audio-channel"
                choice: dialogModel.channelChoice
                onPicked: index => dialogModel.pick("channel", index)
            }
        }
        AudioHeading {
            Layout.topMargin: 10
            text: dialogModel.texts.outputHeading
        }
        AudioChoiceRow {
            objectName: "audio-output"
            choice: dialogModel.outputChoice
            onPicked: index => dialogModel.pick("output", index)
        }
        AudioHeading {
            Layout.topMargin: 10
            text: dialogModel.texts.engineHeading
        }
        AudioChoiceRow {
            objectName: "audio-rate"
            choice: dialogModel.rateChoice
            onPicked: index => dialogModel.pick("rate", index)
        }
        AudioChoiceRow {
            objectName: "audio-buffer"
            choice: dialogModel.bufferChoice
            onPicked: index => dialogModel.pick("buffer", index)
        }
        Text {
            objectName: "audio-latency"
            Layout.fillWidth: true
            text: dialogModel.latencyLine
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: 12
            color: root.Look.faint
        }
        Button {
            objectName: "audio-done"
            Layout.alignment: Qt.AlignRight
            highlighted: true
            text: dialogModel.texts.done
            onClicked: if (root.parent && root.parent.dialog) root.parent.dialog.done(undefined)
        }
    }
}
