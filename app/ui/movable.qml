import QtQuick
import Ondrel

// A block of the chain as a drag source and a drop target: dropping another block here asks the
// rig controller to place it at this block's position.
Item {
    id: movable
    required property RigController controller
    required property int blockId
    default property alias content: holder.data
    readonly property alias model: model
    property int hovering: -1
    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
    implicitHeight: holder.children.length > 0 ? holder.children[0].implicitHeight : 0

    MovableModel {
        id: model
        controller: movable.controller
        blockId: movable.blockId
    }

    Item {
        id: holder
        anchors.fill: parent
        opacity: dragger.active ? 0.3 : 1
    }

    DragHandler {
        id: dragger
        target: held
        onActiveChanged: {
            if (active) {
                held.parent = movable.Window.window.contentItem
                const start = movable.mapToItem(held.parent, centroid.pressPosition.x, centroid.pressPosition.y)
                held.grab = Qt.point(centroid.pressPosition.x, centroid.pressPosition.y)
                held.x = start.x - held.grab.x
                held.y = start.y - held.grab.y
            } else {
                held.Drag.drop()
                held.parent = movable
                held.x = 0
                held.y = 0
            }
        }
    }

    // What the pointer carries while dragging.
    Rectangle {
        id: held
        objectName: "movable-held"
        property point grab: Qt.point(0, 0)
        property int blockId: movable.blockId
        visible: dragger.active
        z: 1000
        width: heldName.implicitWidth + 28
        height: heldName.implicitHeight + 16
        radius: height / 2
        color: movable.Look.raised
        border.color: movable.Look.accent
        border.width: 2
        Drag.active: dragger.active
        Drag.keys: ["ondrel-block"]
        Drag.hotSpot: held.grab
        Glow {
            objectName: "movable-held-shadow"
            z: -1
            x: -margin
            y: -margin
            width: held.width + 2 * margin
            height: held.height + 2 * margin
            radius: held.radius
            color: model.heldShadow
            blur: model.heldBlur
        }
        Text {
            id: heldName
            anchors.centerIn: parent
            text: model.name
            textFormat: Text.PlainText
            color: movable.Look.ink
            font.weight: 600
        }
    }

    DropArea {
        anchors.fill: parent
        keys: ["ondrel-block"]
        onEntered: (drag) => {
            const from = drag.source !== null && drag.source.blockId !== undefined ? drag.source.blockId : -1
            drag.accepted = model.accepts(from)
            movable.hovering = from
        }
        onExited: movable.hovering = -1
        onDropped: (drop) => {
            const from = drop.source !== null ? drop.source.blockId : -1
            movable.hovering = -1
            model.drop(from)
        }
    }

    Rectangle {
        objectName: "movable-line"
        readonly property int side: movable.hovering >= 0 ? model.lineFor(movable.hovering) : 0
        visible: side !== 0
        z: 10
        width: 3
        height: parent.height
        x: side === 1 ? 0 : parent.width - width
        color: movable.Look.accent
    }
}
