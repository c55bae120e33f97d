import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// A lesson's voice step: where the tool lives in the voice section, then the tool set up by the
// lesson (440 high) once the engine offers voice input, else why the singing cannot be checked.
ColumnLayout {
    id: step
    required property RigController rig
    // The set-up the lesson gives (a VoiceSetup from the lesson's step), or the voice keys of the
    // step's object as JSON text; the JSON is read only when given.
    property var given: undefined
    property string setup: ""
    readonly property VoiceStepModel model: stepModel

    spacing: 8

    VoiceStepModel {
        id: stepModel
        rig: step.rig
        given: step.given
        Component.onCompleted: {
            if (step.setup !== "")
                setSetupJson(step.setup);
        }
    }

    Label {
        textFormat: Text.PlainText
        objectName: "voice-step-where"
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        font.pointSize: 11
        font.letterSpacing: 0.6
        color: Look.faint
        text: stepModel.where
    }

    Loader {
        objectName: "voice-step-tool"
        Layout.fillWidth: true
        Layout.preferredHeight: 440
        visible: stepModel.available
        active: stepModel.available
        sourceComponent: stepModel.tool === 2 ? liveTool : drillTool
    }

    Label {
        textFormat: Text.PlainText
        objectName: "voice-step-unavailable"
        Layout.fillWidth: true
        visible: !stepModel.available
        wrapMode: Text.Wrap
        color: Look.faint
        text: texts.pitchNoVoice
    }

    Texts { id: texts }

    Component {
        id: liveTool
        LiveTool {
            objectName: "voice-step-live"
            feed: stepModel.feed
        }
    }
    Component {
        id: drillTool
        DrillTool {
            id: drill
            objectName: "voice-step-drill"
            rig: step.rig
            feed: stepModel.feed
            kind: stepModel.tool === 1 ? 1 : 0
            Component.onCompleted: stepModel.setUp(drill.model)
        }
    }
}
