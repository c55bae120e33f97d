import QtQuick
import Ondrel

// The guitar section as the shell makes it: the accompaniment page on the shell's rig and its
// arrangement book.
Item {
    id: section
    property QtObject shell: null

    AccompanimentPage {
        objectName: "accompaniment-page"
        anchors.fill: parent
        rig: section.shell ? section.shell.rig : null
        book: section.shell ? section.shell.arrangements : null
    }
}
