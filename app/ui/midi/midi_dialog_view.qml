pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The MIDI controllers dialog's content (MidiDialog.show opens it): at most 560 × 640, on the
// surface colour with corners of radius 14, a scrolling list that follows the rig controller.
Rectangle {
    id: view
    objectName: "midi-dialog-view"
    property RigController rig: null
    readonly property MidiDialogModel model: dialogModel
    readonly property bool french: texts.french

    // Inside the app dialog the window's size bounds it.
    readonly property real room: Window.window !== null ? Window.window.width - 32 : dialogModel.maxWidth
    readonly property real roomHigh: Window.window !== null ? Window.window.height - 32 : dialogModel.maxHeight
    width: Math.min(dialogModel.maxWidth, room)
    // Its full height from the start: a mapping added or learned scrolls the list instead of
    // growing the dialog, which would move every control under the pointer.
    height: Math.min(dialogModel.maxHeight, roomHigh)
    color: view.Look.surface
    radius: 14

    MidiDialogModel {
        id: dialogModel
        rig: view.rig
    }
    Texts { id: texts }

    component Heading: Text {
        font.pixelSize: 11
        font.letterSpacing: 0.6
        color: view.Look.faint
    }
    component Note: Text {
        font.pixelSize: 13
        wrapMode: Text.Wrap
        color: view.Look.faint
    }

    Flickable {
        id: list
        objectName: "midi-dialog"
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        contentHeight: column.implicitHeight
        ScrollBar.vertical: ScrollBar {}

        // "Learn also" and Close stand at the foot of the list: a learning or a mapping that comes
        // above them takes the room between, and once the list is longer than the dialog, a list
        // shown to its end stays shown to its end while the pointer is over it. So a chip pressed
        // is still under the pointer when its mapping arrives.
        property bool showsEnd: false
        function endShown() { return contentY >= contentHeight - height - 0.5; }
        onContentYChanged: showsEnd = endShown()
        onContentHeightChanged: {
            if (showsEnd && pointer.hovered)
                contentY = Math.max(0, contentHeight - height);
            showsEnd = endShown();
        }
        HoverHandler { id: pointer }

        ColumnLayout {
            id: column
            width: list.width
            spacing: 8

            ColumnLayout {
                id: head
                Layout.fillWidth: true
                spacing: 8

                Text {
                    textFormat: Text.PlainText
                    objectName: "midi-title"
                    text: texts.midiTitle
                    font.pixelSize: 20
                    font.bold: true
                    color: view.Look.ink
                }
                Heading { text: texts.midiDevices }
                Note {
                    objectName: "midi-no-device"
                    visible: dialogModel.devices.length === 0
                    Layout.fillWidth: true
                    text: texts.midiNoDevice
                }
                Repeater {
                    model: dialogModel.devices
                    delegate: RowLayout {
                        id: deviceRow
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 8
                        Rectangle {
                            objectName: "midi-dot-" + deviceRow.modelData.name
                            width: 8
                            height: 8
                            radius: 4
                            color: deviceRow.modelData.lively ? "#59c79e" : view.Look.raised
                        }
                        Text {
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: deviceRow.modelData.name
                            color: view.Look.ink
                        }
                        ToggleSwitch {
                            objectName: "midi-device-" + deviceRow.modelData.name
                            checked: deviceRow.modelData.enabled
                            onToggled: {
                                const wanted = checked;
                                checked = Qt.binding(() => deviceRow.modelData.enabled);
                                dialogModel.setDeviceEnabled(deviceRow.modelData.name, wanted);
                            }
                        }
                    }
                }
                RowLayout {
                    objectName: "midi-learning-row"
                    visible: dialogModel.learningText !== ""
                    Layout.fillWidth: true
                    Text {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: dialogModel.learningText
                        color: view.Look.accentInk
                    }
                    Button {
                        objectName: "midi-learning-cancel"
                        flat: true
                        text: texts.cancel
                        onClicked: dialogModel.cancelLearning()
                    }
                }

                Repeater {
                    model: [
                        { set: "rig", rows: dialogModel.rigRows },
                        { set: "controller", rows: dialogModel.controllerRows }
                    ]
                    delegate: ColumnLayout {
                        id: setColumn
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 4
                        Heading {
                            text: setColumn.modelData.set === "rig"
                                ? (view.french ? "Ce rig (gardé avec le preset)" : "This rig (saved with the preset)")
                                : (view.french ? "Quel que soit le preset (gardé sur cet appareil)" : "Whatever the preset (kept on this device)")
                        }
                        Note {
                            visible: setColumn.modelData.rows.length === 0
                            Layout.fillWidth: true
                            text: view.french ? "Rien d’appris pour l’instant." : "Nothing learned yet."
                        }
                        Repeater {
                            model: setColumn.modelData.rows
                            delegate: MidiMappingRow {
                                required property var modelData
                                objectName: "midi-row-" + setColumn.modelData.set + "-" + index
                                Layout.fillWidth: true
                                model: dialogModel
                                view: modelData
                                set: setColumn.modelData.set
                                texts: texts
                            }
                        }
                    }
                }
            }
            // The room the head and the foot leave in the dialog.
            Item {
                Layout.preferredHeight: Math.max(0, list.height - head.implicitHeight - foot.implicitHeight - 2 * column.spacing)
            }
            ColumnLayout {
                id: foot
                Layout.fillWidth: true
                spacing: 8
                Heading { text: texts.midiLearnAlso }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Repeater {
                        model: dialogModel.chips
                        delegate: Button {
                            required property var modelData
                            required property int index
                            objectName: "midi-chip-" + index
                            flat: true
                            text: (modelData.mapped ? Icons.check : Icons.add) + " " + modelData.label
                            onClicked: dialogModel.learnChip(index)
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "midi-close"
                        flat: true
                        text: texts.close
                        onClicked: {
                            const loader = view.parent;
                            if (loader !== null && loader.dialog !== undefined && loader.dialog !== null)
                                loader.dialog.done(undefined);
                        }
                    }
                }
            }
        }
    }
}
