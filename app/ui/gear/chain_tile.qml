import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The tile that stands for a block in the chain row, with its label under it. tap() runs when the
// tile or its label is tapped.
Item {
    id: tile
    objectName: "chain-tile-" + block
    required property RigController controller
    required property int block
    property bool highlighted: false
    readonly property alias model: tileModel
    signal tap()

    width: tileModel.tileWidth
    height: tileModel.tileHeight + 5 + label.height

    ChainTileModel {
        id: tileModel
        controller: tile.controller
        blockId: tile.block
        highlighted: tile.highlighted
        danger: tile.Look.danger
    }

    Rectangle {
        id: face
        objectName: "chain-tile-face"
        width: tileModel.tileWidth
        height: tileModel.tileHeight
        radius: tileModel.radius
        color: tileModel.fill
        border.color: tileModel.outline
        border.width: tileModel.outlineWidth
        opacity: tileModel.tileOpacity

        // A pedal's footswitch.
        Rectangle {
            visible: tileModel.pedal
            width: 9
            height: 9
            radius: 4.5
            color: "#D0D2D6"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
        }
        // An amplifier's panel bar and grille.
        Column {
            visible: !tileModel.pedal
            x: 4
            y: 4
            width: parent.width - 8
            height: parent.height - 8
            spacing: 3
            Rectangle {
                id: bar
                visible: tileModel.bar
                width: parent.width
                height: 10
                radius: 1.5
                color: tileModel.panel
            }
            Rectangle {
                visible: tileModel.grille
                width: parent.width
                height: parent.height - (bar.visible ? 13 : 0)
                radius: 1.5
                color: tileModel.grilleColour
                border.width: 0.8
                border.color: Qt.rgba(tileModel.piping.r, tileModel.piping.g, tileModel.piping.b, 0.6)
            }
        }
    }

    Text {
        id: label
        objectName: "chain-tile-label"
        x: -11
        y: tileModel.tileHeight + 5
        width: tileModel.tileWidth + 22
        text: tileModel.label
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 10
        font.weight: tile.highlighted ? Font.DemiBold : Font.Normal
        color: Theme.stageInk
        opacity: tile.highlighted ? 0.92 : 0.85
    }

    Item {
        x: -11
        width: tileModel.tileWidth + 22
        height: tile.height
        TapHandler {
            id: tapper
            onTapped: tile.tap()
        }
        HoverHandler {
            id: hover
            cursorShape: Qt.PointingHandCursor
        }
        ToolTip.visible: hover.hovered && !tapper.pressed
        ToolTip.delay: 500
        ToolTip.text: tileModel.tooltip
    }
}
