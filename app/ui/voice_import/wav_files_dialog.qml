pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Ondrel

// Several WAV files to open at once: the folders and the WAV files of one folder, a check box a
// file, ".." up to the folder above. It opens in `folder` and tells where it was at the end, so
// that the next one opens there. Modal over the window: it takes every press, wheel and key.
Popup {
    id: dialog
    objectName: "wav-files-dialog"
    // The folder shown (a file URL).
    property url folder
    // The local paths of the ticked files, in the order they were ticked.
    property var chosen: []
    signal accepted()
    signal rejected()

    modal: true
    focus: true
    closePolicy: Popup.CloseOnEscape
    anchors.centerIn: parent
    width: Math.min(640, (parent ? parent.width : 640) - 48)
    height: Math.min(520, (parent ? parent.height : 520) - 48)
    padding: 16

    property bool answered: false
    onClosed: if (!answered) { answered = true; dialog.rejected() }

    Texts { id: texts }

    FolderListModel {
        id: files
        folder: dialog.folder
        nameFilters: ["*.wav"]
        caseSensitive: false
        showDirs: true
        showDirsFirst: true
        showDotAndDotDot: false
        showHidden: false
    }

    function ticked(path: string): bool { return dialog.chosen.indexOf(path) >= 0 }
    function tick(path: string) {
        const list = dialog.chosen.slice()
        const at = list.indexOf(path)
        if (at >= 0) list.splice(at, 1)
        else list.push(path)
        dialog.chosen = list
    }

    background: Rectangle { color: Look.raised; radius: 10; border.color: Look.outline }

    contentItem: ColumnLayout {
        spacing: 8
        Label {
            text: texts.importWav
            font.bold: true
            font.pointSize: 14
        }
        Label {
            objectName: "wav-files-folder"
            Layout.fillWidth: true
            elide: Text.ElideMiddle
            textFormat: Text.PlainText
            color: Look.faint
            text: decodeURIComponent(String(dialog.folder).replace(/^file:\/\//, ""))
        }
        // Up to the folder above.
        ItemDelegate {
            objectName: "wav-files-up"
            Layout.fillWidth: true
            visible: String(files.parentFolder).length > 0
            text: Icons.folderOpen + "  .."
            onClicked: dialog.folder = files.parentFolder
        }
        ListView {
            id: list
            objectName: "wav-files-list"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: files
            delegate: ItemDelegate {
                id: row
                required property string fileName
                required property string filePath
                required property url fileUrl
                required property bool fileIsDir
                objectName: "wav-file-" + fileName
                width: list.width
                onClicked: fileIsDir ? (dialog.folder = fileUrl) : dialog.tick(filePath)
                contentItem: RowLayout {
                    spacing: 8
                    CheckBox {
                        visible: !row.fileIsDir
                        checked: dialog.ticked(row.filePath)
                        onToggled: dialog.tick(row.filePath)
                    }
                    Label {
                        visible: row.fileIsDir
                        text: Icons.folderOpen
                        font.family: Icons.family
                    }
                    Label {
                        Layout.fillWidth: true
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: row.fileName
                    }
                }
            }
            ScrollBar.vertical: ScrollBar {}
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            Button {
                objectName: "wav-files-cancel"
                text: texts.cancel
                onClicked: dialog.close()
            }
            Button {
                objectName: "wav-files-open"
                highlighted: true
                enabled: dialog.chosen.length > 0
                text: texts.arrangementOpen + " (" + dialog.chosen.length + ")"
                onClicked: {
                    dialog.answered = true
                    dialog.accepted()
                    dialog.close()
                }
            }
        }
    }
}
