pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The metronome's settings in a scrolling column; MetronomePanelModel holds the rules and texts.
// It takes the width it is given (narrow below 400).
Item {
    id: panel
    property RigController rig: null
    readonly property MetronomePanelModel model: panelModel
    implicitWidth: 480
    implicitHeight: column.implicitHeight

    MetronomePanelModel {
        id: panelModel
        rig: panel.rig
        width: panel.width
    }
    Texts { id: texts }

    component Heading: Text {
        font: panel.Look.label
        color: panel.Look.labelColour
    }
    // A text button with an 18-px label, at least 40 × 40, in a box 48 wide (44 narrow).
    component Step: Item {
        id: stepBox
        property string label: ""
        property bool narrowStyle: false
        property bool active: true
        signal pressed()
        implicitWidth: narrowStyle ? 44 : 48
        implicitHeight: 40
        Button {
            objectName: stepBox.objectName + "-button"
            anchors.centerIn: parent
            width: 40
            height: 40
            flat: true
            padding: 0
            enabled: stepBox.active
            text: stepBox.label
            font.pixelSize: 18
            onClicked: stepBox.pressed()
        }
    }

    Flickable {
        anchors.fill: parent
        clip: true
        contentHeight: column.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            width: panel.width
            spacing: 8

            RowLayout {
                Layout.fillWidth: true
                Text {
                    Layout.fillWidth: true
                    text: panelModel.title
                    font.pixelSize: 18
                    font.bold: true
                    color: panel.Look.ink
                }
                Button {
                    objectName: "metronome-on"
                    text: (panelModel.on ? Icons.stop : Icons.play) + " " + panelModel.onLabel
                    palette.button: panelModel.on ? "#ffb84a" : panel.Look.raised
                    palette.buttonText: panelModel.on ? "#1b1d22" : panel.Look.ink
                    onClicked: panelModel.toggle()
                }
            }

            Flow {
                id: beatsFlow
                objectName: "metronome-beats-row"
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: panel.width
                spacing: 8
                Repeater {
                    model: panelModel.beats
                    delegate: Rectangle {
                        required property var modelData
                        required property int index
                        objectName: "beat-" + index
                        width: 22
                        height: 22
                        radius: 11
                        color: modelData.filled ? modelData.fill : "transparent"
                        border.width: modelData.filled ? 0 : 2
                        border.color: modelData.ring
                    }
                }
            }

            Heading { objectName: "metronome-tempo-heading"; text: panelModel.tempoHeading }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 0
                Step { objectName: "metronome-step--5"; label: "-5"; onPressed: panelModel.step(-5) }
                Step { objectName: "metronome-step--1"; label: "-1"; onPressed: panelModel.step(-1) }
                Text {
                    objectName: "metronome-bpm"
                    Layout.minimumWidth: 96
                    horizontalAlignment: Text.AlignHCenter
                    text: panelModel.bpmText
                    font.pixelSize: 40
                    font.bold: true
                    color: panel.Look.ink
                }
                Step { objectName: "metronome-step-1"; label: "+1"; onPressed: panelModel.step(1) }
                Step { objectName: "metronome-step-5"; label: "+5"; onPressed: panelModel.step(5) }
            }
            Slider {
                objectName: "metronome-tempo"
                Layout.fillWidth: true
                from: panelModel.sliderFrom
                to: panelModel.sliderTo
                value: panelModel.sliderValue
                onMoved: panelModel.slide(value)
            }
            Button {
                objectName: "metronome-tap"
                Layout.alignment: Qt.AlignRight
                flat: true
                text: texts.toolsTapTempo
                onClicked: panelModel.tap()
            }

            Heading { text: texts.toolsSignatureHeading }
            RowLayout {
                Layout.fillWidth: true
                spacing: 4
                Step {
                    objectName: "metronome-beats-fewer"
                    narrowStyle: panelModel.narrow
                    label: "−"
                    active: panelModel.canFewer
                    onPressed: panelModel.fewer()
                }
                Text {
                    objectName: "metronome-beats"
                    text: panelModel.beatCount
                    font.pixelSize: 20
                    font.bold: true
                    color: panel.Look.ink
                }
                Step {
                    objectName: "metronome-beats-more"
                    narrowStyle: panelModel.narrow
                    label: "+"
                    active: panelModel.canMore
                    onPressed: panelModel.more()
                }
                Text { text: "/"; font.pixelSize: 20; color: panel.Look.faint }
                RowLayout {
                    objectName: "metronome-unit"
                    Layout.fillWidth: true
                    spacing: 0
                    Repeater {
                        model: [2, 4, 8, 16]
                        delegate: Button {
                            required property int modelData
                            objectName: "metronome-unit-" + modelData
                            Layout.fillWidth: true
                            checkable: true
                            checked: panelModel.unit === modelData
                            horizontalPadding: panelModel.narrow ? 2 : 12
                            text: modelData
                            onClicked: {
                                checked = Qt.binding(() => panelModel.unit === modelData);
                                panelModel.setUnit(modelData);
                            }
                        }
                    }
                }
            }

            Heading { text: texts.toolsVolumeHeading }
            Slider {
                objectName: "metronome-volume"
                Layout.fillWidth: true
                from: 0
                to: 1
                value: panelModel.volume
                onMoved: panelModel.setVolume(value)
            }

            Heading { text: texts.toolsRandomMuteHeading }
            RowLayout {
                Layout.fillWidth: true
                Slider {
                    objectName: "metronome-drop"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    stepSize: 0.05
                    snapMode: Slider.SnapAlways
                    value: panelModel.drop
                    onMoved: panelModel.setDrop(value)
                }
                Text {
                    objectName: "metronome-drop-text"
                    text: panelModel.dropText
                    color: panel.Look.ink
                }
            }
            Text {
                objectName: "metronome-chances"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                font.pixelSize: 12
                color: panel.Look.faint
                text: panelModel.chanceLine
            }
            ToggleSwitch {
                objectName: "metronome-keep-one"
                Layout.fillWidth: true
                padding: 0
                text: texts.toolsKeepFirstBeat
                checked: panelModel.keepOne
                onToggled: {
                    const wanted = checked;
                    checked = Qt.binding(() => panelModel.keepOne);
                    panelModel.setKeepOne(wanted);
                }
            }
        }
    }
}
