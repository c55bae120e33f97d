pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The start-up audio dialog's content: the input and output devices and "Start audio". Shown in
// the app's dialog with a barrier that does not dismiss; it closes itself once the engine has
// accepted the devices.
Flickable {
    id: root
    objectName: "startup-audio-dialog"
    required property RigController rig
    readonly property StartupAudioDialogModel model: dialogModel

    implicitWidth: dialogModel.maxWidth
    implicitHeight: Math.min(column.implicitHeight + 48, (Window.height > 0 ? Window.height - 48 : 10000))
    contentHeight: column.implicitHeight + 48
    clip: true

    StartupAudioDialogModel {
        id: dialogModel
        rig: root.rig
        onAccepted: if (root.parent && root.parent.dialog) root.parent.dialog.done(undefined)
    }

    ColumnLayout {
        id: column
        x: 24
        y: 24
        width: root.width - 48
        spacing: 6

        Text {
            textFormat: Text.PlainText
            text: dialogModel.title
            font.bold: true
            font.pixelSize: 18
            color: root.Look.ink
        }
        Text {
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.bottomMargin: 10
            text: dialogModel.subtitle
            wrapMode: Text.WordWrap
            color: root.Look.faint
        }
        AudioHeading { text: dialogModel.inputHeading }
        AudioChoiceRow {
            objectName: "startup-input"
            choice: dialogModel.inputChoice
            onPicked: index => dialogModel.pick("input", index)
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
        AudioHeading {
            Layout.topMargin: 10
            text: dialogModel.outputHeading
        }
        AudioChoiceRow {
            objectName: "startup-output"
            choice: dialogModel.outputChoice
            onPicked: index => dialogModel.pick("output", index)
        }
        Text {
            objectName: "startup-error"
            visible: text !== ""
            Layout.fillWidth: true
            text: dialogModel.error
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            color: root.Look.danger
        }
        Button {
            objectName: "startup-start"
            Layout.fillWidth: true
            Layout.topMargin: 12
            highlighted: true
            text: dialogModel.buttonText
            enabled: dialogModel.canStart
            onClicked: dialogModel.startPressed()
        }
    }
}
