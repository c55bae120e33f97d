pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import Ondrel

// The app's file dialog: the folder shown (with a step up), its folders and the files of the type,
// and for saving a name field holding the suggested name. A folder opens with a click and leaves
// the name alone; a file is highlighted and chosen at once, the first one already when the folder
// shows (opening). Enter in the name field saves under it; Enter in the list opens the highlighted
// entry. Answers {folder, name} when saving, {file} when opening, nothing when cancelled.
ColumnLayout {
    id: root
    objectName: "file-chooser"
    // {saving, title, folder (URL), suggested, extensions (without the dot), confirm, cancel, up, name}
    property var args: ({})
    readonly property bool saving: root.args.saving === true
    readonly property var extensions: Array.from(root.args.extensions ?? [])
    width: 520
    spacing: 10

    function finish(value) {
        if (root.parent && root.parent.dialog) root.parent.dialog.done(value);
    }
    function isFile(index) {
        return index >= 0 && index < folders.count && !folders.get(index, "fileIsDir");
    }
    function enter(index) {
        if (index < 0 || index >= folders.count) return;
        if (folders.get(index, "fileIsDir")) {
            folders.folder = folders.get(index, "fileUrl");
            list.currentIndex = -1;
        } else if (root.saving) {
            field.text = folders.get(index, "fileName");
            root.confirm();
        } else {
            list.currentIndex = index;
            root.confirm();
        }
    }
    // The name as typed: no folder in it, the type's extension added when it has none.
    readonly property string fileName: {
        const name = field.text.trim();
        if (name === "" || name.indexOf("/") >= 0 || name === "." || name === "..") return "";
        const extensions = root.extensions;
        const dot = name.lastIndexOf(".");
        if (extensions.length > 0 && (dot <= 0 || extensions.indexOf(name.substring(dot + 1).toLowerCase()) < 0))
            return name + "." + extensions[0];
        return name;
    }
    readonly property bool ready: root.saving ? root.fileName !== "" : root.isFile(list.currentIndex)
    function confirm() {
        if (!root.ready) return;
        if (root.saving)
            root.finish({ folder: folders.folder.toString(), name: root.fileName });
        else
            root.finish({ file: folders.get(list.currentIndex, "fileUrl").toString() });
    }

    FolderListModel {
        id: folders
        folder: root.args.folder ?? ""
        nameFilters: root.extensions.map(e => "*." + e)
        showDirsFirst: true
        showDotAndDotDot: false
        showHidden: false
        caseSensitive: false
        // Opening: the first file of a folder is highlighted and chosen.
        onStatusChanged: {
            if (folders.status !== FolderListModel.Ready || root.saving) return;
            list.currentIndex = -1;
            for (let i = 0; i < folders.count; ++i) {
                if (!folders.get(i, "fileIsDir")) {
                    list.currentIndex = i;
                    break;
                }
            }
        }
    }

    Label {
        Layout.fillWidth: true
        Layout.topMargin: 20
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        text: root.args.title ?? ""
        textFormat: Text.PlainText
        font.pixelSize: 18
        color: root.Look.ink
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        spacing: 8
        Button {
            objectName: "file-up"
            text: "↑"
            enabled: folders.parentFolder.toString() !== ""
            ToolTip.visible: hovered
            ToolTip.text: root.args.up ?? ""
            onClicked: {
                folders.folder = folders.parentFolder;
                list.currentIndex = -1;
            }
        }
        Label {
            objectName: "file-folder"
            Layout.fillWidth: true
            text: decodeURIComponent(folders.folder.toString().replace(/^file:\/\//, ""))
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            color: root.Look.faint
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        Layout.preferredHeight: 240
        color: "transparent"
        border.color: root.Look.outline
        radius: 6
        ListView {
            id: list
            objectName: "file-list"
            anchors.fill: parent
            anchors.margins: 1
            clip: true
            model: folders
            currentIndex: -1
            activeFocusOnTab: true
            keyNavigationEnabled: true
            ScrollBar.vertical: ScrollBar {}
            Keys.onReturnPressed: root.enter(list.currentIndex)
            Keys.onEnterPressed: root.enter(list.currentIndex)
            delegate: ItemDelegate {
                id: entry
                required property int index
                required property string fileName
                required property bool fileIsDir
                objectName: "file-" + entry.fileName
                width: ListView.view.width
                height: 30
                highlighted: ListView.isCurrentItem
                focusPolicy: Qt.NoFocus
                contentItem: Row {
                    spacing: 6
                    // A folder's mark comes from the app's icon font, so it never needs a symbol
                    // font of the system.
                    Text {
                        width: 18
                        height: parent.height
                        text: entry.fileIsDir ? Icons.folder : ""
                        font.family: Icons.family
                        verticalAlignment: Text.AlignVCenter
                        color: entry.highlighted ? root.Look.accentInk : root.Look.ink
                    }
                    Text {
                        width: parent.width - 24
                        height: parent.height
                        text: entry.fileName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        verticalAlignment: Text.AlignVCenter
                        color: entry.highlighted ? root.Look.accentInk : root.Look.ink
                    }
                }
                background: Rectangle {
                    color: entry.highlighted ? root.Look.accent
                                             : entry.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
                }
                onClicked: {
                    if (entry.fileIsDir) {
                        root.enter(entry.index);
                        return;
                    }
                    list.currentIndex = entry.index;
                    if (root.saving) field.text = entry.fileName;
                }
                onDoubleClicked: if (!entry.fileIsDir) root.enter(entry.index)
            }
        }
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        visible: root.saving
        spacing: 8
        Label {
            text: root.args.name ?? ""
            textFormat: Text.PlainText
            color: root.Look.ink
        }
        TextField {
            id: field
            objectName: "file-name"
            Layout.fillWidth: true
            text: root.args.suggested ?? ""
            focus: root.saving
            Component.onCompleted: if (root.saving) { field.forceActiveFocus(); field.selectAll(); }
            onAccepted: root.confirm()
        }
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.margins: 12
        Button {
            objectName: "file-cancel"
            flat: true
            text: root.args.cancel ?? ""
            onClicked: root.finish(undefined)
        }
        Button {
            objectName: "file-confirm"
            highlighted: true
            enabled: root.ready
            text: root.args.confirm ?? ""
            onClicked: root.confirm()
        }
    }
    Component.onCompleted: if (!root.saving) list.forceActiveFocus()
}
