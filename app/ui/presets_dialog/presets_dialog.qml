import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The presets dialog: the header (title, "Import", "Keep this rig"), the choice between the
// device's and the online presets while signed in, the list, the two start-up options and "Close".
// At most 520 × 640; on a phone the header's buttons go to a second line, and in phone landscape
// the whole content scrolls as one column. PresetsDialogModel holds the rules and runs the flows.
Item {
    id: root
    objectName: "presets-dialog"
    // As the dialog opener gives it ({book}), or the book itself.
    property var args: ({})
    property QtObject book: root.args.book ?? null
    property bool phone: FixedCanvasBase.phone
    property real screenWidth: root.Window.window ? root.Window.window.width : 520
    property real screenHeight: root.Window.window ? root.Window.window.height : 640
    readonly property bool landscapePhone: root.phone && root.screenWidth > root.screenHeight
    readonly property PresetsDialogModel model: dialogModel
    width: Math.min(520, root.screenWidth - (root.phone ? 16 : 48))
    height: Math.min(640, root.screenHeight - (root.phone ? 16 : 48),
                     root.landscapePhone ? 640 : column.implicitHeight + 32)

    Texts { id: texts }

    PresetsDialogModel {
        id: dialogModel
        book: root.book
        view: root
        onCloseRequested: root.finish()
    }

    function finish() {
        dialogModel.close();
        if (root.parent && root.parent.dialog) root.parent.dialog.done(undefined);
    }

    Rectangle {
        anchors.fill: parent
        color: root.Look.surface
        radius: 22
    }

    Flickable {
        id: outer
        anchors.fill: parent
        anchors.margins: 16
        clip: true
        interactive: root.landscapePhone
        contentHeight: root.landscapePhone ? column.implicitHeight : height
        ColumnLayout {
            id: column
            width: outer.width
            height: root.landscapePhone ? implicitHeight : outer.height
            spacing: 8

            // ---- header ----
            GridLayout {
                objectName: "presets-header"
                Layout.fillWidth: true
                columns: root.phone ? 1 : 3
                Label {
                    objectName: "presets-title"
                    Layout.fillWidth: true
                    text: texts.rigPresets
                    font.pixelSize: 20
                    color: root.Look.ink
                }
                Flow {
                    objectName: "presets-buttons"
                    Layout.fillWidth: root.phone
                    Layout.columnSpan: root.phone ? 1 : 2
                    layoutDirection: Qt.RightToLeft
                    spacing: 8
                    Button {
                        objectName: "keep"
                        highlighted: true
                        enabled: dialogModel.keepEnabled
                        text: Icons.bookmark + " " + texts.rigKeepRig
                        onClicked: dialogModel.save()
                    }
                    Button {
                        objectName: "import"
                        flat: true
                        text: Icons.file + " " + texts.rigImport
                        onClicked: dialogModel.importFile()
                    }
                }
            }

            // ---- where the presets live ----
            Row {
                objectName: "presets-where"
                visible: dialogModel.signedIn
                spacing: 0
                Button {
                    objectName: "where-device"
                    checkable: true
                    checked: !dialogModel.online
                    text: Icons.phone + " " + texts.accountOnDevice
                    onClicked: dialogModel.chooseOnline(false)
                }
                Button {
                    objectName: "where-online"
                    checkable: true
                    checked: dialogModel.online
                    text: Icons.cloud + " " + texts.accountOnline
                    onClicked: dialogModel.chooseOnline(true)
                }
            }

            // ---- the device list ----
            TextField {
                objectName: "preset-search"
                Layout.fillWidth: true
                visible: !dialogModel.online && dialogModel.showSearch
                placeholderText: Icons.search + " " + texts.rigSearchPresets
                onTextChanged: dialogModel.query = text
            }
            Label {
                objectName: "no-preset"
                Layout.fillWidth: true
                Layout.fillHeight: !root.landscapePhone
                visible: !dialogModel.online && !dialogModel.anyPreset
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.Wrap
                text: texts.rigNoPresetYet
                color: root.Look.faint
            }
            ListView {
                id: deviceList
                objectName: "preset-list"
                Layout.fillWidth: true
                Layout.fillHeight: !root.landscapePhone
                Layout.preferredHeight: contentHeight
                visible: !dialogModel.online && dialogModel.anyPreset
                interactive: !root.landscapePhone
                clip: true
                model: dialogModel.userRows.concat(dialogModel.showFactoryHeading ? [{ heading: true }] : [],
                                                   dialogModel.factoryRows)
                delegate: Loader {
                    id: cell
                    required property var modelData
                    width: deviceList.width
                    sourceComponent: cell.modelData.heading === true ? headingRow : presetRow
                    property var row: cell.modelData
                }
            }

            // ---- the online list ----
            ColumnLayout {
                objectName: "online-list"
                Layout.fillWidth: true
                Layout.fillHeight: !root.landscapePhone
                visible: dialogModel.online
                Label {
                    objectName: "online-failure"
                    Layout.fillWidth: true
                    visible: dialogModel.onlineView === "failure"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: dialogModel.onlineFailure
                    textFormat: Text.PlainText
                    color: root.Look.faint
                }
                Button {
                    objectName: "online-retry"
                    Layout.alignment: Qt.AlignHCenter
                    visible: dialogModel.onlineView === "failure"
                    text: texts.tryAgain
                    onClicked: dialogModel.refreshOnline()
                }
                BusyIndicator {
                    objectName: "online-loading"
                    Layout.alignment: Qt.AlignHCenter
                    visible: dialogModel.onlineView === "loading"
                    running: visible
                }
                Label {
                    objectName: "online-empty"
                    Layout.fillWidth: true
                    visible: dialogModel.onlineView === "empty"
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: texts.accountNoneOnline
                    textFormat: Text.PlainText
                    color: root.Look.faint
                }
                ListView {
                    id: onlineList
                    Layout.fillWidth: true
                    Layout.fillHeight: !root.landscapePhone
                    Layout.preferredHeight: contentHeight
                    visible: dialogModel.onlineView === "rows"
                    interactive: !root.landscapePhone
                    clip: true
                    model: dialogModel.onlineRows
                    delegate: RowLayout {
                        id: onlineRow
                        required property var modelData
                        objectName: "online-" + modelData.name
                        width: onlineList.width
                        Text { text: Icons.cloud; font.family: Icons.family; color: root.Look.faint; font.pixelSize: 18 }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Text {
                                Layout.fillWidth: true
                                text: onlineRow.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: root.Look.ink
                            }
                            Text {
                                Layout.fillWidth: true
                                text: onlineRow.modelData.facts
                                textFormat: Text.PlainText
                                font.pixelSize: 12
                                color: root.Look.faint
                            }
                        }
                        ToolButton {
                            objectName: "online-menu-" + onlineRow.modelData.name
                            text: Icons.more
                            font.family: Icons.family
                            onClicked: onlineMenu.popup()
                            Menu {
                                id: onlineMenu
                                scale: FixedCanvasBase.scale
                                transformOrigin: Popup.TopLeft
                                MenuItem {
                                    text: texts.accountDownload
                                    onTriggered: dialogModel.onlineChosen(onlineRow.modelData.index, "download")
                                }
                                MenuItem {
                                    text: texts.accountDeleteConfirm
                                    onTriggered: dialogModel.onlineChosen(onlineRow.modelData.index, "delete")
                                }
                            }
                        }
                    }
                }
            }

            // ---- options ----
            Rectangle { Layout.fillWidth: true; height: 1; color: root.Look.outline }
            ToggleSwitch {
                objectName: "restore-at-start"
                text: texts.rigRestoreAtStart
                font.pixelSize: 13
                checked: dialogModel.restoreAtStart
                onToggled: dialogModel.restoreAtStart = checked
            }
            RowLayout {
                Layout.fillWidth: true
                CheckBox {
                    objectName: "start-empty-next"
                    Layout.fillWidth: true
                    text: texts.rigStartEmptyNext
                    font.pixelSize: 13
                    checked: dialogModel.startEmptyNext
                    onToggled: dialogModel.startEmptyNext = checked
                }
                Button {
                    objectName: "presets-close"
                    flat: true
                    text: texts.close
                    onClicked: root.finish()
                }
            }
        }
    }

    Component {
        id: headingRow
        Label {
            objectName: "with-the-app"
            topPadding: 12
            bottomPadding: 4
            text: dialogModel.texts === "fr" ? "AVEC L’APP" : "WITH THE APP"
            font.pixelSize: 11
            color: root.Look.faint
        }
    }

    Component {
        id: presetRow
        ItemDelegate {
            id: rowItem
            property var row: parent ? parent.row : ({})
            objectName: "preset-" + (row.name ?? "")
            implicitHeight: rowLayout.implicitHeight + 12
            onClicked: dialogModel.load(rowItem.row.id)
            contentItem: RowLayout {
                id: rowLayout
                spacing: 10
                Text {
                    objectName: "preset-icon-" + (rowItem.row.name ?? "")
                    text: rowItem.row.factory ? Icons.lock : (rowItem.row.active ? Icons.star : Icons.starOutline)
                    font.family: Icons.family
                    font.pixelSize: 18
                    color: rowItem.row.active ? "#FFFFB84A" : root.Look.faint
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Text {
                        Layout.fillWidth: true
                        text: rowItem.row.name ?? ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: root.Look.ink
                    }
                    Text {
                        Layout.fillWidth: true
                        text: rowItem.row.facts ?? ""
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        color: root.Look.faint
                    }
                    Text {
                        objectName: "preset-blocks-" + (rowItem.row.name ?? "")
                        Layout.fillWidth: true
                        visible: (rowItem.row.blocks ?? "") !== ""
                        text: rowItem.row.blocks ?? ""
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: root.Look.faint
                    }
                }
                ToolButton {
                    objectName: "preset-menu-" + (rowItem.row.name ?? "")
                    text: Icons.more
                    font.family: Icons.family
                    ToolTip.visible: hovered
                    ToolTip.text: texts.rigMore
                    onClicked: rowMenu.popup()
                    Menu {
                        id: rowMenu
                        scale: FixedCanvasBase.scale
                        transformOrigin: Popup.TopLeft
                        Repeater {
                            model: rowItem.row.menu ?? []
                            delegate: MenuItem {
                                required property var modelData
                                objectName: "preset-menu-entry-" + modelData.value
                                text: modelData.text
                                onTriggered: dialogModel.menuChosen(rowItem.row.id, modelData.value)
                            }
                        }
                    }
                }
            }
        }
    }
}
