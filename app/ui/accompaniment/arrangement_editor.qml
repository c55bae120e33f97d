pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The song plan editor of the accompaniment page's "Song plan" tab. Its model keeps the working
// plan; the fields are built from `fields` and `cards`, which change only with the generation, so
// that typing never rebuilds the field typed into.
ColumnLayout {
    id: editor
    // The app's rig controller, the arrangement book and the page's model (switches, export).
    property RigController rig: null
    property QtObject book: null
    property QtObject accompaniment: null
    readonly property ArrangementEditorModel model: editorModel

    spacing: 12

    ArrangementEditorModel {
        id: editorModel
        rig: editor.rig
        book: editor.book
        page: editor.accompaniment
        exportKey: midiButton
    }

    Texts { id: texts }

    Component.onCompleted: editorModel.start()

    // A one-line field of a number or a text, built afresh at each generation.
    component Field: ColumnLayout {
        id: field
        property alias label: caption.text
        property alias text: input.text
        property alias hint: input.placeholderText
        property string key
        signal edited(string text)
        spacing: 2
        Label { id: caption; color: Look.faint }
        TextField {
            id: input
            objectName: field.key
            Layout.fillWidth: true
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            onTextEdited: field.edited(text)
        }
    }

    Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: texts.arrangementIntro
    }

    // The plan row.
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        TextField {
            objectName: "arrangement-name"
            Layout.fillWidth: true
            placeholderText: texts.arrangementName
            text: editorModel.name
            onTextEdited: editorModel.name = text
        }
        Button {
            objectName: "arrangement-save"
            text: Icons.check + " " + texts.save
            onClicked: editorModel.savePressed()
        }
        // "Open" and the delete button come and go with the book; their room stays, so that no
        // button moves under the pointer when a save makes them appear.
        Item {
            implicitWidth: openButton.implicitWidth
            implicitHeight: openButton.implicitHeight
            Button {
                id: openButton
                objectName: "arrangement-open"
                anchors.fill: parent
                visible: editorModel.names.length > 0
                text: Icons.folderOpen + " " + texts.arrangementOpen
                ToolTip.visible: hovered
                ToolTip.text: texts.arrangementOpen
                onClicked: openMenu.open()
                Menu {
                    id: openMenu
                    scale: FixedCanvasBase.scale
                    transformOrigin: Popup.TopLeft
                    y: openButton.height
                    Repeater {
                        model: editorModel.names
                        MenuItem {
                            required property string modelData
                            text: modelData
                            onTriggered: editorModel.openNamed(modelData)
                        }
                    }
                }
            }
        }
        Item {
            implicitWidth: deleteButton.implicitWidth
            implicitHeight: deleteButton.implicitHeight
            Button {
                id: deleteButton
                objectName: "arrangement-delete"
                anchors.fill: parent
                visible: editorModel.canDelete
                text: Icons.close
                font.family: Icons.family
                ToolTip.visible: hovered
                ToolTip.text: editorModel.deleteText
                onClicked: editorModel.deletePressed()
            }
        }
        Button {
            objectName: "arrangement-new"
            text: texts.arrangementNew
            onClicked: editorModel.newPlan()
        }
    }

    // The plan-level fields.
    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        Field {
            key: "arrangement-tempo"
            Layout.fillWidth: true
            label: texts.toolsTempoBpm
            text: editorModel.fields.tempo ?? ""
            onEdited: (text) => editorModel.setTempo(text)
        }
        Field {
            key: "arrangement-beats"
            Layout.fillWidth: true
            label: texts.arrangementBeats
            text: editorModel.fields.beats ?? ""
            onEdited: (text) => editorModel.setBeats(text)
        }
        ColumnLayout {
            spacing: 2
            Label { text: texts.arrangementUnit; color: Look.faint }
            ComboBox {
                objectName: "arrangement-unit"
                model: [2, 4, 8, 16]
                displayText: "/" + currentValue
                currentIndex: model.indexOf(editorModel.fields.unit ?? 4)
                delegate: ItemDelegate {
                    required property int modelData
                    text: "/" + modelData
                }
                onActivated: (index) => editorModel.setUnit(model[index])
            }
        }
        Field {
            key: "arrangement-timing"
            Layout.fillWidth: true
            label: texts.arrangementTiming
            text: editorModel.fields.timing ?? ""
            onEdited: (text) => editorModel.setTiming(text)
        }
        Field {
            key: "arrangement-velocity"
            Layout.fillWidth: true
            label: texts.arrangementVelocity
            text: editorModel.fields.velocity ?? ""
            onEdited: (text) => editorModel.setVelocity(text)
        }
    }

    // One card a section.
    Repeater {
        objectName: "arrangement-cards"
        model: editorModel.cards
        delegate: Pane {
            id: card
            required property var modelData
            readonly property int index: modelData.index
            readonly property bool riff: modelData.style === "riff"
            objectName: "arrangement-card-" + index
            Layout.fillWidth: true
            padding: 10
            background: Rectangle {
                radius: 8
                color: Look.raised
                border.width: 2
                border.color: editorModel.selected === card.index ? Look.accent : Look.outline
            }
            TapHandler {
                gesturePolicy: TapHandler.DragThreshold
                grabPermissions: PointerHandler.ApprovesTakeOverByAnything
                onPressedChanged: if (pressed) editorModel.select(card.index)
            }
            contentItem: Flow {
                spacing: 8
                Field {
                    key: "arrangement-section-name-" + card.index
                    width: 160
                    label: texts.arrangementSectionName
                    text: card.modelData.name
                    onEdited: (text) => editorModel.setSectionName(card.index, text)
                }
                ColumnLayout {
                    spacing: 2
                    Label { text: texts.arrangementStyle; color: Look.faint }
                    ComboBox {
                        objectName: "arrangement-style-" + card.index
                        readonly property var styles: ["strum", "arpeggio", "riff"]
                        model: editorModel.styleLabels
                        currentIndex: styles.indexOf(card.modelData.style)
                        onActivated: (index) => editorModel.setSectionStyle(card.index, styles[index])
                    }
                }
                Field {
                    key: "arrangement-bars-" + card.index
                    width: 70
                    label: texts.arrangementBars
                    text: card.modelData.bars
                    onEdited: (text) => editorModel.setSectionBars(card.index, text)
                }
                Field {
                    key: "arrangement-repeats-" + card.index
                    width: 70
                    label: texts.arrangementRepeats
                    text: card.modelData.repeats
                    onEdited: (text) => editorModel.setSectionRepeats(card.index, text)
                }
                Field {
                    key: "arrangement-section-tempo-" + card.index
                    width: 90
                    label: texts.arrangementSectionTempo
                    hint: editorModel.tempoHint
                    text: card.modelData.tempo
                    onEdited: (text) => editorModel.setSectionTempo(card.index, text)
                }
                Field {
                    key: "arrangement-section-meter-" + card.index
                    width: 90
                    label: texts.arrangementSectionMeter
                    hint: editorModel.meterHint
                    text: card.modelData.meter
                    onEdited: (text) => editorModel.setSectionMeter(card.index, text)
                }
                ColumnLayout {
                    visible: card.riff
                    width: 420
                    spacing: 2
                    Label { text: texts.arrangementTab; color: Look.faint }
                    TextArea {
                        id: tabField
                        objectName: "arrangement-tab-" + card.index
                        Layout.fillWidth: true
                        Layout.preferredHeight: 4 * font.pixelSize * 1.5 + topPadding + bottomPadding
                        placeholderText: "6.5 6.7h 5.5/2 -/2"
                        text: card.modelData.tab
                        onTextChanged: if (activeFocus) editorModel.setSectionTab(card.index, text)
                        // Framed like the one-line fields beside it (a bare text area draws none).
                        background: Rectangle {
                            color: tabField.palette.base
                            border.width: tabField.activeFocus ? 2 : 1
                            border.color: tabField.activeFocus ? tabField.palette.highlight : tabField.palette.mid
                        }
                    }
                }
                ColumnLayout {
                    visible: !card.riff
                    spacing: 2
                    Label { text: texts.arrangementSubdivision; color: Look.faint }
                    ComboBox {
                        objectName: "arrangement-subdivision-" + card.index
                        model: [1, 2, 3, 4, 6, 8]
                        currentIndex: model.indexOf(card.modelData.subdivision)
                        onActivated: (index) => editorModel.setSectionSubdivision(card.index, model[index])
                    }
                }
                Field {
                    visible: !card.riff
                    key: "arrangement-chords-" + card.index
                    width: 260
                    label: texts.arrangementQuick
                    hint: "Am | F . G . | C"
                    text: card.modelData.chords
                    onEdited: (text) => editorModel.setSectionChords(card.index, text)
                }
                Field {
                    visible: !card.riff
                    key: "arrangement-pattern-" + card.index
                    width: 130
                    label: texts.arrangementPattern
                    hint: "D_DU_UDU"
                    text: card.modelData.pattern
                    onEdited: (text) => editorModel.setSectionPattern(card.index, text)
                }
                Field {
                    visible: !card.riff
                    key: "arrangement-accents-" + card.index
                    width: 130
                    label: texts.arrangementAccents
                    hint: ">...>..."
                    text: card.modelData.accents
                    onEdited: (text) => editorModel.setSectionAccents(card.index, text)
                }
                ToggleSwitch {
                    visible: !card.riff
                    objectName: "arrangement-mute-" + card.index
                    text: texts.arrangementPalmMute
                    checked: card.modelData.mute
                    onToggled: editorModel.setSectionMute(card.index, checked)
                }
                Button {
                    objectName: "arrangement-earlier-" + card.index
                    text: Icons.arrowUp
                    font.family: Icons.family
                    enabled: card.index >= 1
                    ToolTip.visible: hovered
                    ToolTip.text: texts.arrangementEarlier
                    onClicked: editorModel.move(card.index, -1)
                }
                Button {
                    objectName: "arrangement-later-" + card.index
                    text: Icons.arrowDown
                    font.family: Icons.family
                    enabled: card.index < card.modelData.count - 1
                    ToolTip.visible: hovered
                    ToolTip.text: texts.arrangementLater
                    onClicked: editorModel.move(card.index, 1)
                }
                Button {
                    objectName: "arrangement-remove-" + card.index
                    text: Icons.close
                    font.family: Icons.family
                    enabled: card.modelData.count >= 2
                    ToolTip.visible: hovered
                    ToolTip.text: editorModel.deleteText
                    onClicked: editorModel.remove(card.index)
                }
            }
        }
    }

    Button {
        objectName: "arrangement-add-section"
        text: "+ " + texts.arrangementAddSection
        onClicked: editorModel.addSection()
    }

    // The problems take the preview's place and keep its room, so that what stands below them
    // (the message, the transport row) does not move when a problem appears or goes.
    Item {
        id: outcome
        objectName: "arrangement-outcome"
        Layout.fillWidth: true
        property real kept: 0
        implicitHeight: Math.max(outcomeColumn.implicitHeight, kept)
        ColumnLayout {
            id: outcomeColumn
            width: parent.width
            spacing: 12
            onImplicitHeightChanged: if (editorModel.playable) outcome.kept = implicitHeight
            Repeater {
                model: editorModel.problems
                delegate: Label {
                    required property string modelData
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    color: Look.danger
                    text: modelData
                }
            }
            Label {
                objectName: "arrangement-more-problems"
                textFormat: Text.PlainText
                visible: editorModel.moreProblems.length > 0
                text: editorModel.moreProblems
            }

            // The preview.
            ColumnLayout {
                objectName: "arrangement-preview"
                visible: editorModel.playable
                Layout.fillWidth: true
                spacing: 4
                Label { text: editorModel.previewTitle; font.bold: true }
                Repeater {
                    model: editorModel.previewLines
                    delegate: Label {
                        required property string modelData
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Look.faint
                        text: modelData
                    }
                }
                ArrangementRoll {
                    objectName: "arrangement-roll"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 96
                    editor: editorModel
                    surface: Look.raised
                    band: Look.surface
                    primary: Look.accent
                    secondary: Look.signal
                    error: Look.danger
                }
                Label {
                    objectName: "arrangement-position"
                    textFormat: Text.PlainText
                    text: editorModel.positionText
                }
            }
        }
    }

    // The engine's refusal, in a slot of two lines that stays when it is empty.
    Label {
        objectName: "arrangement-message"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.max(implicitHeight, 2 * messageLine.height)
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        color: Look.danger
        text: editorModel.message
        FontMetrics { id: messageLine }
    }

    // The transport row.
    RowLayout {
        spacing: 8
        Button {
            id: playButton
            objectName: "arrangement-play"
            // As wide as the wider of its two texts, so that the buttons after it keep their places
            // when a plan that plays is changed.
            Layout.preferredWidth: Math.ceil(Math.max(playWords.advanceWidth, changeWords.advanceWidth)) + leftPadding + rightPadding
            text: (editorModel.updating ? Icons.refresh : Icons.play) + " " + editorModel.playText
            TextMetrics {
                id: playWords
                font: playButton.font
                text: Icons.play + " " + texts.playerPlay
            }
            TextMetrics {
                id: changeWords
                font: playButton.font
                text: Icons.refresh + " " + texts.arrangementUpdate
            }
            enabled: editorModel.playable
            highlighted: true
            onClicked: editorModel.playPressed()
        }
        Button {
            objectName: "arrangement-stop"
            text: Icons.stop + " " + texts.stop
            onClicked: editorModel.stopPressed()
        }
        Button {
            objectName: "arrangement-loop"
            checkable: true
            checked: editorModel.looping
            enabled: editorModel.loopEnabled
            text: editorModel.loopText
            onToggled: editorModel.loopToggled(checked)
        }
        Button {
            id: midiButton
            objectName: "arrangement-midi"
            text: Icons.download + " MIDI"
            enabled: editorModel.playable
            onClicked: editorModel.exportPressed()
        }
    }

    Label {
        objectName: "arrangement-no-transport"
        visible: editorModel.noTransport
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: texts.arrangementNoTransport
    }
    Label {
        objectName: "arrangement-no-audio"
        visible: editorModel.stalled
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Look.danger
        text: texts.arrangementNoAudio
    }

    // What the last MIDI file does not hold.
    ColumnLayout {
        objectName: "arrangement-limits"
        visible: editorModel.exportLimits.length > 0
        Layout.fillWidth: true
        spacing: 2
        Label { text: texts.midiLimitsTitle }
        Repeater {
            model: editorModel.exportLimits
            delegate: Label {
                required property string modelData
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: modelData
            }
        }
    }
}
