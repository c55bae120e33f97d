pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The protocol log pane, 360 wide: a header (the simulated engine's delay, the meters switch) and
// the lines between the app and the engine, the newest at the bottom.
Rectangle {
    id: pane
    objectName: "protocol-log"
    required property RigController rig
    readonly property ProtocolLogModel model: logModel
    // The close button was pressed.
    signal closed()

    Texts { id: texts }

    implicitWidth: logModel.paneWidth
    width: logModel.paneWidth
    color: pane.Look.surface

    ProtocolLogModel {
        id: logModel
        rig: pane.rig
    }

    Rectangle {
        width: 1
        height: parent.height
        color: pane.Look.outline
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 9
        anchors.rightMargin: 8
        anchors.topMargin: 6
        spacing: 4

        RowLayout {
            Layout.fillWidth: true
            spacing: 6
            Text {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                text: logModel.title
                elide: Text.ElideRight
                font.pointSize: 11
                font.letterSpacing: 0.6
                color: pane.Look.faint
            }
            Text {
                textFormat: Text.PlainText
                visible: logModel.simulated
                text: logModel.delayLabel
                font.pointSize: 11
                font.letterSpacing: 0.6
                color: pane.Look.faint
            }
            ComboBox {
                objectName: "log-delay"
                visible: logModel.simulated
                implicitHeight: 26
                implicitWidth: 90
                font.pointSize: 12
                model: logModel.delayTexts
                currentIndex: logModel.delayIndex
                onActivated: index => logModel.chooseDelay(index)
            }
            Text {
                textFormat: Text.PlainText
                text: logModel.metersLabel
                font.pointSize: 11
                font.letterSpacing: 0.6
                color: pane.Look.faint
            }
            CheckBox {
                objectName: "log-meters"
                checked: logModel.meters
                onToggled: logModel.meters = checked
            }
            // The pane's own way out, whatever stands beside it.
            ToolButton {
                objectName: "log-close"
                implicitWidth: 28
                implicitHeight: 28
                flat: true
                text: Icons.close
                font.family: Icons.family
                font.pixelSize: 16
                palette.buttonText: pane.Look.ink
                ToolTip.visible: hovered
                ToolTip.text: texts.close
                onClicked: pane.closed()
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: pane.Look.outline
        }
        ListView {
            id: list
            objectName: "log-lines"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            verticalLayoutDirection: ListView.BottomToTop
            model: logModel
            delegate: RowLayout {
                id: line
                required property bool outgoing
                required property string text
                width: ListView.view.width
                spacing: 0
                Text {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignTop
                    Layout.rightMargin: 4
                    text: line.outgoing ? Icons.arrowForward : Icons.arrowBack
                    color: line.outgoing ? "#FFB84A" : "#59C79E"
                    font.family: Icons.family
                    font.pointSize: 11
                }
                Text {
                    Layout.fillWidth: true
                    text: line.text
                    textFormat: Text.PlainText
                    wrapMode: Text.WrapAnywhere
                    lineHeight: 1.35
                    font.family: "monospace"
                    font.pointSize: 11
                    color: line.outgoing ? pane.Look.ink : pane.Look.faint
                }
            }
        }
    }
}
