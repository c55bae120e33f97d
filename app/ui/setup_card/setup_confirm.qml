pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The confirmation of a rig change, the content of an app dialog: the title, the current and the
// new rig, and every change, at most 440 wide and scrolling; "Cancel" closes with false, "Replace"
// with true.
Item {
    id: confirm
    objectName: "setup-confirm"
    property string title
    property string body
    // {icon, text}
    property var lines: []
    readonly property var dialog: parent ? parent.dialog : null
    readonly property real bodyWidth: Math.min(440, Window.window ? Window.window.width - 48 : 440)

    implicitWidth: bodyWidth + 48
    implicitHeight: Math.min(content.implicitHeight, Window.window ? Window.window.height * 0.7 : 480) + actions.implicitHeight + 60

    Label {
        id: heading
        x: 24
        y: 20
        width: confirm.bodyWidth
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: confirm.title
        font: Theme.titleMedium
    }
    Flickable {
        id: scroller
        objectName: "setup-confirm-body"
        x: 24
        anchors.top: heading.bottom
        anchors.topMargin: 12
        anchors.bottom: actions.top
        anchors.bottomMargin: 12
        width: confirm.bodyWidth
        clip: true
        contentHeight: content.implicitHeight
        ColumnLayout {
            id: content
            width: scroller.width
            spacing: 8
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: confirm.body
            }
            Label {
                text: texts.playerChanges
                font: Theme.label
                color: Theme.labelColour
            }
            Repeater {
                model: confirm.lines
                delegate: RowLayout {
                    id: line
                    required property var modelData
                    required property int index
                    objectName: "change-line-" + index
                    readonly property string lineText: modelData.text
                    Layout.fillWidth: true
                    spacing: 8
                    Label {
                        Layout.preferredWidth: 18
                        Layout.alignment: Qt.AlignTop
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 16
                        font.family: Icons.family
                        text: ({swap: Icons.swap, add: Icons.add, remove: Icons.remove, tune: Icons.settings, check: Icons.check,
                                input: Icons.input, speaker: Icons.volumeUp})[line.modelData.icon] || ""
                    }
                    Label {
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        text: line.modelData.text
                    }
                }
            }
        }
    }
    Row {
        id: actions
        anchors.right: parent.right
        anchors.rightMargin: 24
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        spacing: 8
        Button {
            objectName: "setup-cancel"
            flat: true
            text: texts.cancel
            onClicked: if (confirm.dialog) confirm.dialog.done(false)
        }
        Button {
            objectName: "setup-replace"
            highlighted: true
            text: texts.replace
            onClicked: if (confirm.dialog) confirm.dialog.done(true)
        }
    }
    Texts { id: texts }
}
