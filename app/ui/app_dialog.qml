import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The app's modal dialog: its content inside OnCard, in the window's overlay, so it takes the
// app's current palette. done(value) closes it with a value; a dismissal closes it with none.
// It takes the keyboard when it opens, so keys never reach what lies behind it: the content's
// item that asks for focus (a name field) gets it.
Popup {
    id: dialog
    objectName: "app-dialog"
    required property Component content
    property bool barrierDismissible: true
    property var result: undefined
    // The page's scale (the fixed canvas's): a dialog grows with the window as the pages do.
    property real canvasScale: 1
    signal finished(var value)

    function done(value) {
        dialog.result = value
        dialog.close()
    }

    modal: true
    focus: true
    padding: 0
    scale: canvasScale
    transformOrigin: Popup.TopLeft
    // Never wider or taller than the window, and centred in it: a dialog that the popup had to
    // squeeze in would move, and its new place squeeze it again.
    width: parent !== null ? Math.min(implicitWidth, parent.width / scale) : implicitWidth
    height: parent !== null ? Math.min(implicitHeight, parent.height / scale) : implicitHeight
    x: parent !== null ? Math.max(0, (parent.width - width * scale) / 2) : 0
    y: parent !== null ? Math.max(0, (parent.height - height * scale) / 2) : 0
    closePolicy: barrierDismissible ? Popup.CloseOnEscape | Popup.CloseOnPressOutside : Popup.NoAutoClose
    background: Rectangle {
        color: card.Look.dialogBackground
        radius: 22
        border.color: card.Look.outline
    }
    contentItem: OnCard {
        id: card
        // Enter and Return press the button that has the keyboard, as Space does; a field keeps
        // its own Enter (it passes the key on unhandled, and is no button).
        Keys.onPressed: event => {
            if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter)
                return;
            const focused = card.Window.activeFocusItem;
            if (focused === null || !focused.enabled || typeof focused.autoRepeat !== "boolean"
                    || typeof focused.clicked !== "function")
                return;
            if (focused.checkable)
                focused.toggle();
            focused.clicked();
            event.accepted = true;
        }
        Loader {
            id: loader
            focus: true
            sourceComponent: dialog.content
            property var dialog: dialog
        }
    }
    onOpened: loader.forceActiveFocus()
    onClosed: dialog.finished(dialog.result)
}
