import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// "Restore my rig" while a rig from before the lesson setups is held, and the last setup message
// in the danger colour.
ColumnLayout {
    id: restore
    property QtObject lessons: null
    readonly property RigRestoreModel model: restoreModel
    spacing: 8

    RigRestoreModel {
        id: restoreModel
        lessons: restore.lessons
    }
    Button {
        objectName: "rig-restore"
        visible: restoreModel.canRestore
        flat: true
        text: Icons.undo + " " + texts.playerRestoreRig
        onClicked: restoreModel.restorePressed()
    }
    Label {
        objectName: "rig-notice"
        visible: restoreModel.notice !== ""
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: restoreModel.notice
        color: Theme.danger
    }
    Texts { id: texts }
}
