import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The rig as a rack: the input module, one module per block in chain order (each can be dragged
// onto another's place), the output module and the add button. add is the add action (a function),
// or null once no block can be added; versionsOf, itemOf and captureOf are functions of a block id
// giving its GearVersions, its library item with a capture-sharing reference and its capture
// choice action (each may give null). At most one module is open.
Flickable {
    id: rack
    objectName: "rack"
    required property RigController controller
    property var add: null
    property var versionsOf: null
    property var itemOf: null
    property var captureOf: null
    readonly property alias model: rackModel

    contentWidth: width
    contentHeight: list.height
    interactive: !rackModel.held
    clip: true

    RackModel {
        id: rackModel
        controller: rack.controller
        canAdd: typeof rack.add === "function"
    }

    function call(f, id) {
        return typeof f === "function" ? f(id) : null;
    }

    component LevelModule: RackRails {
        id: level
        required property string heading
        required property real peak
        required property real db
        property real minimum: -36
        property real maximum: 24
        property string note: ""
        property var choices: []
        signal chosen(real db)
        signal choose(string key)
        Item {
            width: parent.width
            height: tile.implicitHeight + 12
            Text {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - tile.width
                text: level.heading.toUpperCase()
                textFormat: Text.PlainText
                font.family: SilkscreenRules.fontFamily
                font.pointSize: 15
                font.bold: true
                font.letterSpacing: 1.2
                color: level.Look.faint
                elide: Text.ElideRight
            }
            LevelTile {
                id: tile
                anchors.right: parent.right
                y: 6
                label: level.heading
                level: level.peak
                gain: level.db
                minimum: level.minimum
                maximum: level.maximum
                note: level.note
                choices: level.choices
                onGainChosen: db => level.chosen(db)
                onChoose: key => level.choose(key)
            }
        }
    }

    Column {
        id: list
        width: rack.width
        spacing: 3

        LevelModule {
            objectName: "rack-input"
            width: list.width
            heading: rackModel.inputHeading
            peak: rackModel.inputPeak
            db: rackModel.inputDb
            minimum: -36
            maximum: 24
            onChosen: db => rackModel.setInputLevel(db)
        }

        Repeater {
            model: rackModel.blocks
            delegate: Item {
                id: slot
                required property int blockId
                width: list.width
                height: module.implicitHeight
                Movable {
                    anchors.fill: parent
                    controller: rack.controller
                    blockId: slot.blockId
                    RackModule {
                        id: module
                        width: slot.width
                        controller: rack.controller
                        block: slot.blockId
                        open: rackModel.openBlock === slot.blockId
                        hold: held => rackModel.hold(held)
                        openOrClose: () => rackModel.toggle(slot.blockId)
                        versions: rack.call(rack.versionsOf, slot.blockId)
                        item: rack.call(rack.itemOf, slot.blockId)
                        chooseCapture: rack.call(rack.captureOf, slot.blockId)
                    }
                }
            }
        }

        LevelModule {
            objectName: "rack-output"
            width: list.width
            heading: rackModel.outputHeading
            peak: rackModel.outputPeak
            db: rackModel.outputDb
            minimum: -60
            maximum: 24
            note: rackModel.outputNote
            choices: rackModel.outputChoices
            onChosen: db => rackModel.setOutputLevel(db)
            onChoose: key => rackModel.chooseOnOutput(key)
        }

        Item { width: 1; height: 10 }

        Button {
            objectName: "rack-add"
            anchors.horizontalCenter: parent.horizontalCenter
            flat: true
            enabled: rackModel.canAdd
            text: Icons.add + "  " + rackModel.addText
            onClicked: rack.add()
            contentItem: Text {
                text: parent.text
                font: parent.font
                textFormat: Text.PlainText
                color: parent.enabled ? rack.Look.ink : rack.Look.faint
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
        }
    }
}
