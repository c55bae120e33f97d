import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The Take tab: the toolbar (record, keep, kept takes, the take picker, clear), the row that judges
// the next take against the click, and the shown take's editor with the report panel beside it
// (at 900 pixels and more) or its cards under it in one scrolling list.
Item {
    id: root
    required property RigController rig
    // The reference voices ("voices") and the kept takes ("takes"), VoiceShelf objects.
    property QtObject shelf: null
    property QtObject kept: null
    // The report panel beside the editor, and its cards in the narrow list.
    property Component reportPanel: Component {
        ReportPanel {
            objectName: "take-report-panel"
            actions: toolModel.reportActions
        }
    }
    property Component reportCards: Component {
        Column {
            id: cardsColumn
            Texts { id: cardTexts }
            Repeater {
                model: ReportPanelModel {
                    id: narrowCards
                    actions: toolModel.reportActions
                    french: cardTexts.french
                }
                delegate: ReportCard {
                    width: cardsColumn.width
                    panel: narrowCards
                }
            }
        }
    }
    // The kept takes dialog's content (shown with showAppDialog; it finishes with the chosen
    // voice's id, and deletes through the tool).
    property Component keptDialog: Component {
        KeptTakesDialog {
            shelf: root.kept
            onDeleteVoice: (voiceId) => toolModel.deleteKept(voiceId)
        }
    }
    property bool phone: Window.window !== null && Math.min(Window.window.width, Window.window.height) < 600
    readonly property TakeToolModel tool: toolModel

    implicitWidth: 800
    implicitHeight: 600

    TakeToolModel {
        id: toolModel
        rig: root.rig
        shelf: root.shelf
        kept: root.kept
        onTold: (message) => { told.text = message; toldTimer.restart() }
    }

    Texts { id: texts }

    component RecordButton: Button {
        objectName: "take-record"
        enabled: toolModel.canRecord
        text: toolModel.recording ? Icons.stop + "  " + texts.stop : Icons.record + "  " + texts.audioRecord
        palette.button: toolModel.recording ? Look.danger : Look.raised
        palette.buttonText: toolModel.recording ? "white" : Look.ink
        onClicked: toolModel.recordPressed()
    }
    component RecordingTime: Label {
        objectName: "take-recording"
        visible: toolModel.recording
        textFormat: Text.PlainText
        color: Look.danger
        font.weight: Font.Medium
        text: texts.takeRecording(toolModel.recordedTime)
    }
    component KeepButton: Button {
        objectName: "take-keep"
        visible: toolModel.hasTake && toolModel.keepable && !toolModel.isKept
        enabled: !toolModel.keeping
        text: Icons.starOutline + "+"
        ToolTip.visible: hovered
        ToolTip.text: texts.keepTake
        onClicked: toolModel.keepPressed()
    }
    component KeptMark: Label {
        objectName: "take-is-kept"
        visible: toolModel.hasTake && toolModel.isKept
        color: "#59c79e"
        font.pixelSize: 20
        text: Icons.star
        font.family: Icons.family
        ToolTip.visible: keptHover.hovered
        ToolTip.text: texts.takeIsKept
        HoverHandler { id: keptHover }
    }
    component KeptButton: Button {
        objectName: "take-kept"
        visible: toolModel.hasKept
        enabled: !toolModel.recording
        text: Icons.libraryMusic
        font.family: Icons.family
        ToolTip.visible: hovered
        ToolTip.text: texts.keptTakes
        onClicked: {
            if (root.keptDialog === null)
                return;
            const dialog = GlassRules.showDialog(root, root.keptDialog, true);
            if (dialog !== null)
                dialog.finished.connect(value => {
                    if (typeof value === "string" && value !== "")
                        toolModel.openKeptPressed(value);
                });
        }
    }
    component TakePicker: ComboBox {
        objectName: "take-pick"
        visible: toolModel.hasTakes
        implicitWidth: 260
        model: toolModel.takeLabels
        currentIndex: toolModel.takeIndex
        onActivated: (index) => toolModel.pick(index)
        delegate: ItemDelegate {
            required property int index
            required property string modelData
            width: 260
            contentItem: Label {
                textFormat: Text.PlainText
                elide: Text.ElideRight
                text: modelData
            }
        }
        contentItem: Label {
            leftPadding: 8
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            elide: Text.ElideRight
            text: parent.displayText
        }
    }
    component ClearButton: Button {
        objectName: "take-clear"
        visible: toolModel.hasTakes
        enabled: !toolModel.recording
        text: Icons.close
        font.family: Icons.family
        ToolTip.visible: hovered
        ToolTip.text: texts.takeClear
        onClicked: {
            const dialog = GlassRules.showDialog(root, clearDialog, true);
            if (dialog !== null)
                dialog.finished.connect(value => {
                    if (value === true)
                        toolModel.clear();
                });
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 0

        Loader {
            objectName: "take-toolbar"
            Layout.fillWidth: true
            sourceComponent: root.phone ? phoneBar : wideBar
        }

        RowLayout {
            objectName: "take-against-row"
            visible: toolModel.againstShown
            Layout.fillWidth: true
            CheckBox {
                objectName: "take-against"
                checked: toolModel.againstClick
                onToggled: toolModel.againstClick = checked
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 13
                color: Look.faint
                text: texts.againstClick(toolModel.tempo)
            }
        }

        Item {
            objectName: "take-content"
            Layout.topMargin: 10
            Layout.fillWidth: true
            Layout.fillHeight: true

            Label {
                objectName: "take-empty"
                visible: !toolModel.hasTake
                anchors.centerIn: parent
                width: Math.min(420, parent.width)
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pixelSize: 16
                color: Look.faint
                text: toolModel.recording ? texts.voiceSingToStart : texts.takeEmpty
            }

            RowLayout {
                objectName: "take-wide"
                visible: toolModel.hasTake && parent.width >= 900
                anchors.fill: parent
                spacing: 16
                Loader {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    active: parent.visible
                    sourceComponent: TakeEditor {
                        objectName: "take-editor"
                        tool: toolModel
                    }
                }
                Loader {
                    objectName: "take-report-slot"
                    Layout.preferredWidth: 360
                    Layout.fillHeight: true
                    active: parent.visible && root.reportPanel !== null
                    sourceComponent: root.reportPanel
                    onLoaded: if (item.hasOwnProperty("tool")) item.tool = toolModel
                }
            }

            Flickable {
                objectName: "take-report"
                visible: toolModel.hasTake && parent.width < 900
                anchors.fill: parent
                contentHeight: narrowColumn.implicitHeight
                clip: true
                ColumnLayout {
                    id: narrowColumn
                    width: parent.width
                    spacing: 12
                    Loader {
                        Layout.fillWidth: true
                        active: narrowColumn.parent.parent.visible
                        sourceComponent: TakeEditor {
                            objectName: "take-editor"
                            tool: toolModel
                            canvasHeight: 300
                        }
                    }
                    Loader {
                        objectName: "take-report-cards-slot"
                        Layout.fillWidth: true
                        active: root.reportCards !== null
                        sourceComponent: root.reportCards
                        onLoaded: if (item.hasOwnProperty("tool")) item.tool = toolModel
                    }
                }
            }
        }
    }

    Component {
        id: wideBar
        RowLayout {
            spacing: 0
            RecordButton { Layout.rightMargin: 12 }
            RecordingTime {}
            Item { Layout.fillWidth: true }
            RowLayout {
                spacing: 8
                KeepButton {}
                KeptMark {}
                KeptButton {}
                TakePicker {}
                ClearButton {}
            }
        }
    }
    Component {
        id: phoneBar
        Flow {
            spacing: 4
            RecordButton {}
            RecordingTime {}
            KeepButton {}
            KeptMark {}
            KeptButton {}
            TakePicker {}
            ClearButton {}
        }
    }

    Component {
        id: clearDialog
        ColumnLayout {
            id: clearContent
            width: Math.min(420, root.width - 32)
            spacing: 16
            Label {
                Layout.topMargin: 20
                Layout.leftMargin: 20
                font.pointSize: 16
                text: texts.takeClear
            }
            Label {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                wrapMode: Text.Wrap
                text: texts.takeClearAsk(toolModel.takeCount)
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.margins: 12
                Button {
                    objectName: "take-clear-cancel"
                    flat: true
                    text: texts.cancel
                    onClicked: clearContent.parent.dialog.done(false)
                }
                Button {
                    objectName: "take-clear-confirm"
                    text: texts.rigClear
                    onClicked: clearContent.parent.dialog.done(true)
                }
            }
        }
    }

    Label {
        id: told
        objectName: "take-told"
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
