pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The fretboard explorer in one scrolling list: the choices, the tuning box, the tuning line, the
// necks (the whole neck, or one per position), the degree tags, the modes and the hints.
// FretboardToolModel holds the rules and texts; the inputs are read once, when the tool is made.
Item {
    id: tool
    property int root: 0
    property int pattern: 0
    property int system: 0   // 0 whole neck, 1 CAGED, 2 three notes per string, 3 chord shapes
    property int position: 0
    property var tuning: []  // the open strings' names from the lowest; empty: Standard
    property int capo: 0
    property int firstFret: 0
    property int lastFret: 17
    property var controls: undefined  // the free control names; undefined: all free
    readonly property FretboardToolModel model: toolModel
    // The window's size is read too, so the rule is asked again when the window changes.
    readonly property bool phone: Window.width + Window.height >= 0 && tool.FixedCanvasBase.phone
    readonly property bool neckRowShown: !phone || toolModel.expanded

    implicitWidth: 760
    implicitHeight: column.implicitHeight + 32

    FretboardToolModel {
        id: toolModel
        initialRoot: tool.root
        initialPattern: tool.pattern
        initialSystem: tool.system
        initialPosition: tool.position
        initialTuning: tool.tuning
        initialCapo: tool.capo
        initialFirstFret: tool.firstFret
        initialLastFret: tool.lastFret
        controls: tool.controls
    }
    Texts { id: texts }

    component Label: Text {
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: tool.Look.label
        color: tool.Look.labelColour
    }
    component Choice: ComboBox {
        implicitContentWidthPolicy: ComboBox.WidestText
    }
    // A coloured pill with a label.
    component Tag: Rectangle {
        id: tag
        property string label
        property bool border: false
        implicitWidth: tagText.implicitWidth + 20
        implicitHeight: tagText.implicitHeight + 10
        radius: height / 2
        Rectangle {
            anchors.fill: parent
            visible: tag.border
            color: "transparent"
            radius: tag.radius
            border.width: 2.5
            border.color: "#1a1613"
        }
        Text {
            id: tagText
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: tag.label
            font.bold: true
            color: "#1a1613"
        }
    }

    Flickable {
        id: list
        objectName: "fretboard-list"
        anchors.fill: parent
        contentWidth: width
        contentHeight: column.implicitHeight + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: list.width - 32
            spacing: 12

            Flow {
                id: choices
                objectName: "fretboard-choices"
                Layout.fillWidth: true
                spacing: 18

                Choice {
                    objectName: "fretboard-root"
                    width: Math.max(44, implicitWidth)
                    model: toolModel.rootLabels
                    currentIndex: toolModel.root
                    enabled: toolModel.freeControls.root
                    onActivated: index => toolModel.chooseRoot(index)
                }
                Choice {
                    objectName: "fretboard-pattern"
                    model: toolModel.patternLabels
                    currentIndex: toolModel.pattern
                    enabled: toolModel.freeControls.pattern
                    onActivated: index => toolModel.choosePattern(index)
                }
                Choice {
                    objectName: "fretboard-system"
                    model: toolModel.systemLabels
                    currentIndex: toolModel.system
                    enabled: toolModel.freeControls.system
                    onActivated: index => toolModel.chooseSystem(index)
                }
                Button {
                    id: neckSettings
                    objectName: "fretboard-neck-settings"
                    visible: tool.phone
                    text: toolModel.neckSettings + "  " + (toolModel.expanded ? Icons.expandLess : Icons.expandMore)
                    onClicked: toolModel.expanded = !toolModel.expanded
                }
                // On a phone the neck settings open on a row of their own.
                Item {
                    visible: tool.phone && toolModel.expanded
                    width: choices.width
                    height: 0
                }
                Choice {
                    objectName: "fretboard-capo"
                    visible: tool.neckRowShown
                    model: toolModel.capoLabels
                    currentIndex: toolModel.capo
                    enabled: toolModel.freeControls.capo
                    onActivated: index => toolModel.chooseCapo(index)
                }
                Choice {
                    objectName: "fretboard-tuning"
                    visible: tool.neckRowShown
                    model: toolModel.tuningLabels
                    currentIndex: toolModel.tuningIndex
                    enabled: toolModel.freeControls.tuning
                    onActivated: index => toolModel.chooseTuning(index)
                }
                Choice {
                    objectName: "fretboard-first-fret"
                    visible: tool.neckRowShown
                    model: toolModel.firstFretLabels
                    currentIndex: toolModel.firstFret
                    enabled: toolModel.freeControls.frets
                    onActivated: index => toolModel.chooseFirstFret(index)
                }
                Choice {
                    objectName: "fretboard-last-fret"
                    visible: tool.neckRowShown
                    model: toolModel.lastFretLabels
                    currentIndex: toolModel.lastFret - toolModel.firstFret - 1
                    enabled: toolModel.freeControls.frets
                    onActivated: index => toolModel.chooseLastFretIndex(index)
                }
            }

            ColumnLayout {
                objectName: "fretboard-tuning-box"
                visible: toolModel.otherTuning && toolModel.freeControls.tuning && tool.neckRowShown
                spacing: 4
                Label { text: texts.toolsTuningNotes }
                TextField {
                    objectName: "fretboard-tuning-notes"
                    Layout.preferredWidth: 360
                    text: toolModel.tuningText
                    onTextEdited: toolModel.writeTuning(text)
                }
                Text {
                    objectName: "fretboard-tuning-invalid"
                    visible: toolModel.invalidTuning
                    textFormat: Text.PlainText
                    text: texts.toolsTuningInvalid
                    color: tool.Look.danger
                }
            }

            Label {
                objectName: "tool-set-by-lesson"
                Layout.fillWidth: true
                visible: text !== ""
                text: toolModel.setByLesson
            }
            Label {
                objectName: "fretboard-tuning-line"
                Layout.fillWidth: true
                text: toolModel.tuningLine
            }

            FretboardView {
                objectName: "fretboard-neck"
                visible: toolModel.systemNeck
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                strings: toolModel.strings
                notes: toolModel.systemNeck ? toolModel.neckNotes : []
                firstFret: toolModel.firstFret
                frets: toolModel.lastFret - toolModel.firstFret
            }

            Repeater {
                id: positions
                model: toolModel.hasPositions ? toolModel.positionNecks : []
                delegate: ColumnLayout {
                    id: positionBox
                    required property int index
                    required property var modelData
                    readonly property Item caption: captionText
                    objectName: "fretboard-position-" + index
                    Layout.fillWidth: true
                    Layout.bottomMargin: 16
                    spacing: 6
                    Text {
                        id: captionText
                        objectName: "fretboard-caption-" + positionBox.index
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: positionBox.modelData.caption
                        font.pointSize: 11
                        font.letterSpacing: 0.6
                        font.bold: positionBox.modelData.highlighted
                        color: positionBox.modelData.highlighted ? "#ffb84a" : tool.Look.labelColour
                    }
                    FretboardView {
                        Layout.fillWidth: true
                        Layout.preferredHeight: implicitHeight
                        strings: toolModel.strings
                        notes: positionBox.modelData.notes
                        firstFret: toolModel.firstFret
                        frets: toolModel.lastFret - toolModel.firstFret
                        fretFocus: positionBox.modelData.focus
                    }
                }
            }

            Label {
                objectName: "fretboard-no-positions"
                Layout.fillWidth: true
                visible: text !== ""
                text: toolModel.noPositionsMessage
            }

            Flow {
                objectName: "fretboard-degrees"
                Layout.fillWidth: true
                spacing: 6
                Repeater {
                    model: toolModel.degreeTags
                    delegate: Item {
                        id: degreeBox
                        required property var modelData
                        width: degreeTag.width + 4
                        height: degreeTag.height
                        Tag {
                            id: degreeTag
                            objectName: "fretboard-degree-" + degreeBox.modelData.semitone
                            label: degreeBox.modelData.label
                            color: degreeBox.modelData.colour
                            border: degreeBox.modelData.border
                        }
                    }
                }
            }

            ColumnLayout {
                objectName: "fretboard-modes"
                visible: toolModel.hasModes
                Layout.fillWidth: true
                spacing: 6
                Text {
                    objectName: "fretboard-mode-line"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: toolModel.modeLine
                    color: tool.Look.ink
                }
                Label { Layout.fillWidth: true; text: toolModel.characteristicLine }
                Label { Layout.fillWidth: true; text: texts.toolsSameNotes }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: toolModel.modeChoices
                        delegate: Item {
                            id: modeBox
                            required property var modelData
                            width: modeButton.width + 2
                            height: modeButton.height
                            Button {
                                id: modeButton
                                objectName: "fretboard-mode-" + modeBox.modelData.mode
                                text: modeBox.modelData.label
                                checkable: false
                                highlighted: modeBox.modelData.selected
                                enabled: toolModel.freeControls.modes
                                onClicked: toolModel.chooseMode(modeBox.modelData.mode)
                            }
                        }
                    }
                }
            }

            Label {
                objectName: "fretboard-positions-hint"
                Layout.fillWidth: true
                visible: toolModel.hasPositions
                text: texts.toolsPositionsHint
            }
            Label {
                objectName: "fretboard-legend"
                Layout.fillWidth: true
                text: texts.toolsFretboardLegend
            }
        }
    }

    // The caption of the highlighted position, when there is one.
    function highlightedCaption() {
        for (let i = 0; i < positions.count; ++i) {
            const box = positions.itemAt(i)
            if (box !== null && box.modelData.highlighted)
                return box.caption
        }
        return null
    }
    // Brings the caption to the top of this list and of every list around the tool, as far as
    // they scroll.
    function scrollToHighlight() {
        const caption = highlightedCaption()
        if (caption === null)
            return
        for (let at = list; at !== null; at = at.parent) {
            if (at.contentY === undefined || at.contentHeight === undefined || at.contentItem === undefined)
                continue
            const top = caption.mapToItem(at.contentItem, 0, 0).y
            const most = Math.max(0, at.contentHeight - at.height)
            at.contentY = Math.max(0, Math.min(top, most))
        }
    }
    // After the first frame, once the list is laid out.
    Timer {
        id: firstFrame
        interval: 50
        onTriggered: tool.scrollToHighlight()
    }
    Component.onCompleted: {
        if (toolModel.position > 0)
            firstFrame.start()
    }
}
