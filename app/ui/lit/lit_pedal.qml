import QtQuick
import Ondrel

// A pedal of the rig drawn as a lit object at its drawn size: the enclosure in the pedal's
// paint, its controls where the layout puts them, silkscreen labels, the lamp and the footswitch.
// Every change goes through the rig controller; nothing is clipped.
Item {
    id: pedal
    required property RigController controller
    required property int blockId
    // An inspected block's asset, drawn in place of the rig's block (a still preview).
    property string asset: ""
    readonly property int lighting: LitRules.lighting(GraphicsInfo.api === GraphicsInfo.Software)
    readonly property alias model: pedalModel

    LitPedalModel {
        id: pedalModel
        controller: pedal.controller
        blockId: pedal.blockId
        asset: pedal.asset
        size: Qt.size(pedal.width, pedal.height)
    }

    LitEnclosure {
        anchors.fill: parent
        paintColour: pedalModel.paintColour
        surface: pedalModel.surface
        lighting: pedal.lighting
    }

    Repeater {
        model: pedalModel.controls
        delegate: Item {
            id: spot
            required property int control
            required property int kind
            required property real centreX
            required property real centreY
            required property real radius
            required property string label
            required property var options
            required property var stops
            required property real value
            objectName: "lit-control-" + control
            x: centreX - radius
            y: centreY - radius
            width: 2 * radius
            height: 2 * radius

            // Each control is the one child of its spot, inside its MIDI-learn wrapper.
            MidiLearnable {
                anchors.fill: parent
                rig: pedal.controller
                target: ({type: "control", position: pedalModel.position, control: spot.control})
                Loader {
                    width: spot.width
                    height: spot.height
                    sourceComponent: spot.kind === 2 ? lever : spot.kind === 1 ? toggle : knob
                }
            }

            Component {
                id: knob
                LitKnob {
                    label: spot.label
                    radius: spot.radius
                    value: spot.value
                    lighting: pedal.lighting
                    model: pedalModel.knobModel
                    decibels: pedalModel.decibels
                    stops: spot.stops
                    onChosen: value => pedalModel.setControl(spot.control, value)
                }
            }
            Component {
                id: toggle
                LitSwitch {
                    label: spot.label
                    radius: spot.radius
                    value: spot.value
                    onChosen: value => pedalModel.setControl(spot.control, value)
                }
            }
            Component {
                id: lever
                LitSelector {
                    label: spot.label
                    radius: spot.radius
                    options: spot.options
                    value: spot.value
                    onChosen: value => pedalModel.setControl(spot.control, value)
                }
            }
        }
    }

    Repeater {
        model: pedalModel.labels
        delegate: Silkscreen {
            required property var modelData
            x: modelData.x
            y: modelData.y
            width: modelData.width
            height: modelData.height
            text: modelData.text
            colour: pedalModel.ink
            size: modelData.size
            bold: modelData.bold
            lines: modelData.lines
            alignment: modelData.align
            verticalAlignment: modelData.centred ? Text.AlignVCenter : Text.AlignTop
            opacity: modelData.opacity
        }
    }

    LitLamp {
        objectName: "lit-lamp"
        x: pedalModel.lamp.x - LitRules.lampMargin
        y: pedalModel.lamp.y - LitRules.lampMargin
        width: pedalModel.lamp.width + 2 * LitRules.lampMargin
        height: pedalModel.lamp.height + 2 * LitRules.lampMargin
        on: pedalModel.lampOn
        colour: LitRules.lampColour
    }

    // The footswitch learns a MIDI control for the block's bypass.
    MidiLearnable {
        x: pedalModel.footswitch.x
        y: pedalModel.footswitch.y
        width: pedalModel.footswitch.width
        height: pedalModel.footswitch.height
        rig: pedal.controller
        target: ({type: "bypass", position: pedalModel.position})
        LitFootswitch {
            objectName: "lit-footswitch"
            width: pedalModel.footswitch.width
            height: pedalModel.footswitch.height
            lighting: pedal.lighting
            onTapped: pedalModel.toggleBypass()
        }
    }
}
