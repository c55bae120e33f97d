pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The name dialog: a title, one field holding the initial text (focused at once), "Cancel" and the
// confirming button. The confirming button or Enter closes it with the field's text; the caller
// trims it and takes a blank one as cancelled.
ColumnLayout {
    id: root
    property var args: ({})
    width: 360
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
        text: root.args.title ?? ""
        textFormat: Text.PlainText
        font.pixelSize: 18
        color: root.Look.ink
    }
    TextField {
        id: field
        objectName: "name"
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        text: root.args.initial ?? ""
        focus: true
        Component.onCompleted: { field.forceActiveFocus(); field.selectAll(); }
        onAccepted: root.finish(field.text)
    }
    RowLayout {
        Layout.alignment: Qt.AlignRight
        Layout.margins: 12
        Button {
            objectName: "name-cancel"
            flat: true
            text: texts.cancel
            onClicked: root.finish(undefined)
        }
        Button {
            objectName: "name-confirm"
            highlighted: true
            text: root.args.action ?? texts.save
            onClicked: root.finish(field.text)
        }
    }
}
