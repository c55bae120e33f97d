import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The workout's session settings, a tile closed at first: speed, time source with the backing
// block, count-in, clicks left out, notation, cursor delay and calibration, the preview through
// the rig, and the preview's problem.
ColumnLayout {
    id: settings
    objectName: "session-settings"
    property WorkoutBodyModel model: null
    property bool open: false
    spacing: 8

    Texts { id: texts }

    Button {
        objectName: "session-settings-tile"
        Layout.fillWidth: true
        flat: true
        text: Icons.settings + " " + texts.playerSessionSettings + "  " + (settings.open ? Icons.expandLess : Icons.expandMore)
        onClicked: settings.open = !settings.open
    }
    ColumnLayout {
        objectName: "session-settings-body"
        visible: settings.open
        Layout.fillWidth: true
        spacing: 8

        Label {
            objectName: "speed-label"
            text: settings.model ? settings.model.speedText : ""
        }
        Slider {
            objectName: "speed"
            Layout.fillWidth: true
            from: 0.25
            to: 1.0
            stepSize: 0.05
            snapMode: Slider.SnapAlways
            value: settings.model ? settings.model.scale : 1
            onMoved: settings.model.scale = value
        }
        Label {
            text: texts.playerClockLabel
            font: Look.label
            color: Look.labelColour
        }
        Row {
            objectName: "run-clock"
            spacing: 4
            Repeater {
                model: settings.model ? settings.model.clocks : []
                delegate: Button {
                    required property var modelData
                    objectName: "run-clock-" + modelData.value
                    text: modelData.text
                    checkable: true
                    checked: settings.model.clock === modelData.value
                    onClicked: settings.model.clock = modelData.value
                }
            }
        }
        ColumnLayout {
            objectName: "backing-block"
            visible: settings.model !== null && settings.model.clock === "backing"
            Layout.fillWidth: true
            RowLayout {
                Label {
                    objectName: "backing-file"
                    visible: settings.model !== null && settings.model.hasBacking
                    textFormat: Text.PlainText
                    text: settings.model ? settings.model.backingLine : ""
                }
                Button {
                    objectName: "backing-pick"
                    flat: true
                    text: Icons.musicNote + " " + (settings.model ? settings.model.backingPickText : "")
                    onClicked: settings.model.pickPressed()
                }
            }
            RowLayout {
                visible: settings.model !== null && settings.model.hasBacking
                spacing: 8
                TextField {
                    objectName: "backing-start"
                    Layout.preferredWidth: 150
                    placeholderText: texts.backingStart
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    text: settings.model ? settings.model.backingStartText : ""
                    onTextEdited: settings.model.editBackingStart(text)
                }
                TextField {
                    objectName: "backing-tempo"
                    Layout.preferredWidth: 150
                    placeholderText: texts.backingTempo
                    inputMethodHints: Qt.ImhFormattedNumbersOnly
                    text: settings.model ? settings.model.backingTempoText : ""
                    onTextEdited: settings.model.editBackingTempo(text)
                }
            }
            Label {
                visible: settings.model !== null && settings.model.hasBacking
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: texts.backingHint
                color: Look.faint
            }
            Label {
                objectName: "backing-trouble"
                visible: text !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: settings.model ? settings.model.backingProblem : ""
                color: Look.danger
            }
        }
        Label {
            text: texts.playerCountInLabel
            font: Look.label
            color: Look.labelColour
        }
        Row {
            objectName: "count-in"
            spacing: 4
            Repeater {
                model: [1, 2]
                delegate: Button {
                    required property int modelData
                    objectName: "count-in-" + modelData
                    text: texts.playerCountInBars(modelData)
                    checkable: true
                    checked: settings.model !== null && settings.model.countIn === modelData
                    onClicked: settings.model.setCountIn(modelData)
                }
            }
        }
        Label {
            objectName: "drop-label"
            text: settings.model ? settings.model.dropText : ""
        }
        Slider {
            objectName: "drop"
            Layout.fillWidth: true
            from: 0
            to: 0.9
            stepSize: 0.05
            snapMode: Slider.SnapAlways
            value: settings.model ? settings.model.drop : 0
            onMoved: settings.model.drop = value
        }
        ToggleSwitch {
            objectName: "notation"
            text: texts.playerNotationAbove
            checked: settings.model !== null && settings.model.notation
            onToggled: settings.model.setNotation(checked)
        }
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                Label {
                    objectName: "cursor-delay"
                    text: settings.model ? settings.model.cursorDelayText : ""
                }
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: texts.playerCursorDelayHint
                    color: Look.faint
                }
            }
            Button {
                objectName: "calibrate-cursor"
                flat: true
                text: texts.playerCalibrate
                onClicked: settings.model.calibratePressed()
            }
        }
        ToggleSwitch {
            objectName: "through-rig"
            text: texts.playerThroughRig
            checked: settings.model !== null && settings.model.throughRig
            onToggled: settings.model.throughRig = checked
        }
        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: settings.model ? settings.model.throughRigLine : ""
            color: Look.faint
        }
    }
    Label {
        objectName: "preview-problem"
        visible: text !== ""
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: settings.model ? settings.model.problem : ""
        color: Look.danger
    }
}
