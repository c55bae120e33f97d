import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The take editor: the canvas (tap to set the position or pick a sung note, drag sideways to
// select), the overview strip, the lost-input text, the transport row and the phrase chips.
ColumnLayout {
    id: editor
    required property TakeToolModel tool
    // The canvas's height; below 0 it takes all the height left.
    property real canvasHeight: -1
    spacing: 0

    Texts { id: texts }

    OnCard {
        objectName: "take-canvas-card"
        Layout.fillWidth: true
        Layout.fillHeight: editor.canvasHeight < 0
        Layout.preferredHeight: editor.canvasHeight < 0 ? -1 : editor.canvasHeight
        Layout.minimumHeight: editor.canvasHeight < 0 ? 120 : editor.canvasHeight
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Look.surface
            clip: true
            TakeCanvas {
                id: canvas
                objectName: "take-canvas"
                anchors.fill: parent
                tool: editor.tool
                outline: Look.outline
                ink: Look.ink
                faint: Look.faint
                surface: Look.surface
                background: Theme.background
                accentInk: Look.accentInk
                signalInk: Look.signalInk
                signalText: Look.signalText
                danger: Look.danger
                MouseArea {
                    anchors.fill: parent
                    property real startX: 0
                    property real startY: 0
                    property bool dragging: false
                    onPressed: (mouse) => { startX = mouse.x; startY = mouse.y; dragging = false }
                    onPositionChanged: (mouse) => {
                        if (!dragging && Math.abs(mouse.x - startX) > 6 && Math.abs(mouse.x - startX) > Math.abs(mouse.y - startY)) {
                            dragging = true
                            editor.tool.dragStart(startX, width)
                        }
                        if (dragging)
                            editor.tool.dragMove(mouse.x, width)
                    }
                    onReleased: (mouse) => {
                        if (dragging)
                            editor.tool.dragEnd()
                        else
                            editor.tool.tap(mouse.x, mouse.y, width, height)
                        dragging = false
                    }
                }
            }
        }
    }

    TakeOverview {
        objectName: "take-overview"
        Layout.topMargin: 6
        Layout.fillWidth: true
        Layout.preferredHeight: 28
        tool: editor.tool
        outline: Look.outline
        ink: Look.ink
        faint: Look.faint
        surface: Look.surface
        background: Theme.background
        accentInk: Look.accentInk
        signalInk: Look.signalInk
        signalText: Look.signalText
        danger: Look.danger
        MouseArea {
            anchors.fill: parent
            onReleased: (mouse) => editor.tool.overviewAt(mouse.x, width)
            onPositionChanged: (mouse) => { if (pressed) editor.tool.overviewAt(mouse.x, width) }
        }
    }

    Label {
        objectName: "take-gaps"
        visible: editor.tool.gapsText !== ""
        Layout.topMargin: 4
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: "#ff8a80"
        text: editor.tool.gapsText
    }

    Flow {
        objectName: "take-transport"
        Layout.topMargin: 6
        Layout.fillWidth: true
        spacing: 4
        Button {
            objectName: "take-play"
            text: editor.tool.playing ? Icons.stop + "  " + texts.stop : Icons.play + "  " + texts.keptPlay
            onClicked: editor.tool.playPressed()
        }
        Button {
            objectName: "take-loop"
            checkable: true
            checked: editor.tool.loop
            text: Icons.repeat + "  " + texts.audioLoop
            onToggled: editor.tool.loop = checked
        }
        Button {
            objectName: "take-to-start"
            text: Icons.first
            font.family: Icons.family
            ToolTip.visible: hovered
            ToolTip.text: texts.takeToStart
            onClicked: editor.tool.toStart()
        }
        Button {
            objectName: "take-zoom-in"
            text: "+"
            ToolTip.visible: hovered
            ToolTip.text: texts.takeZoomIn
            onClicked: editor.tool.zoomIn()
        }
        Button {
            objectName: "take-zoom-out"
            text: "\u2212"
            enabled: editor.tool.zoomed
            ToolTip.visible: hovered
            ToolTip.text: texts.takeZoomOut
            onClicked: editor.tool.zoomOut()
        }
        Button {
            objectName: "take-zoom-selection"
            text: "[ ]"
            enabled: editor.tool.hasSelection
            ToolTip.visible: hovered
            ToolTip.text: texts.takeZoomSelection
            onClicked: editor.tool.zoomSelection()
        }
        Button {
            objectName: "take-fit"
            text: Icons.fit
            font.family: Icons.family
            enabled: editor.tool.zoomed
            ToolTip.visible: hovered
            ToolTip.text: texts.takeFit
            onClicked: editor.tool.wholeTake()
        }
        Button {
            objectName: "take-annotate"
            text: Icons.edit
            font.family: Icons.family
            ToolTip.visible: hovered
            ToolTip.text: texts.takeAnnotate
            onClicked: {
                const dialog = GlassRules.showDialog(editor, annotationDialog, true);
                if (dialog !== null)
                    dialog.finished.connect(value => {
                        if (typeof value === "string")
                            editor.tool.annotate(value);
                    });
            }
        }
        Repeater {
            model: texts.french ? ["Notes", "Hauteur", "Registre", "Remarques"] : ["Notes", "Pitch", "Register", "Remarks"]
            Button {
                required property int index
                required property string modelData
                objectName: "take-layer-" + index
                checkable: true
                checked: editor.tool.layerStates[index] === true
                text: modelData
                onToggled: editor.tool.toggleLayer(index)
            }
        }
        Label {
            objectName: "take-where"
            leftPadding: 8
            height: 40
            verticalAlignment: Text.AlignVCenter
            textFormat: Text.PlainText
            font.pixelSize: 13
            color: Look.faint
            text: editor.tool.whereText
        }
    }

    Flickable {
        objectName: "take-phrases"
        visible: editor.tool.phraseCount >= 2
        Layout.topMargin: 4
        Layout.fillWidth: true
        Layout.preferredHeight: visible ? phraseRow.implicitHeight : 0
        contentWidth: phraseRow.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        clip: true
        Row {
            id: phraseRow
            spacing: 6
            Label {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                font: Theme.label
                color: Look.faint
                text: texts.takePhrases + "  "
            }
            Repeater {
                model: editor.tool.phraseCount
                Button {
                    required property int index
                    objectName: "take-phrase-" + index
                    text: texts.takePhrase(index + 1)
                    onClicked: editor.tool.selectPhrase(index)
                }
            }
        }
    }

    Component {
        id: annotationDialog
        ColumnLayout {
            id: annotationContent
            width: Math.min(420, editor.width - 32)
            spacing: 12
            Label {
                Layout.topMargin: 20
                Layout.leftMargin: 20
                font.pointSize: 16
                text: texts.takeAnnotation
            }
            TextField {
                id: annotationText
                objectName: "take-annotation-text"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                placeholderText: texts.takeAnnotationHint
                focus: true
                Component.onCompleted: forceActiveFocus()
                onAccepted: annotationContent.parent.dialog.done(text)
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.margins: 12
                Button {
                    objectName: "take-annotation-cancel"
                    flat: true
                    text: texts.cancel
                    onClicked: annotationContent.parent.dialog.done(undefined)
                }
                Button {
                    objectName: "take-annotation-save"
                    text: texts.save
                    onClicked: annotationContent.parent.dialog.done(annotationText.text)
                }
            }
        }
    }
}
