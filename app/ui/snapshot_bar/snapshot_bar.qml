pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The snapshot bar: the presets button (the active preset's name), then one chip per snapshot of
// the active preset, "modified · keep" while the rig differs from the active snapshot, and the add
// button. A row as narrow as its contents, 40 high. SnapshotBarModel holds the rules.
// chipRoom, when given (not negative), is the width the chips take: they scroll sideways within
// it when they need more, and the presets button, "modified · keep" and the add button keep their
// places whatever the chips and the preset's name are.
Row {
    id: bar
    objectName: "snapshot-bar"
    required property QtObject book
    readonly property SnapshotBarModel model: barModel
    property real chipRoom: -1
    // The width of everything but the chips, when chipRoom is given. In a slot (chipRoom given)
    // the preset's own buttons keep their places without a preset, so that the controls beside
    // the bar stay where they are when a preset comes or goes.
    readonly property bool keepsPlaces: chipRoom >= 0
    readonly property real fixedWidth: presetsButton.leftPadding + presetsButton.rightPadding + 16 + 6 + 180
                                       + (barModel.hasPreset || keepsPlaces
                                          ? 4 + modifiedButton.implicitWidth + 4 + addButton.implicitWidth : 0)
    height: barModel.barHeight
    spacing: 0

    SnapshotBarModel {
        id: barModel
        book: bar.book
    }

    ToolButton {
        id: presetsButton
        objectName: "presets"
        height: bar.height
        // As wide as the longest name shown, so that a name never moves what stands after it.
        width: bar.chipRoom < 0 ? implicitWidth : leftPadding + rightPadding + 16 + 6 + 180
        ToolTip.visible: hovered && barModel.presetsTooltip !== ""
        ToolTip.text: barModel.presetsTooltip
        contentItem: Row {
            spacing: 6
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: barModel.hasPreset ? Icons.bookmark : Icons.label
                font.family: Icons.family
                font.pixelSize: 16
                color: barModel.hasPreset ? "#FFFFB84A" : Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.85)
            }
            Text {
                objectName: "presets-label"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 180)
                text: barModel.presetsLabel
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 11
                font.letterSpacing: 0.6
                color: Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, barModel.hasPreset ? 0.92 : 0.85)
            }
        }
        onClicked: barModel.openPresets(bar)
    }

    Item { width: 4; height: 1; visible: barModel.hasPreset || bar.keepsPlaces }

    Flickable {
        id: chipsView
        objectName: "snapshot-chips"
        width: bar.chipRoom < 0 ? chips.implicitWidth : Math.max(0, bar.chipRoom)
        height: bar.height
        contentWidth: chips.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        interactive: contentWidth > width
        clip: contentWidth > width
        // A wheel turned over the chips scrolls them sideways.
        WheelHandler {
            enabled: chipsView.interactive
            orientation: Qt.Vertical
            onWheel: event => {
                const step = event.angleDelta.y !== 0 ? event.angleDelta.y : event.angleDelta.x;
                chipsView.contentX = Math.max(0, Math.min(chipsView.contentWidth - chipsView.width,
                                                          chipsView.contentX - step / 2));
            }
        }
        Row {
            id: chips
            Repeater {
                model: barModel.chips
                delegate: Row {
                    id: chipCell
                    required property var modelData
                    height: bar.height
                    Rectangle {
                        id: chip
                        objectName: "snapshot-" + chipCell.modelData.index
                        anchors.verticalCenter: parent.verticalCenter
                        height: 28
                        width: chipRow.implicitWidth + 20
                        radius: height / 2
                        color: chipCell.modelData.selected ? Qt.rgba(1, 0xB8 / 255, 0x4A / 255, 0.22) : "transparent"
                        Row {
                            id: chipRow
                            anchors.centerIn: parent
                            spacing: 6
                            Rectangle {
                                objectName: "snapshot-colour-" + chipCell.modelData.index
                                visible: chipCell.modelData.colour !== undefined && chipCell.modelData.colour !== null
                                anchors.verticalCenter: parent.verticalCenter
                                width: 8
                                height: 8
                                radius: 4
                                color: chipCell.modelData.colour ?? "transparent"
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: chipCell.modelData.label
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: chipCell.modelData.selected ? "#FFFFB84A" : Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.92)
                            }
                        }
                        TapHandler {
                            onTapped: barModel.recall(chipCell.modelData.index)
                            onLongPressed: barModel.menu(chip, chipCell.modelData.index)
                        }
                        // A desktop's way to the same menu.
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: barModel.menu(chip, chipCell.modelData.index)
                        }
                    }
                    Item { width: 6; height: 1 }
                }
            }
        }
    }

    // Its place is kept while a preset is active, so the add button beside it never moves.
    ToolButton {
        id: modifiedButton
        objectName: "modified"
        visible: barModel.hasPreset || bar.keepsPlaces
        opacity: barModel.hasPreset && barModel.modified ? 1 : 0
        enabled: barModel.hasPreset && barModel.modified
        height: bar.height
        text: barModel.modifiedText
        font.pixelSize: 11
        onClicked: barModel.keep()
    }
    Item { width: 4; height: 1; visible: barModel.hasPreset || bar.keepsPlaces }

    ToolButton {
        id: addButton
        objectName: "add-snapshot"
        visible: barModel.hasPreset || bar.keepsPlaces
        opacity: barModel.hasPreset ? 1 : 0
        enabled: barModel.hasPreset
        height: bar.height
        text: "+"
        font.pixelSize: 20
        ToolTip.visible: hovered && barModel.hasPreset
        ToolTip.text: barModel.addTooltip
        onClicked: barModel.add(bar)
    }
}
