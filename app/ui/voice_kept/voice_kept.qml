import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The kept takes dialog's content (shown with showAppDialog): one unfolding card per kept take,
// newest first. Play closes the dialog with the voice's id; Close or a tap outside with nothing.
// Deleting asks first, then hands the id to deleteVoice; the dialog stays open.
ColumnLayout {
    id: content
    objectName: "kept-takes"
    // The "takes" VoiceShelf.
    property QtObject shelf: null
    signal deleteVoice(string voiceId)
    readonly property KeptTakesModel model: keptModel

    function finish(value) {
        if (content.parent !== null && content.parent.dialog !== undefined && content.parent.dialog !== null)
            content.parent.dialog.done(value);
    }

    width: 520
    spacing: 12

    KeptTakesModel {
        id: keptModel
        shelf: content.shelf
    }
    Texts { id: texts }

    Label {
        Layout.topMargin: 20
        Layout.leftMargin: 20
        font.pointSize: 16
        textFormat: Text.PlainText
        color: Theme.ink
        text: texts.keptTakes
    }

    Label {
        objectName: "kept-none"
        visible: keptModel.empty
        Layout.leftMargin: 20
        textFormat: Text.PlainText
        color: Theme.faint
        text: texts.keptNone
    }

    ScrollView {
        objectName: "kept-list"
        visible: !keptModel.empty
        Layout.fillWidth: true
        Layout.leftMargin: 12
        Layout.rightMargin: 12
        Layout.preferredHeight: Math.min(cards.implicitHeight, 440)
        contentWidth: availableWidth
        clip: true
        ColumnLayout {
            id: cards
            width: parent.width
            spacing: 0
            Repeater {
                model: keptModel.cards
                delegate: Rectangle {
                    id: card
                    required property var modelData
                    objectName: "kept-" + card.modelData.id
                    Layout.fillWidth: true
                    Layout.bottomMargin: 8
                    implicitHeight: cardColumn.implicitHeight
                    radius: 8
                    color: Theme.surface
                    ColumnLayout {
                        id: cardColumn
                        width: parent.width
                        spacing: 0
                        ItemDelegate {
                            objectName: "kept-open-" + card.modelData.id
                            Layout.fillWidth: true
                            onClicked: keptModel.toggle(card.modelData.id)
                            contentItem: RowLayout {
                                spacing: 12
                                PeaksPainter {
                                    objectName: "kept-peaks-" + card.modelData.id
                                    Layout.preferredWidth: 72
                                    Layout.preferredHeight: 28
                                    peaks: card.modelData.peaks
                                    ink: Theme.faint
                                }
                                ColumnLayout {
                                    Layout.fillWidth: true
                                    spacing: 2
                                    Label {
                                        Layout.fillWidth: true
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                        color: Theme.ink
                                        text: card.modelData.stamp
                                    }
                                    Label {
                                        objectName: "kept-summary-" + card.modelData.id
                                        Layout.fillWidth: true
                                        elide: Text.ElideRight
                                        textFormat: Text.PlainText
                                        font.pointSize: 12
                                        color: Theme.faint
                                        text: card.modelData.summary
                                    }
                                }
                                Label {
                                    textFormat: Text.PlainText
                                    color: Theme.faint
                                    text: card.modelData.expanded ? Icons.expandLess : Icons.expandMore
                                    font.family: Icons.family
                                }
                            }
                        }
                        ColumnLayout {
                            visible: card.modelData.expanded
                            Layout.fillWidth: true
                            Layout.leftMargin: 16
                            Layout.rightMargin: 16
                            Layout.bottomMargin: 12
                            spacing: 8
                            Label {
                                visible: !card.modelData.analysed
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                color: Theme.faint
                                text: texts.referencesNotAnalysed
                            }
                            MeasureList {
                                objectName: "kept-measures-" + card.modelData.id
                                visible: card.modelData.analysed
                                Layout.fillWidth: true
                                rows: card.modelData.measures
                            }
                            Row {
                                spacing: 8
                                Button {
                                    objectName: "kept-play-" + card.modelData.id
                                    highlighted: true
                                    text: Icons.play + "  " + texts.keptPlay
                                    onClicked: content.finish(card.modelData.id)
                                }
                                Button {
                                    objectName: "kept-delete-" + card.modelData.id
                                    flat: true
                                    text: Icons.close + "  " + texts.accountDeleteConfirm
                                    onClicked: content.askDelete(card.modelData.id)
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.margins: 12
        Button {
            objectName: "kept-close"
            flat: true
            text: texts.close
            onClicked: content.finish(undefined)
        }
    }

    function askDelete(voiceId) {
        const dialog = GlassRules.showDialog(content, confirmDelete, true);
        if (dialog !== null)
            dialog.finished.connect(value => {
                if (value === true)
                    content.deleteVoice(voiceId);
            });
    }

    Component {
        id: confirmDelete
        ColumnLayout {
            id: confirm
            width: 420
            spacing: 16
            Label {
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                text: texts.keptDeleteAsk
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.margins: 12
                Button {
                    objectName: "kept-delete-cancel"
                    flat: true
                    text: texts.cancel
                    onClicked: confirm.parent.dialog.done(false)
                }
                Button {
                    objectName: "kept-delete-confirm"
                    highlighted: true
                    text: texts.accountDeleteConfirm
                    onClicked: confirm.parent.dialog.done(true)
                }
            }
        }
    }
}
