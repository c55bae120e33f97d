import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The References tab: the import and export buttons and the style chips, then one card per style
// with what its analysed voices have in common and, under it, one unfolding card per voice.
Item {
    id: root
    objectName: "references-tool"
    required property RigController rig
    // The reference voices ("voices"), a VoiceShelf.
    property QtObject shelf: null
    // A voice was opened as a take.
    signal opened()
    readonly property ReferencesToolModel model: toolModel

    implicitWidth: 800
    implicitHeight: 600

    ReferencesToolModel {
        id: toolModel
        rig: root.rig
        shelf: root.shelf
        exportAnchor: exportButton
        onOpened: root.opened()
        onTold: (message) => { told.text = message; toldTimer.restart() }
    }
    Texts { id: texts }

    // The import page over the voice page; it closes with the number of voices added.
    function openImport() {
        const window = root.Window.window;
        const host = window !== null ? window.contentItem : root;
        // Into the filtered style, else pop (the first style).
        const page = importPage.createObject(host, {rig: root.rig, shelf: root.shelf, style: Math.max(0, toolModel.filter)});
        if (page === null)
            return;
        page.closed.connect(count => {
            toolModel.imported(count === undefined ? -1 : count);
            page.destroy();
        });
    }
    Component {
        id: importPage
        VoiceImportPage {
            anchors.fill: parent
            z: 1000
        }
    }

    ScrollView {
        id: scroll
        objectName: "references"
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            id: column
            width: scroll.availableWidth
            spacing: 12

            Flow {
                objectName: "references-controls"
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                spacing: 8
                Button {
                    objectName: "references-import"
                    highlighted: true
                    enabled: toolModel.canImport
                    text: Icons.download + "  " + texts.rigImport
                    onClicked: root.openImport()
                }
                Button {
                    id: exportButton
                    objectName: "references-export"
                    enabled: toolModel.canExport
                    text: (toolModel.exporting ? Icons.hourglass : Icons.upload) + "  " + toolModel.exportText
                    onClicked: toolModel.exportPressed()
                }
                Item { width: 8; height: 1 }
                Button {
                    objectName: "references-all"
                    checkable: true
                    checked: toolModel.filter < 0
                    text: texts.referencesAll
                    onClicked: { toolModel.choose(-1); checked = Qt.binding(() => toolModel.filter < 0) }
                }
                Repeater {
                    model: toolModel.chips
                    delegate: Button {
                        id: chip
                        required property var modelData
                        objectName: chip.modelData.key
                        checkable: true
                        checked: chip.modelData.selected
                        text: chip.modelData.text
                        onClicked: { toolModel.choose(chip.modelData.style); checked = Qt.binding(() => chip.modelData.selected) }
                    }
                }
            }

            Label {
                objectName: "references-empty"
                visible: toolModel.empty
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: Look.faint
                text: texts.libraryEmpty
            }

            Repeater {
                model: toolModel.groups
                delegate: ColumnLayout {
                    id: group
                    required property var modelData
                    Layout.fillWidth: true
                    Layout.leftMargin: 16
                    Layout.rightMargin: 16
                    Layout.bottomMargin: 12
                    spacing: 8

                    Rectangle {
                        objectName: group.modelData.key
                        Layout.fillWidth: true
                        implicitHeight: styleColumn.implicitHeight + 24
                        radius: 12
                        color: Look.surface
                        ColumnLayout {
                            id: styleColumn
                            x: 12
                            y: 12
                            width: parent.width - 24
                            spacing: 8
                            Label {
                                objectName: group.modelData.key + "-heading"
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                font.pointSize: 9
                                font.letterSpacing: 1.2
                                color: Look.faint
                                text: group.modelData.heading
                            }
                            Label {
                                visible: !group.modelData.analysed
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                color: Look.faint
                                text: texts.referencesNotAnalysed
                            }
                            MeasureList {
                                objectName: group.modelData.key + "-measures"
                                visible: group.modelData.analysed
                                Layout.fillWidth: true
                                rows: group.modelData.measures
                            }
                        }
                    }

                    Repeater {
                        model: group.modelData.voices
                        delegate: Rectangle {
                            id: voiceCard
                            required property var modelData
                            objectName: "reference-" + voiceCard.modelData.id
                            Layout.fillWidth: true
                            Layout.leftMargin: 24
                            implicitHeight: voiceColumn.implicitHeight
                            radius: 8
                            color: Look.surface
                            ColumnLayout {
                                id: voiceColumn
                                width: parent.width
                                spacing: 0
                                ItemDelegate {
                                    objectName: "reference-tile-" + voiceCard.modelData.id
                                    Layout.fillWidth: true
                                    onClicked: toolModel.toggle(voiceCard.modelData.id)
                                    contentItem: RowLayout {
                                        spacing: 12
                                        PeaksPainter {
                                            Layout.preferredWidth: 72
                                            Layout.preferredHeight: 28
                                            peaks: voiceCard.modelData.peaks
                                            ink: Look.faint
                                        }
                                        ColumnLayout {
                                            Layout.fillWidth: true
                                            spacing: 2
                                            Label {
                                                Layout.fillWidth: true
                                                elide: Text.ElideRight
                                                textFormat: Text.PlainText
                                                color: Look.ink
                                                text: voiceCard.modelData.name
                                            }
                                            Label {
                                                objectName: "reference-subtitle-" + voiceCard.modelData.id
                                                Layout.fillWidth: true
                                                elide: Text.ElideRight
                                                textFormat: Text.PlainText
                                                font.pointSize: 10
                                                color: Look.faint
                                                text: voiceCard.modelData.subtitle
                                            }
                                        }
                                        Label {
                                            textFormat: Text.PlainText
                                            color: Look.faint
                                            text: voiceCard.modelData.expanded ? Icons.expandLess : Icons.expandMore
                                            font.family: Icons.family
                                        }
                                    }
                                }
                                ColumnLayout {
                                    visible: voiceCard.modelData.expanded
                                    Layout.fillWidth: true
                                    Layout.leftMargin: 16
                                    Layout.rightMargin: 16
                                    Layout.bottomMargin: 12
                                    spacing: 8
                                    Label {
                                        visible: !voiceCard.modelData.analysed
                                        Layout.fillWidth: true
                                        wrapMode: Text.Wrap
                                        textFormat: Text.PlainText
                                        color: Look.faint
                                        text: texts.referencesNotAnalysed
                                    }
                                    MeasureList {
                                        objectName: "reference-measures-" + voiceCard.modelData.id
                                        visible: voiceCard.modelData.analysed
                                        Layout.fillWidth: true
                                        rows: voiceCard.modelData.measures
                                    }
                                    Flow {
                                        Layout.fillWidth: true
                                        spacing: 8
                                        Button {
                                            objectName: "reference-open-" + voiceCard.modelData.id
                                            enabled: toolModel.opening === ""
                                            text: (toolModel.opening === voiceCard.modelData.id ? Icons.hourglass : Icons.wave) + "  " + texts.referencesOpen
                                            onClicked: toolModel.openPressed(voiceCard.modelData.id)
                                        }
                                        ComboBox {
                                            objectName: "reference-style-" + voiceCard.modelData.id
                                            implicitWidth: 150
                                            model: [0, 1, 2, 3, 4, 5, 6].map(style => texts.referenceStyleName(style))
                                            currentIndex: voiceCard.modelData.style
                                            onActivated: (index) => toolModel.restyle(voiceCard.modelData.id, index)
                                        }
                                        Button {
                                            objectName: "reference-remove-" + voiceCard.modelData.id
                                            flat: true
                                            text: Icons.close
                                            font.family: Icons.family
                                            ToolTip.visible: hovered
                                            ToolTip.text: texts.libraryForget
                                            onClicked: toolModel.remove(voiceCard.modelData.id)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "references-hint"
                visible: !toolModel.empty
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pointSize: 10
                color: Look.faint
                text: texts.referencesHint
            }
        }
    }

    Label {
        id: told
        objectName: "references-told"
        visible: toldTimer.running
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(implicitWidth, root.width - 32)
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        padding: 12
        background: Rectangle {
            radius: 8
            color: Look.raised
        }
    }
    Timer {
        id: toldTimer
        interval: 4000
    }
}
