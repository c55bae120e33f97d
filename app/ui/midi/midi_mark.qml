import QtQuick
import Ondrel

// The MIDI mark of a control: an arrow towards the controller's pickup when one is known, then a
// circle 9 across, filled when mapped and hollow while learning.
Row {
    id: mark
    property bool learning: false
    // +1: up, -1: down, 0: no arrow.
    property int direction: 0
    spacing: 1

    Text {
        objectName: "midi-pickup"
        visible: mark.direction !== 0
        anchors.verticalCenter: parent.verticalCenter
        text: mark.direction > 0 ? Icons.dropUp : Icons.dropDown
        font.family: Icons.family
        font.pixelSize: 11
        height: 11
        verticalAlignment: Text.AlignVCenter
        color: mark.Look.accent
    }
    Rectangle {
        objectName: "midi-dot"
        anchors.verticalCenter: parent.verticalCenter
        width: 9
        height: 9
        radius: 4.5
        border.width: 1.5
        border.color: mark.Look.accent
        color: mark.learning ? "transparent" : mark.Look.accent
    }
}
