pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The line under a capture block whose gear came from TONE3000: "Capture : " and the capture's
// name (with a spinner while the block's capture is being switched), and the tone's credit under
// it. A tap asks for another capture (tapped).
Column {
    id: line
    required property RigController controller
    // The block's id, and its library item as {"name", "creator", "license", "toneId", "modelId"}.
    required property var block
    required property var item
    signal tapped()
    readonly property CaptureLineModel model: lineModel

    CaptureLineModel {
        id: lineModel
        controller: line.controller
        block: line.block
        item: line.item
    }

    ToolButton {
        id: button
        objectName: lineModel.key
        width: line.width
        Accessible.name: lineModel.accessibleName
        onClicked: line.tapped()
        contentItem: Row {
            spacing: 4
            BusyIndicator {
                objectName: lineModel.loadingKey
                visible: lineModel.switching
                running: visible
                width: 16
                height: 16
            }
            Text {
                visible: !lineModel.switching
                text: Icons.expandMore
                font.family: Icons.family
                color: line.Look.faint
            }
            Text {
                width: button.width - 24
                text: lineModel.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: line.Look.ink
            }
        }
    }
    Text {
        objectName: "capture-credit-" + line.block
        width: line.width
        horizontalAlignment: Text.AlignHCenter
        text: lineModel.attribution
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: 11
        color: line.Look.faint
    }
}
