import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The rail's engine line: the engine's version word above the rig revision, nothing before the
// engine's welcome.
Column {
    id: revision
    objectName: "revision"
    required property AppShellBase shell
    visible: shell.revisionShown

    Text {
        objectName: "revision-name"
        anchors.horizontalCenter: parent.horizontalCenter
        text: revision.shell.revisionName
        textFormat: Text.PlainText
        font.pointSize: 10
        lineHeight: 1.4
        color: revision.GlassInk.dim
    }
    Text {
        objectName: "revision-line"
        anchors.horizontalCenter: parent.horizontalCenter
        text: revision.shell.revisionLine
        textFormat: Text.PlainText
        font.pointSize: 10
        lineHeight: 1.4
        color: revision.GlassInk.dim
    }

    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered && revision.shell.revisionShown
    ToolTip.text: revision.shell.revisionTip
}
