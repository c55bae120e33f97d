pragma ComponentBehavior: Bound
import QtQuick
import QtQml.Models
import QtQuick.Controls.Basic
import Ondrel

// MIDI learn around one control: a long press or a secondary click opens the menu of
// MidiLearnableModel at the pointer, and a mark at the top-right corner shows a mapping or a
// learning in progress. Without MIDI in the engine, or for a block outside the chain, the control
// shows alone.
Item {
    id: wrapper
    // The rig controller, the target in its wire form and the set a learned mapping goes into.
    property RigController rig: null
    property var target: null
    property string set: "rig"
    // The wrapped control.
    default property Item control: null
    readonly property MidiLearnableModel model: learnModel

    implicitWidth: control !== null ? control.width : 0
    implicitHeight: control !== null ? control.height : 0

    onControlChanged: if (control !== null) control.parent = wrapper

    MidiLearnableModel {
        id: learnModel
        rig: wrapper.rig
        target: wrapper.target
        set: wrapper.set
    }

    function openMenu(x: real, y: real) {
        if (!learnModel.active || learnModel.menuItems.length === 0)
            return;
        menu.chosen = "";
        menu.entries = learnModel.menuItems;
        menu.popup(pointer, x, y);
    }

    // Above the control; its handlers only watch (passive grabs), so the control still gets
    // every press and drag.
    Item {
        id: pointer
        objectName: "midi-pointer"
        anchors.fill: parent
        z: 2
        enabled: learnModel.active
        TapHandler {
            acceptedButtons: Qt.RightButton
            gesturePolicy: TapHandler.DragThreshold
            onTapped: eventPoint => wrapper.openMenu(eventPoint.position.x, eventPoint.position.y)
        }
        TapHandler {
            id: longPress
            acceptedButtons: Qt.LeftButton
            gesturePolicy: TapHandler.DragThreshold
            onLongPressed: wrapper.openMenu(longPress.point.position.x, longPress.point.position.y)
        }
    }

    MidiMark {
        objectName: learnModel.learning ? "midi-learning" : "midi-mapped"
        visible: learnModel.marked
        z: 3
        learning: learnModel.learning
        direction: learnModel.direction
        x: wrapper.width + 4 - width
        y: -4
        ToolTip.visible: markHover.hovered && learnModel.tooltip !== ""
        ToolTip.text: learnModel.tooltip
        HoverHandler { id: markHover }
    }

    Menu {
        id: menu
        objectName: "midi-menu"
        scale: FixedCanvasBase.scale
        transformOrigin: Popup.TopLeft
        property var entries: []
        property string chosen: ""
        // Entries in the ink of the palette the menu's surface comes from.
        palette.windowText: wrapper.GlassInk.menuInk
        palette.light: Qt.rgba(wrapper.GlassInk.menuInk.r, wrapper.GlassInk.menuInk.g, wrapper.GlassInk.menuInk.b, 0.08)
        palette.midlight: Qt.rgba(wrapper.GlassInk.menuInk.r, wrapper.GlassInk.menuInk.g, wrapper.GlassInk.menuInk.b, 0.14)
        background: Rectangle {
            implicitWidth: 200
            color: wrapper.GlassInk.menu
            radius: 4
        }
        Instantiator {
            model: menu.entries
            delegate: MenuItem {
                required property var modelData
                objectName: modelData.value
                text: modelData.text
                height: learnModel.itemHeight
                implicitHeight: learnModel.itemHeight
                onTriggered: menu.chosen = modelData.value
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        // Dismissing chooses nothing; a choice is handled once the menu has closed.
        onClosed: {
            const value = menu.chosen;
            menu.chosen = "";
            if (value !== "")
                learnModel.choose(value);
        }
    }
}
