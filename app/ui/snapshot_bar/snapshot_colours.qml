pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The snapshot colour dialog: nine round swatches, 36 × 36 and 10 apart, no colour first; the
// current one has a border of 2.5 in the ink colour, the others 1 in the faint colour. A tap closes
// the dialog with the swatch's value (-1 for no colour).
Column {
    id: root
    property var args: ({})
    width: 4 * 46 + 36 + 40
    padding: 20
    spacing: 16

    Texts { id: texts }
    SnapshotColoursModel {
        id: colours
        current: root.args.current ?? -1
    }

    Label {
        text: texts.rigSnapshotColour
        font.pixelSize: 18
        color: root.Look.ink
    }
    Flow {
        width: root.width - 2 * root.padding
        spacing: 10
        Repeater {
            model: colours.swatches
            delegate: Rectangle {
                id: swatch
                required property var modelData
                objectName: modelData.key
                width: 36
                height: 36
                radius: 18
                color: modelData.colour ?? "transparent"
                border.width: modelData.border
                border.color: modelData.border > 1 ? root.Look.ink : root.Look.faint
                Text {
                    anchors.centerIn: parent
                    visible: swatch.modelData.colour === undefined || swatch.modelData.colour === null
                    text: Icons.block
                    font.family: Icons.family
                    font.pixelSize: 20
                    color: root.Look.faint
                }
                TapHandler {
                    onTapped: if (root.parent && root.parent.dialog) root.parent.dialog.done(swatch.modelData.value)
                }
            }
        }
    }
}
