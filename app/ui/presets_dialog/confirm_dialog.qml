pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// A question: an optional title, the message, "Cancel" (false) and the action (true).
ColumnLayout {
    id: root
    property var args: ({})
    width: 380
    spacing: 12

    Texts { id: texts }

    function finish(value) {
        if (root.parent && root.parent.dialog) root.parent.dialog.done(value);
    }

    Label {
        Layout.fillWidth: true
        Layout.topMargin: 20
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        visible: (root.args.title ?? "") !== ""
        text: root.args.title ?? ""
        textFormat: Text.PlainText
        font.pixelSize: 18
        color: root.Look.ink
    }
    Label {
        objectName: "confirm-message"
        Layout.fillWidth: true
        Layout.topMargin: (root.args.title ?? "") !== "" ? 0 : 20
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        wrapMode: Text.Wrap
        text: root.args.message ?? ""
        textFormat: Text.PlainText
        color: root.Look.ink
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.margins: 12
        Button {
            objectName: "confirm-cancel"
            flat: true
            text: texts.cancel
            onClicked: root.finish(false)
        }
        Button {
            objectName: "confirm-action"
            highlighted: true
            text: root.args.action ?? ""
            onClicked: root.finish(true)
        }
    }
}
