import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// One block of the rack as a rack unit: a head row (paint strip, lamp, name, open mark, power
// switch, block menu) and, when open, the block's controls or the looper, and the capture choice.
// block is the block's id; hold(held) is the rack's hold function; openOrClose() the tap on the
// head; versions the block's GearVersions or null; chooseCapture a function or null; item the
// block's library item with a capture-sharing reference, or null.
Item {
    id: module
    objectName: "rack-module-" + block
    required property RigController controller
    required property int block
    property var hold: null
    property bool open: false
    property var openOrClose: null
    property QtObject versions: null
    property var chooseCapture: null
    property var item: null
    readonly property alias model: moduleModel

    implicitHeight: rails.height + 3
    implicitWidth: 360

    RackModuleModel {
        id: moduleModel
        controller: module.controller
        blockId: module.block
    }

    RackRails {
        id: rails
        width: module.width
        failed: moduleModel.failed
        Column {
            width: parent.width
            Item {
                id: head
                objectName: "rack-strip-" + module.block
                width: parent.width
                height: 46
                TapHandler {
                    onTapped: if (typeof module.openOrClose === "function") module.openOrClose()
                }
                Row {
                    anchors.fill: parent
                    spacing: 10
                    Rectangle {
                        objectName: "rack-paint"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 26
                        radius: 2
                        color: moduleModel.strip
                    }
                    RackLamp {
                        anchors.verticalCenter: parent.verticalCenter
                        lit: moduleModel.lit
                    }
                    Text {
                        objectName: "rack-name"
                        anchors.verticalCenter: parent.verticalCenter
                        width: head.width - 6 - 9 - 20 - 30 - 30 - 30 - 50
                        text: moduleModel.name
                        textFormat: Text.PlainText
                        font.family: SilkscreenRules.fontFamily
                        font.pointSize: 17
                        font.bold: true
                        font.letterSpacing: 1.2
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: moduleModel.on ? module.Look.ink : module.Look.faint
                    }
                    Text {
                        objectName: "rack-open-mark"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 20
                        text: module.open ? Icons.expandLess : Icons.expandMore
                        font.family: Icons.family
                        textFormat: Text.PlainText
                        font.pixelSize: 20
                        color: module.Look.faint
                    }
                    Item {
                        objectName: "rack-power-" + module.block
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 28
                        Text {
                            anchors.centerIn: parent
                            text: Icons.power
                            font.family: Icons.family
                            textFormat: Text.PlainText
                            font.pixelSize: 20
                            color: moduleModel.on ? module.Look.accent : module.Look.faint
                        }
                        TapHandler {
                            onTapped: moduleModel.toggleBypass()
                        }
                        HoverHandler { id: powerHover }
                        ToolTip.visible: powerHover.hovered
                        ToolTip.text: moduleModel.powerTip
                    }
                    BlockMenu {
                        anchors.verticalCenter: parent.verticalCenter
                        controller: module.controller
                        block: module.block
                        iconColour: module.Look.faint
                        chooseCapture: module.chooseCapture
                        versions: module.versions
                    }
                }
            }

            Loader {
                width: parent.width
                active: module.open
                sourceComponent: Column {
                    width: parent ? parent.width : 0
                    Text {
                        objectName: "rack-failure"
                        visible: moduleModel.failed
                        width: parent.width
                        bottomPadding: 8
                        text: moduleModel.failure
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pointSize: 12
                        color: module.Look.danger
                    }
                    // The looper, laid out at its size and scaled down to the width.
                    Item {
                        visible: moduleModel.looper
                        width: parent.width
                        height: visible ? 256 * Math.min(1, width / 560) : 0
                        LooperView {
                            visible: moduleModel.looper
                            controller: module.controller
                            block: module.block
                            menu: Component { Item { width: 30; height: 26 } }
                            transformOrigin: Item.TopLeft
                            scale: Math.min(1, parent.width / 560)
                        }
                    }
                    Item {
                        objectName: "rack-controls"
                        visible: !moduleModel.looper
                        width: parent.width
                        height: visible ? controls.height : 0
                        RackControls {
                            id: controls
                            width: parent.width
                            model: moduleModel
                            controller: module.controller
                        }
                        // Holding the controls keeps the rack from scrolling.
                        PointHandler {
                            onActiveChanged: if (typeof module.hold === "function") module.hold(active)
                        }
                    }
                    Item { width: 1; height: 12 }
                    // The capture choice: the capture line for an item, else a text button.
                    Loader {
                        objectName: "capture-line-slot"
                        active: typeof module.chooseCapture === "function" && module.item !== null
                        sourceComponent: Component {
                            CaptureLine {
                                controller: module.controller
                                block: module.block
                                item: module.item
                                onTapped: module.chooseCapture()
                            }
                        }
                    }
                    Button {
                        objectName: "rack-choose-capture"
                        visible: typeof module.chooseCapture === "function" && module.item === null
                        flat: true
                        text: moduleModel.captureText + "  " + Icons.expandMore
                        onClicked: module.chooseCapture()
                    }
                }
            }
        }
    }
}
