import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The app's modal dialog: its content inside OnCard, in the window's overlay, so it takes the
// app's current palette. done(value) closes it with a value; a dismissal closes it with none.
Popup {
    id: dialog
    objectName: "app-dialog"
    required property Component content
    property bool barrierDismissible: true
    property var result: undefined
    signal finished(var value)

    function done(value) {
        dialog.result = value
        dialog.close()
    }

    modal: true
    // It takes the keys while it is open: Escape closes it, and nothing beneath hears them.
    focus: true
    padding: 0
    x: parent !== null ? (parent.width - width) / 2 : 0
    y: parent !== null ? (parent.height - height) / 2 : 0
    closePolicy: barrierDismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
    background: Rectangle {
        color: card.Look.dialogBackground
        radius: 22
        border.color: card.Look.outline
    }
    contentItem: OnCard {
        id: card
        Loader {
            id: loader
            sourceComponent: dialog.content
            property var dialog: dialog
        }
    }
    onClosed: dialog.finished(dialog.result)
}
