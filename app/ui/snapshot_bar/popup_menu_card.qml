pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// A pop-up menu's entries, 48 high each, on the menu surface; a tap closes it with the entry's value.
Rectangle {
    id: root
    property var args: ({})
    implicitWidth: 240
    implicitHeight: column.implicitHeight
    width: implicitWidth
    height: implicitHeight
    color: root.GlassInk.menu
    radius: 8

    Column {
        id: column
        width: parent.width
        Repeater {
            model: root.args.entries ?? []
            delegate: ItemDelegate {
                required property var modelData
                objectName: "menu-" + modelData.value
                width: column.width
                height: 48
                contentItem: Text {
                    text: parent.modelData.text
                    textFormat: Text.PlainText
                    color: root.Look.ink
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                onClicked: if (root.parent && root.parent.dialog) root.parent.dialog.done(modelData.value)
            }
        }
    }
}
