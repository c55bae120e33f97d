import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// One block of the rig as drawn gear, exactly its block size: a lit pedal, a lit amplifier or the
// looper, with the block menu over its corner and, when the block failed to build, a danger
// outline and an error mark. In preview the gear is a still picture: no menu and no input.
// block is the block's id; asset, when given, is an inspected block's asset drawn in its place
// (gear outside the chain, for the library's preview); chooseCapture, when given, is a function that opens the capture
// chooser; versions is the block's GearVersions, or null; textureScale is how much larger the
// gear is shown than its size (its painters draw at that scale).
Item {
    id: gear
    objectName: "gear-" + block
    required property RigController controller
    required property int block
    property string asset: ""
    property var chooseCapture: null
    property QtObject versions: null
    property bool preview: false
    property real textureScale: 1
    readonly property alias model: gearModel

    width: gearModel.size.width
    height: gearModel.size.height

    GearModel {
        id: gearModel
        controller: gear.controller
        blockId: gear.block
        asset: gear.asset
        ink: gear.Look.ink
    }

    Item {
        id: drawing
        anchors.fill: parent
        enabled: !gear.preview

        Loader {
            active: gearModel.known && gearModel.drawing === 0
            anchors.fill: parent
            sourceComponent: LitPedal {
                objectName: "gear-pedal"
                controller: gear.controller
                blockId: gear.block
                asset: gear.asset
            }
        }
        Loader {
            active: gearModel.known && gearModel.drawing === 1
            anchors.fill: parent
            sourceComponent: LitAmp {
                objectName: "gear-amp"
                controller: gear.controller
                blockId: gear.block
                asset: gear.asset
                textureScale: gear.textureScale
            }
        }
        Loader {
            active: gearModel.known && gearModel.drawing === 2
            anchors.fill: parent
            sourceComponent: LooperView {
                controller: gear.controller
                block: gear.block
                asset: gear.asset
                menu: gear.preview ? emptyMenu : looperMenu
            }
        }
    }

    Component {
        id: emptyMenu
        Item {
            objectName: "block-menu-space"
            width: 30
            height: 26
        }
    }
    Component {
        id: looperMenu
        BlockMenu {
            controller: gear.controller
            block: gear.block
            iconColour: gear.Look.faint
            chooseCapture: gear.chooseCapture
            versions: gear.versions
        }
    }

    Loader {
        active: gearModel.known && gearModel.drawing !== 2
        x: gear.width - gearModel.menuRight - 30
        y: gearModel.menuTop
        width: 30
        height: 26
        opacity: gear.preview ? 1 : gearModel.menuOpacity
        sourceComponent: gear.preview ? emptyMenu : cornerMenu
    }
    Component {
        id: cornerMenu
        BlockMenu {
            controller: gear.controller
            block: gear.block
            iconColour: gearModel.menuColour
            chooseCapture: gear.chooseCapture
            versions: gear.versions
        }
    }

    // A failed build: the outline takes no input; the mark shows the error as its tooltip.
    Rectangle {
        objectName: "gear-failed"
        visible: gearModel.failed
        anchors.fill: parent
        radius: 12
        color: "transparent"
        border.width: 2
        border.color: gear.Look.danger
    }
    Text {
        objectName: "gear-error"
        visible: gearModel.failed
        x: 6
        y: 6
        width: 18
        height: 18
        text: Icons.warning
        font.family: Icons.family
        textFormat: Text.PlainText
        color: gear.Look.danger
        font.pixelSize: 18
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        HoverHandler { id: errorHover }
        ToolTip.visible: errorHover.hovered
        ToolTip.text: gearModel.error
    }
}
