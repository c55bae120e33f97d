pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The workout body's last section, a tile "RIG" closed at first: a setup card per rig setup the
// lesson names, the own-setup card ("MY SETUP") and the restore row.
ColumnLayout {
    id: settings
    objectName: "lesson-rig-settings"
    property QtObject lessons: null
    property var item: undefined
    property bool open: false
    spacing: 8

    Texts { id: texts }
    MySetupModel {
        id: mine
        view: settings
        lessons: settings.lessons
        item: settings.item
    }

    Button {
        objectName: "lesson-rig-settings-tile"
        Layout.fillWidth: true
        flat: true
        text: Icons.wave + " " + texts.playerRig + "  " + (settings.open ? Icons.expandLess : Icons.expandMore)
        onClicked: settings.open = !settings.open
    }
    ColumnLayout {
        objectName: "lesson-rig-settings-body"
        visible: settings.open
        Layout.fillWidth: true
        spacing: 12

        Repeater {
            model: mine.setupCount
            delegate: SetupCard {
                required property int index
                Layout.fillWidth: true
                lessons: settings.lessons
                item: settings.item
                index: index
            }
        }
        Glass {
            id: card
            objectName: "my-setup"
            Layout.fillWidth: true
            radius: 18
            tint: 0.16
            implicitHeight: mineColumn.implicitHeight + 24
            ColumnLayout {
                id: mineColumn
                x: 12
                y: 12
                width: card.width - 24
                spacing: 6
                Label {
                    text: texts.playerMySetup
                    font: Theme.label
                    color: card.GlassInk.label
                }
                Label {
                    objectName: "my-setup-gone"
                    visible: mine.linked && !mine.kept
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: texts.playerMineGone
                    color: card.GlassInk.dim
                }
                Label {
                    objectName: "my-setup-name"
                    visible: mine.kept
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: mine.presetName
                    color: card.GlassInk.ink
                }
                Label {
                    objectName: "my-setup-blocks"
                    visible: mine.kept
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: mine.blocksLine
                    color: card.GlassInk.dim
                }
                Flow {
                    Layout.fillWidth: true
                    spacing: 8
                    Button {
                        objectName: "my-setup-apply"
                        visible: mine.kept
                        text: Icons.settings + " " + texts.playerSetUpRig
                        onClicked: mine.applyPressed()
                    }
                    Button {
                        objectName: "my-setup-keep"
                        enabled: mine.canKeep
                        text: Icons.flag + " " + mine.keepText
                        onClicked: mine.keepPressed()
                    }
                    Button {
                        objectName: "my-setup-forget"
                        visible: mine.linked
                        flat: true
                        text: texts.playerForgetMine
                        onClicked: mine.forgetPressed()
                    }
                }
            }
        }
        RigRestore {
            Layout.fillWidth: true
            lessons: settings.lessons
        }
    }
}
