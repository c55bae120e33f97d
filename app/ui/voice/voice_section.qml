import QtQuick
import Ondrel

// The voice section as the shell makes it: the voice page on the shell's rig and its two voice
// shelves (reference voices and kept takes), active while the section is shown.
Item {
    id: section
    property QtObject shell: null
    property bool shown: false

    VoicePage {
        objectName: "voice-page"
        anchors.fill: parent
        rig: section.shell ? section.shell.rig : null
        // A shell started without the voice shelves (a test's) holds none of them.
        voiceShelf: section.shell && section.shell.voices ? section.shell.voices : null
        keptShelf: section.shell && section.shell.takes ? section.shell.takes : null
        active: section.shown
    }
}
