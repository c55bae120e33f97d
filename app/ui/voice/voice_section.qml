import QtQuick
import Ondrel

// The voice section as the shell makes it: the voice page on the shell's rig, active while the
// section is shown.
Item {
    id: section
    property QtObject shell: null
    property bool shown: false

    VoicePage {
        objectName: "voice-page"
        anchors.fill: parent
        rig: section.shell ? section.shell.rig : null
        active: section.shown
    }
}
