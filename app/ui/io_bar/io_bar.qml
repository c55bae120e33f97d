pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The input/output bar: one row 40 high. Before the engine's welcome it only says which engine it
// is connecting to; then the status area (opens the audio dialog), the sound file's player, the
// input mute and the MIDI button. The trailing control given to it always stands last.
Item {
    id: bar
    objectName: "io-bar"
    required property RigController rig
    // The width of the screen the bar is shown on.
    property real screenWidth: width
    default property alias trailing: trailingSlot.data
    readonly property IoBarModel model: barModel

    implicitWidth: row.implicitWidth
    implicitHeight: barModel.barHeight
    height: barModel.barHeight

    IoBarModel {
        id: barModel
        rig: bar.rig
        screenWidth: bar.screenWidth
        shown: bar.visible
    }

    readonly property color quiet: Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.85)
    readonly property color grey: Theme.stageInk
    readonly property color accent: "#FFB84A"

    component IconButton: ToolButton {
        id: button
        property string glyph
        property color tint
        property string tip
        property int size: 18
        flat: true
        padding: 2
        implicitWidth: 30
        implicitHeight: 30
        contentItem: Text {
            text: button.glyph
            font.family: Icons.family
            color: button.tint
            font.pixelSize: button.size
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
        }
        ToolTip.visible: hovered && tip !== ""
        ToolTip.text: tip
    }

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 6

        Item { implicitWidth: 10 - row.spacing }

        Text {
            objectName: "io-connecting"
            visible: !barModel.known
            text: barModel.connectingText
            textFormat: Text.PlainText
            font.pointSize: 12
            color: bar.quiet
        }

        AbstractButton {
            id: status
            objectName: "audio"
            visible: barModel.known
            implicitHeight: 28
            implicitWidth: statusRow.implicitWidth + 20
            hoverEnabled: true
            background: Rectangle {
                radius: 14
                color: status.hovered ? Qt.rgba(1, 1, 1, 0.08) : "transparent"
            }
            contentItem: Item {
                Row {
                    id: statusRow
                    anchors.centerIn: parent
                    spacing: 8
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: barModel.soundLost ? bar.quiet : "#59C79E"
                    }
                    // The latency moves by a buffer from one meters message to the next, and the
                    // sound may be lost and come back: the text keeps the room of the widest it
                    // takes meanwhile, so that nothing beside it moves.
                    TextMetrics {
                        id: runningSlot
                        font: statusText.font
                        text: barModel.statusSlots.length > 0 ? barModel.statusSlots[0] : ""
                    }
                    TextMetrics {
                        id: lostSlot
                        font: statusText.font
                        text: barModel.statusSlots.length > 1 ? barModel.statusSlots[1] : ""
                    }
                    Text {
                        id: statusText
                        objectName: "io-status"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.max(implicitWidth, runningSlot.advanceWidth, lostSlot.advanceWidth)
                        text: barModel.statusText
                        textFormat: Text.PlainText
                        font.pointSize: 12
                        color: bar.grey
                    }
                    Item {
                        id: cpu
                        objectName: "cpu"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 28
                        height: 3
                        Rectangle {
                            anchors.fill: parent
                            color: Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.18)
                        }
                        Rectangle {
                            objectName: "cpu-fill"
                            // Whole pixels: a load that moves less than one changes nothing drawn.
                            width: Math.round(parent.width * barModel.cpuFill)
                            height: parent.height
                            color: barModel.cpuColour
                        }
                        HoverHandler { id: cpuHover }
                        ToolTip.visible: cpuHover.hovered
                        ToolTip.text: barModel.cpuTooltip
                    }
                }
            }
            ToolTip.visible: hovered
            ToolTip.delay: 400
            ToolTip.text: barModel.summary
            onClicked: barModel.openAudio(status)
        }

        IconButton {
            objectName: "play"
            visible: barModel.known && barModel.clip
            glyph: barModel.playing ? Icons.stop : Icons.play
            tint: barModel.playing ? bar.accent : bar.grey
            tip: barModel.playTooltip
            onClicked: barModel.togglePlay()
        }
        IconButton {
            objectName: "loop"
            visible: barModel.known && barModel.clip
            glyph: Icons.repeat
            size: 16
            tint: barModel.looping ? bar.accent : bar.grey
            tip: barModel.loopTooltip
            onClicked: barModel.toggleLoop()
        }
        Item {
            objectName: "clip-progress"
            visible: barModel.known && barModel.clip
            implicitWidth: 60
            implicitHeight: 2
            Rectangle {
                objectName: "clip-progress-fill"
                width: parent.width * barModel.progress
                height: parent.height
                color: bar.accent
            }
        }
        Text {
            id: clockText
            objectName: "clip-clock"
            visible: barModel.known && barModel.clip
            Layout.leftMargin: 8 - row.spacing
            // The clock keeps room for two-digit minutes and the widest digits.
            Layout.preferredWidth: Math.max(implicitWidth, clockSlot.advanceWidth)
            TextMetrics {
                id: clockSlot
                font: clockText.font
                text: barModel.clockText.replace(/[0-9]/g, "0").replace(/\b0:/g, "00:")
            }
            text: barModel.clockText
            textFormat: Text.PlainText
            font.pointSize: 11
            color: bar.grey
        }
        IconButton {
            objectName: "input-mute"
            visible: barModel.showMute
            glyph: barModel.muted ? Icons.block : Icons.record
            tint: barModel.muted ? bar.accent : bar.grey
            tip: barModel.muteTooltip
            onClicked: barModel.toggleMute()
        }
        IconButton {
            id: midiButton
            objectName: "midi"
            visible: barModel.showMidi
            glyph: Icons.musicNote
            tint: barModel.midiLit ? bar.accent : bar.grey
            tip: barModel.midiTooltip
            onClicked: barModel.openMidi(midiButton)
        }

        Item { Layout.fillWidth: true }

        Item {
            id: trailingSlot
            objectName: "io-trailing"
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
        }
    }
}
