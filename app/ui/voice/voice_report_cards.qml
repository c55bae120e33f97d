pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// One card of the report panel, drawn from one row of a ReportPanelModel: a titled list of rows,
// the remarks card, the reference card, the annotations card, or a line of the panel (the
// analysing line, the gesture hint). Taps and choices go to the panel model.
Item {
    id: card
    required property int index
    required property string kind
    required property string key
    required property string title
    required property var rows
    required property string text
    required property var remarks
    required property var reference
    required property var annotations
    // The model the card comes from; its invokables take the card's taps.
    property ReportPanelModel panel

    objectName: card.key
    implicitWidth: 360
    implicitHeight: (card.kind === "analysing" || card.kind === "gestures" ? line.implicitHeight
                                                                          : surface.implicitHeight) + 8

    component Faint: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        font.pointSize: 9
        color: surface.Look.faint
    }

    // The analysing line and the gesture hint stand outside any card.
    RowLayout {
        id: line
        visible: card.kind === "analysing" || card.kind === "gestures"
        width: card.width
        spacing: 8
        BusyIndicator {
            visible: card.kind === "analysing"
            running: visible
            Layout.preferredWidth: 20
            Layout.preferredHeight: 20
        }
        Label {
            objectName: card.key + "-text"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: card.text
            font.pointSize: card.kind === "gestures" ? 9 : 11
            color: card.kind === "gestures" ? Look.faint : Look.ink
        }
    }

    OnCard {
        id: surface
        visible: !line.visible
        width: card.width
        implicitHeight: body.implicitHeight + 24

        Rectangle {
            width: surface.width
            height: surface.height
            radius: 10
            color: surface.Look.surface
            border.color: surface.Look.outline

            ColumnLayout {
                id: body
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 6

                Label {
                    objectName: card.key + "-title"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 4
                    textFormat: Text.PlainText
                    text: card.title
                    elide: Text.ElideRight
                    font: surface.Look.label
                    color: surface.Look.labelColour
                }

                // ---- rows ----
                Repeater {
                    model: card.kind === "rows" ? card.rows : []
                    delegate: RowLayout {
                        id: rowLine
                        required property var modelData
                        required property int index
                        objectName: card.key + "-row-" + rowLine.index
                        Layout.fillWidth: true
                        spacing: 8
                        ColumnLayout {
                            visible: rowLine.modelData.label !== ""
                            Layout.fillWidth: true
                            spacing: 1
                            Label {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                text: rowLine.modelData.label
                                color: surface.Look.ink
                            }
                            Faint {
                                visible: rowLine.modelData.hasHint
                                text: rowLine.modelData.hint
                            }
                        }
                        Label {
                            objectName: card.key + "-value-" + rowLine.index
                            visible: rowLine.modelData.label !== ""
                            Layout.alignment: Qt.AlignRight | Qt.AlignTop
                            horizontalAlignment: Text.AlignRight
                            textFormat: Text.PlainText
                            text: rowLine.modelData.value
                            font.bold: true
                            color: (surface.Look.ink, card.panel ? card.panel.rowInk(rowLine, rowLine.modelData.ink)
                                                                 : surface.Look.ink)
                        }
                        Label {
                            visible: rowLine.modelData.label === ""
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: rowLine.modelData.value
                            color: surface.Look.ink
                        }
                    }
                }

                // ---- remarks ----
                ComboBox {
                    id: styles
                    objectName: card.kind === "remarks" ? "take-style" : ""
                    visible: card.kind === "remarks"
                    Layout.fillWidth: true
                    model: card.kind === "remarks" ? card.remarks.styles : []
                    currentIndex: card.kind === "remarks" ? card.remarks.chosen : -1
                    onActivated: index => card.panel.chooseStyle(index)
                }
                Faint {
                    objectName: card.kind === "remarks" ? "take-thresholds" : ""
                    visible: card.kind === "remarks"
                    text: card.kind === "remarks" ? card.remarks.thresholds : ""
                }
                Label {
                    visible: card.kind === "remarks"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: card.kind === "remarks" ? card.remarks.count : ""
                    color: surface.Look.ink
                }
                Repeater {
                    model: card.kind === "remarks" ? card.remarks.tiles : []
                    delegate: ItemDelegate {
                        id: remark
                        required property var modelData
                        required property int index
                        objectName: "take-remark-" + remark.index
                        Layout.fillWidth: true
                        padding: 4
                        onClicked: card.panel.tapRemark(remark.index)
                        contentItem: RowLayout {
                            spacing: 8
                            ReportIcon {
                                Layout.preferredWidth: 20
                                Layout.preferredHeight: 20
                                Layout.alignment: Qt.AlignTop
                                name: ["thumb-up", "tool", "ear"][remark.modelData.kind]
                                color: (surface.Look.ink, card.panel.remarkInk(remark, remark.modelData.kind, true))
                            }
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                Label {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    textFormat: Text.PlainText
                                    text: remark.modelData.title
                                    color: (surface.Look.ink, card.panel.remarkInk(remark, remark.modelData.kind, false))
                                }
                                Faint {
                                    text: remark.modelData.detail
                                }
                            }
                            ToolButton {
                                objectName: "take-remark-keep-" + remark.index
                                Layout.alignment: Qt.AlignTop
                                implicitWidth: 28
                                implicitHeight: 28
                                ToolTip.visible: hovered
                                ToolTip.text: card.panel.french ? "Garder en annotation" : "Keep as a note"
                                onClicked: card.panel.keepRemark(remark.index)
                                contentItem: ReportIcon {
                                    name: "bookmark"
                                    color: surface.Look.faint
                                }
                            }
                        }
                    }
                }
                Faint {
                    visible: card.kind === "remarks"
                    text: card.kind === "remarks" ? card.remarks.caution : ""
                }

                // ---- reference ----
                ComboBox {
                    id: pick
                    objectName: card.kind === "reference" ? "take-reference-pick" : ""
                    visible: card.kind === "reference"
                    Layout.fillWidth: true
                    model: card.kind === "reference" ? card.reference.items : []
                    currentIndex: card.kind === "reference" ? card.reference.picked : -1
                    onActivated: index => card.panel.pickReference(index)
                    contentItem: Text {
                        leftPadding: 8
                        rightPadding: pick.indicator.width + 8
                        verticalAlignment: Text.AlignVCenter
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        text: pick.displayText
                        color: surface.Look.ink
                    }
                    delegate: ItemDelegate {
                        id: choice
                        required property var modelData
                        required property int index
                        width: pick.width
                        highlighted: pick.highlightedIndex === choice.index
                        contentItem: Text {
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            text: choice.modelData
                            color: surface.Look.ink
                        }
                    }
                }
                Faint {
                    objectName: card.kind === "reference" ? "take-reference-hint" : ""
                    visible: card.kind === "reference" && card.reference.picked === 0
                    color: Look.faint
                    text: card.kind === "reference" ? card.reference.hint : ""
                }
                Faint {
                    objectName: card.kind === "reference" ? "take-reference-columns" : ""
                    visible: card.kind === "reference" && card.reference.picked > 0
                    color: Look.faint
                    text: card.kind === "reference" ? card.reference.columns : ""
                }
                Repeater {
                    model: card.kind === "reference" ? card.reference.lines : []
                    delegate: RowLayout {
                        id: compared
                        required property var modelData
                        objectName: compared.modelData.key
                        Layout.fillWidth: true
                        spacing: 8
                        Label {
                            Layout.fillWidth: true
                            Layout.topMargin: compared.modelData.heading ? 4 : 0
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: compared.modelData.label
                            font.bold: compared.modelData.heading
                            color: Look.ink
                        }
                        Label {
                            visible: !compared.modelData.heading
                            horizontalAlignment: Text.AlignRight
                            textFormat: Text.PlainText
                            text: compared.modelData.values
                            color: Look.ink
                        }
                    }
                }
                Label {
                    visible: card.kind === "reference"
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: card.kind === "reference" ? card.reference.caution : ""
                    font.pointSize: 8
                    color: Look.faint
                }

                // ---- annotations ----
                Repeater {
                    model: card.kind === "annotations" ? card.annotations : []
                    delegate: ItemDelegate {
                        id: note
                        required property var modelData
                        required property int index
                        objectName: "take-annotation-" + note.index
                        Layout.fillWidth: true
                        padding: 4
                        onClicked: card.panel.tapAnnotation(note.index)
                        contentItem: RowLayout {
                            spacing: 8
                            ColumnLayout {
                                Layout.fillWidth: true
                                spacing: 1
                                Label {
                                    objectName: "take-annotation-text-" + note.index
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    textFormat: Text.PlainText
                                    text: note.modelData.text
                                    color: surface.Look.ink
                                }
                                Faint {
                                    text: note.modelData.when
                                }
                            }
                            ToolButton {
                                objectName: "take-annotation-delete-" + note.index
                                implicitWidth: 28
                                implicitHeight: 28
                                ToolTip.visible: hovered
                                ToolTip.text: card.panel.french ? "Supprimer" : "Delete"
                                onClicked: card.panel.deleteAnnotation(note.index)
                                contentItem: ReportIcon {
                                    name: "close"
                                    color: surface.Look.faint
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
