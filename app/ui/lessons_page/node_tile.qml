pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// NodeTile: one curriculum node as a glass tile: its standing, its lesson's title (or the node's),
// the meta line, what must come first, and a button that opens the map around the node. Tapped
// as a whole only when the catalogue holds its lesson. The tile's texts come from nodeTileOf.
Glass {
    id: tile
    // id, title, hasLesson, lessonId, standing, meta, doFirst
    required property var node
    signal openLesson(string lessonId)
    signal openMap(string nodeId)

    objectName: "tile-" + node.id
    radius: 18
    tint: 0.16
    implicitHeight: body.implicitHeight

    MouseArea {
        anchors.fill: parent
        enabled: tile.node.hasLesson
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: tile.openLesson(tile.node.lessonId)
    }

    Item {
        id: body
        width: tile.width
        implicitHeight: Math.max(column.implicitHeight, mapButton.height) + 24
        StandingIcon {
            x: 14
            y: 14
            standing: tile.node.standing
            size: 22
        }
        Column {
            id: column
            x: 48
            y: 12
            width: body.width - x - mapButton.width - 12
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: tile.node.title
                font.weight: Font.DemiBold
                color: tile.node.hasLesson ? tile.GlassInk.ink : tile.GlassInk.dim
            }
            Item { width: 1; height: 2 }
            Text {
                width: parent.width
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: tile.node.meta
                font.pixelSize: 12
                font.letterSpacing: 0.6
                color: tile.GlassInk.dim
            }
            Item { width: 1; height: 4; visible: doFirst.visible }
            Text {
                id: doFirst
                width: parent.width
                visible: tile.node.doFirst !== ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: tile.node.doFirst
                font.pixelSize: 12
                color: tile.Look.accentInk
            }
        }
        ToolButton {
            id: mapButton
            objectName: "map-" + tile.node.id
            anchors.right: parent.right
            anchors.rightMargin: 6
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            text: Icons.fork
            font.family: Icons.family
            font.pixelSize: 20
            palette.buttonText: tile.GlassInk.dim
            ToolTip.visible: hovered
            ToolTip.text: texts.lessonsMapTitle
            onClicked: tile.openMap(tile.node.id)
        }
    }

    Texts { id: texts }
}
