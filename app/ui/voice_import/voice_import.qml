import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The voice import page, over the voice page: where sessions can be found, the two open buttons,
// then the stems (or the corpus voices) of what was opened, and the Add bar. It closes with the
// number of voices added, or with nothing by its back button.
Item {
    id: importPage
    objectName: "voice-import"
    required property RigController rig
    property QtObject shelf: null
    // The ReferenceStyle the added voices get.
    property int style: 0
    signal closed(var count)
    readonly property VoiceImportPageModel model: importModel

    VoiceImportPageModel {
        id: importModel
        rig: importPage.rig
        shelf: importPage.shelf
        Component.onCompleted: importModel.style = importPage.style
        onFinished: (count) => importPage.closed(count)
    }
    Texts { id: texts }

    // Taps do not reach the page below.
    MouseArea { anchors.fill: parent }

    StudioBackdrop {
        anchors.fill: parent
        page: Component {
            Item {
                GlassBar {
                    id: bar
                    objectName: "import-bar"
                    anchors.left: parent.left
                    anchors.right: parent.right
                    title: texts.importTitle
                    leading: Component {
                        ToolButton {
                            objectName: "import-back"
                            text: Icons.arrowBack
                            font.family: Icons.family
                            onClicked: importPage.closed(undefined)
                        }
                    }
                }

                ScrollView {
                    id: scroll
                    objectName: "import-list"
                    anchors.top: bar.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: addBar.visible ? addBar.top : parent.bottom
                    contentWidth: availableWidth
                    clip: true
                    ColumnLayout {
                        width: scroll.availableWidth - 32
                        x: 16
                        spacing: 12

                        Rectangle {
                            objectName: "import-where"
                            Layout.fillWidth: true
                            Layout.topMargin: 16
                            implicitHeight: whereColumn.implicitHeight + 24
                            radius: 12
                            color: Look.surface
                            ColumnLayout {
                                id: whereColumn
                                x: 12
                                y: 12
                                width: parent.width - 24
                                spacing: 6
                                Label {
                                    textFormat: Text.PlainText
                                    font: Theme.label
                                    color: Theme.labelColour
                                    text: texts.importWhereTitle.toUpperCase()
                                }
                                Label {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    lineHeight: 1.4
                                    textFormat: Text.PlainText
                                    color: Look.ink
                                    text: texts.importWhere
                                }
                                Button {
                                    objectName: "import-catalogue"
                                    flat: true
                                    text: texts.importCatalogue + "  " + Icons.openInNew
                                    onClicked: importModel.openCatalogue()
                                }
                                TextEdit {
                                    objectName: "import-address"
                                    Layout.fillWidth: true
                                    readOnly: true
                                    selectByMouse: true
                                    wrapMode: TextEdit.WrapAnywhere
                                    textFormat: TextEdit.PlainText
                                    font.pointSize: 10
                                    color: Look.faint
                                    text: importModel.address
                                }
                                Label {
                                    Layout.fillWidth: true
                                    wrapMode: Text.Wrap
                                    textFormat: Text.PlainText
                                    font.pointSize: 10
                                    color: Look.faint
                                    text: texts.importTerms
                                }
                            }
                        }

                        Flow {
                            Layout.fillWidth: true
                            spacing: 8
                            Button {
                                objectName: "import-zip"
                                highlighted: true
                                enabled: !importModel.opening
                                text: texts.importZip
                                onClicked: importModel.openZipPressed()
                            }
                            Button {
                                objectName: "import-wav"
                                enabled: !importModel.opening
                                text: texts.importWav
                                onClicked: importModel.openWavsPressed()
                            }
                        }

                        BusyIndicator {
                            objectName: "import-opening"
                            visible: importModel.opening
                            running: visible
                        }

                        // A corpus.
                        Label {
                            objectName: "import-corpus-title"
                            visible: importModel.opened && !importModel.opening && importModel.corpus
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            font.weight: Font.DemiBold
                            color: Look.ink
                            text: importModel.corpusLine
                        }
                        Repeater {
                            model: importModel.opening ? [] : importModel.corpusRows
                            delegate: Rectangle {
                                id: entry
                                required property var modelData
                                required property int index
                                objectName: entry.modelData.key
                                Layout.fillWidth: true
                                implicitHeight: entryRow.implicitHeight + 12
                                radius: 8
                                color: Look.surface
                                RowLayout {
                                    id: entryRow
                                    x: 8
                                    y: 6
                                    width: parent.width - 16
                                    spacing: 8
                                    CheckBox {
                                        objectName: "import-corpus-check-" + entry.modelData.id
                                        checked: entry.modelData.chosen
                                        enabled: !entry.modelData.held
                                        onToggled: importModel.toggleCorpus(entry.index)
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Label {
                                            Layout.fillWidth: true
                                            elide: Text.ElideRight
                                            textFormat: Text.PlainText
                                            color: Look.ink
                                            text: entry.modelData.name
                                        }
                                        Label {
                                            objectName: "import-corpus-subtitle-" + entry.modelData.id
                                            Layout.fillWidth: true
                                            wrapMode: Text.Wrap
                                            textFormat: Text.PlainText
                                            font.pointSize: 10
                                            color: Look.faint
                                            text: entry.modelData.subtitle
                                        }
                                    }
                                    PeaksPainter {
                                        Layout.preferredWidth: 72
                                        Layout.preferredHeight: 28
                                        peaks: entry.modelData.peaks
                                        ink: Look.faint
                                    }
                                }
                            }
                        }

                        // A session or loose files.
                        Label {
                            objectName: "import-title"
                            visible: importModel.opened && !importModel.opening && !importModel.corpus
                            Layout.fillWidth: true
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            font.weight: Font.DemiBold
                            color: Look.ink
                            text: importModel.title
                        }
                        Label {
                            objectName: "import-nothing"
                            visible: importModel.opened && !importModel.opening && !importModel.corpus && importModel.rows.length === 0
                            textFormat: Text.PlainText
                            color: Look.faint
                            text: texts.importNothing
                        }
                        ColumnLayout {
                            objectName: "import-kind-choice"
                            visible: !importModel.opening && !importModel.corpus && importModel.rows.length > 0
                            Layout.fillWidth: true
                            spacing: 6
                            Flow {
                                Layout.fillWidth: true
                                spacing: 8
                                Label {
                                    height: styleMenu.height
                                    verticalAlignment: Text.AlignVCenter
                                    textFormat: Text.PlainText
                                    color: Look.faint
                                    text: texts.arrangementStyle
                                }
                                ComboBox {
                                    id: styleMenu
                                    objectName: "import-style"
                                    implicitWidth: 150
                                    model: [0, 1, 2, 3, 4, 5, 6].map(style => texts.referenceStyleName(style))
                                    currentIndex: importModel.style
                                    onActivated: (index) => importModel.style = index
                                }
                                Row {
                                    objectName: "import-kind"
                                    Repeater {
                                        model: [0, 1]
                                        delegate: Button {
                                            id: segment
                                            required property int modelData
                                            objectName: "import-kind-" + segment.modelData
                                            checkable: true
                                            checked: importModel.kind === segment.modelData
                                            text: segment.modelData === 0 ? texts.voiceKindRaw : texts.voiceKindMixed
                                            onClicked: { importModel.kind = segment.modelData; checked = Qt.binding(() => importModel.kind === segment.modelData) }
                                        }
                                    }
                                }
                            }
                            Label {
                                Layout.fillWidth: true
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                font.pointSize: 10
                                color: Look.faint
                                text: importModel.kind === 0 ? texts.voiceKindRawHint : texts.voiceKindMixedHint
                            }
                        }
                        Repeater {
                            model: importModel.opening || importModel.corpus ? [] : importModel.rows
                            delegate: Rectangle {
                                id: stem
                                required property var modelData
                                required property int index
                                objectName: stem.modelData.key
                                Layout.fillWidth: true
                                implicitHeight: stemRow.implicitHeight + 12
                                radius: 8
                                color: Look.surface
                                RowLayout {
                                    id: stemRow
                                    x: 8
                                    y: 6
                                    width: parent.width - 16
                                    spacing: 8
                                    CheckBox {
                                        objectName: "import-check-" + stem.index
                                        checked: stem.modelData.chosen
                                        enabled: !stem.modelData.unreadable
                                        onToggled: importModel.toggle(stem.index)
                                    }
                                    ColumnLayout {
                                        Layout.fillWidth: true
                                        spacing: 2
                                        Row {
                                            Layout.fillWidth: true
                                            spacing: 8
                                            Label {
                                                objectName: "import-name-" + stem.index
                                                width: Math.min(implicitWidth, stemRow.width - 160)
                                                elide: Text.ElideRight
                                                textFormat: Text.PlainText
                                                color: stem.modelData.voiced ? Look.ink : Look.faint
                                                font.weight: stem.modelData.strong ? 600 : Font.Normal
                                                text: stem.modelData.name
                                            }
                                            Rectangle {
                                                objectName: "import-badge-" + stem.index
                                                visible: stem.modelData.badge !== ""
                                                width: badgeText.implicitWidth + 12
                                                height: badgeText.implicitHeight + 4
                                                radius: height / 2
                                                color: "transparent"
                                                Rectangle {
                                                    anchors.fill: parent
                                                    radius: parent.radius
                                                    opacity: 0.25
                                                    color: stem.modelData.strong ? "#59c79e" : Look.outline
                                                }
                                                Text {
                                                    id: badgeText
                                                    anchors.centerIn: parent
                                                    textFormat: Text.PlainText
                                                    font.pointSize: 11
                                                    color: stem.modelData.strong ? Look.signalText : Look.faint
                                                    text: stem.modelData.badge
                                                }
                                            }
                                        }
                                        Label {
                                            objectName: "import-details-" + stem.index
                                            Layout.fillWidth: true
                                            wrapMode: Text.Wrap
                                            textFormat: Text.PlainText
                                            font.pointSize: 10
                                            color: Look.faint
                                            text: stem.modelData.details
                                        }
                                        PeaksPainter {
                                            objectName: "import-peaks-" + stem.index
                                            visible: stem.modelData.loaded
                                            Layout.fillWidth: true
                                            Layout.preferredHeight: 22
                                            peaks: stem.modelData.peaks
                                            ink: Look.faint
                                        }
                                    }
                                    BusyIndicator {
                                        visible: stem.modelData.loading
                                        running: visible
                                        Layout.preferredWidth: 28
                                        Layout.preferredHeight: 28
                                    }
                                    ToolButton {
                                        objectName: stem.modelData.listenKey
                                        visible: !stem.modelData.loading
                                        enabled: !stem.modelData.unreadable
                                        text: stem.modelData.playing ? Icons.stop : Icons.play
                                        font.family: Icons.family
                                        ToolTip.visible: hovered
                                        ToolTip.text: texts.playerListen
                                        onClicked: importModel.listenPressed(stem.index)
                                    }
                                }
                            }
                        }
                        Item { Layout.preferredHeight: 16 }
                    }
                }

                Rectangle {
                    id: addBar
                    objectName: "import-add-bar"
                    visible: importModel.hasAdd
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 64
                    color: Look.raised
                    Button {
                        objectName: "import-add"
                        anchors.centerIn: parent
                        highlighted: true
                        enabled: importModel.canAdd
                        text: (importModel.adding ? Icons.hourglass + "  " : "") + importModel.addText
                        onClicked: importModel.addPressed()
                    }
                }
            }
        }
    }
}
