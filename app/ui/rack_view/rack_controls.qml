import QtQuick
import Ondrel

// A block's controls in the rack, in rows that wrap: each a 66-wide cell with the control in a
// 48-high slot and its silkscreen label, inside its MIDI-learn wrapper.
Item {
    id: cells
    required property RackModuleModel model
    required property RigController controller
    readonly property int lighting: LitRules.lighting(GraphicsInfo.api === GraphicsInfo.Software)
    height: cells.model.hasControls ? flow.height : none.height

    Text {
        id: none
        objectName: "rack-no-controls"
        visible: !cells.model.hasControls
        text: cells.model.noControls
        textFormat: Text.PlainText
        font.pointSize: 12
        color: cells.Look.faint
    }

    Flow {
        id: flow
        width: cells.width
        spacing: 6
        visible: cells.model.hasControls
        Repeater {
            model: cells.model.controls
            delegate: Column {
                id: cell
                required property int control
                required property int kind
                required property string label
                required property string nameLabel
                required property var options
                required property var stops
                required property real value
                objectName: "rack-control-" + control
                width: 66
                spacing: 4
                bottomPadding: 4
                Item {
                    width: 66
                    height: 48
                    MidiLearnable {
                        anchors.centerIn: parent
                        width: 40
                        height: 40
                        rig: cells.controller
                        target: ({type: "control", position: cells.model.position, control: cell.control})
                        Loader {
                            width: 40
                            height: 40
                            sourceComponent: cell.kind === 2 ? lever : cell.kind === 1 ? toggle : knob
                        }
                    }
                }
                Silkscreen {
                    width: 66
                    height: 12
                    text: cell.nameLabel
                    colour: cells.Look.ink
                    size: 11.5
                    bold: false
                    lines: 1
                }
                Component {
                    id: knob
                    LitKnob {
                        label: cell.label
                        radius: 20
                        value: cell.value
                        lighting: cells.lighting
                        model: cells.model.knobModel
                        capColour: LitRules.capColour
                        decibels: cells.model.decibels
                        stops: cell.stops
                        onChosen: value => cells.model.setControl(cell.control, value)
                    }
                }
                Component {
                    id: toggle
                    LitSwitch {
                        label: cell.label
                        radius: 20
                        value: cell.value
                        onChosen: value => cells.model.setControl(cell.control, value)
                    }
                }
                Component {
                    id: lever
                    LitSelector {
                        label: cell.label
                        radius: 20
                        options: cell.options
                        value: cell.value
                        onChosen: value => cells.model.setControl(cell.control, value)
                    }
                }
            }
        }
    }
}
