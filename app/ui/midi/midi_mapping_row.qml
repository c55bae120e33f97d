pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// One mapping of the MIDI dialog: what it drives, its source, its options and its range, with
// move and forget at the right end. The row's view comes from MidiDialogModel.rows; its edits go
// back to the model by set and index.
Item {
    id: row
    required property MidiDialogModel model
    required property var view
    required property string set
    required property int index
    required property var texts

    implicitHeight: body.implicitHeight + 12
    implicitWidth: 400

    RowLayout {
        id: body
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: row.view.notInRig ? "midi-not-in-rig" : "midi-target"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: row.view.name
                font.pixelSize: 14
                font.strikeout: row.view.notInRig
                color: row.view.notInRig ? row.Look.faint : row.Look.ink
            }
            Text {
                objectName: "midi-source"
                Layout.fillWidth: true
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: row.view.source
                font.pixelSize: 12
                color: row.Look.faint
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                ComboBox {
                    objectName: "midi-encoding"
                    visible: row.view.showEncoding
                    flat: true
                    font.pixelSize: 12
                    implicitHeight: 28
                    implicitContentWidthPolicy: ComboBox.WidestText
                    model: row.model.encodingNames
                    currentIndex: row.view.encoding
                    onActivated: index => row.model.setEncoding(row.set, row.index, index)
                }
                MidiTick {
                    objectName: "midi-reversed"
                    visible: row.view.showReversed
                    label: row.texts.midiReversed
                    checked: row.view.reversed
                    onToggled: checked => row.model.setReversed(row.set, row.index, checked)
                }
                MidiTick {
                    objectName: "midi-momentary"
                    visible: row.view.showMomentary
                    label: row.texts.midiMomentary
                    checked: row.view.momentary
                    onToggled: checked => row.model.setMomentary(row.set, row.index, checked)
                }
            }
            RowLayout {
                visible: row.view.showRange
                Layout.preferredWidth: 260
                Layout.maximumWidth: 260
                spacing: 6
                Text {
                    textFormat: Text.PlainText
                    objectName: "midi-range-text"
                    text: row.view.range
                    font.pixelSize: 12
                    color: row.Look.ink
                }
                RangeSlider {
                    objectName: "midi-range"
                    Layout.fillWidth: true
                    from: 0
                    to: 1
                    first.value: row.view.lower
                    second.value: row.view.upper
                    first.onMoved: row.model.setRange(row.set, row.index, first.value, second.value)
                    second.onMoved: row.model.setRange(row.set, row.index, first.value, second.value)
                }
            }
        }
        ToolButton {
            objectName: "midi-move"
            text: Icons.swap
            font.family: Icons.family
            ToolTip.visible: hovered
            ToolTip.text: row.view.moveTip
            onClicked: row.model.move(row.set, row.index)
        }
        ToolButton {
            objectName: "midi-forget"
            text: Icons.close
            font.family: Icons.family
            ToolTip.visible: hovered
            ToolTip.text: row.texts.midiForget
            onClicked: row.model.forget(row.set, row.index)
        }
    }
}
