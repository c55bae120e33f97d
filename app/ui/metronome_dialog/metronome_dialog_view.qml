import QtQuick
import Ondrel

// The metronome dialog's content (MetronomeDialog.show opens it): a MetronomePanel on the
// surface colour with corners of radius 14, at most 480 wide.
Rectangle {
    id: view
    objectName: "metronome-dialog"
    property RigController rig: null
    readonly property real room: Window.window !== null
        ? Window.window.width - 2 * MetronomeDialog.sideMargin(view) : MetronomeDialog.maxWidth
    readonly property real roomHigh: Window.window !== null
        ? Window.window.height - 2 * MetronomeDialog.endMargin(view) : 640
    width: Math.min(MetronomeDialog.maxWidth, room)
    height: Math.min(panel.implicitHeight + 24, roomHigh)
    color: view.Look.surface
    radius: 14

    MetronomePanel {
        id: panel
        anchors.fill: parent
        anchors.margins: 12
        rig: view.rig
    }
}
