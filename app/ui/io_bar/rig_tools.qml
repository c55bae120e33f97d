pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The rig tools: tuner, tuner silence, metronome, cabinets, recording and the takes menu; nothing
// at all until the engine's welcome. notice(text) asks the rig page to show a short message;
// tunerToggled() to show or hide the tuner.
Row {
    id: tools
    objectName: "rig-tools"
    required property RigController rig
    property bool tunerShown: false
    readonly property RigToolsModel model: toolsModel
    signal tunerToggled()
    signal notice(string text)

    spacing: 4
    visible: toolsModel.known

    RigToolsModel {
        id: toolsModel
        rig: tools.rig
        tunerShown: tools.tunerShown
        onTunerToggled: tools.tunerToggled()
        onNotice: text => tools.notice(text)
    }

    readonly property var glyphs: ({
        "equalizer": Icons.equalizer, "volume-off": Icons.volumeOff, "volume-up": Icons.volumeUp,
        "timer": Icons.timer, "speaker": Icons.speaker, "record": Icons.record, "stop-circle": Icons.stopCircle
    })

    Repeater {
        model: toolsModel.signs
        delegate: ToolButton {
            id: sign
            required property var modelData
            objectName: modelData.key
            flat: true
            hoverEnabled: true
            opacity: modelData.shown ? 1 : 0
            enabled: modelData.shown
            contentItem: Row {
                spacing: 4
                Text {
                    textFormat: Text.PlainText
                    anchors.verticalCenter: parent.verticalCenter
                    text: tools.glyphs[sign.modelData.icon] || ""
                    font.family: Icons.family
                    color: sign.modelData.iconColour
                    font.pixelSize: 18
                }
                Text {
                    id: signText
                    anchors.verticalCenter: parent.verticalCenter
                    visible: sign.modelData.slot !== ""
                    width: Math.max(implicitWidth, signSlot.advanceWidth)
                    text: sign.modelData.text
                    textFormat: Text.PlainText
                    color: sign.modelData.colour
                    font.pointSize: 11
                    font.letterSpacing: 0.6
                    TextMetrics {
                        id: signSlot
                        font: signText.font
                        text: sign.modelData.slot
                    }
                }
            }
            ToolTip.visible: hovered && modelData.shown
            ToolTip.text: modelData.tooltip
            onClicked: toolsModel.tap(modelData.key, sign)
        }
    }

    ToolButton {
        id: takesButton
        objectName: "takes"
        visible: toolsModel.takesSlot
        opacity: toolsModel.showTakes ? 1 : 0
        enabled: toolsModel.showTakes
        flat: true
        hoverEnabled: true
        contentItem: Row {
            spacing: 4
            Text {
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: Icons.viewList
                font.family: Icons.family
                color: Theme.stageInk
                font.pixelSize: 17
            }
            Text {
                id: countText
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(implicitWidth, countSlot.advanceWidth)
                text: toolsModel.takeCount
                color: Theme.stageInk
                font.pointSize: 11
                // Room for three digits.
                TextMetrics {
                    id: countSlot
                    font: countText.font
                    text: "000"
                }
            }
        }
        ToolTip.visible: hovered && toolsModel.showTakes
        ToolTip.text: toolsModel.takesTooltip
        onClicked: takesMenu.popup(takesButton, 0, takesButton.height)

        Menu {
            id: takesMenu
            objectName: "takes-menu"
            scale: FixedCanvasBase.scale
            transformOrigin: Popup.TopLeft
            background: Rectangle {
                implicitWidth: 260
                color: takesButton.GlassInk.menu
                radius: 8
            }
            Repeater {
                model: toolsModel.takes
                delegate: MenuItem {
                    id: takeItem
                    required property var modelData
                    objectName: "take-" + modelData.index
                    implicitHeight: 48
                    contentItem: Row {
                        spacing: 10
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: Icons.download
                            font.family: Icons.family
                            font.pixelSize: 16
                            color: takesButton.Look.ink
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 160
                            elide: Text.ElideRight
                            text: takeItem.modelData.name
                            textFormat: Text.PlainText
                            color: takesButton.Look.ink
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.verticalCenter: parent.verticalCenter
                            text: takeItem.modelData.clock
                            font.pointSize: 11
                            color: takesButton.Look.faint
                        }
                    }
                    onTriggered: toolsModel.saveTake(modelData.index)
                }
            }
        }
    }
}
