import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// AchievementsPage: the hall of fame of completed lessons, newest first, under a glass bar.
// AchievementsModel holds the order and the texts; this draws them.
Item {
    id: page
    // The shell that made the page (its lessons model), or none.
    property QtObject shell: null
    property QtObject lessons: shell ? shell.lessonsModel : null
    readonly property AchievementsModel model: fame

    Texts { id: texts }

    AchievementsModel {
        id: fame
        lessons: page.lessons
        french: texts.french
    }

    GlassBar {
        id: bar
        objectName: "achievements-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        title: Component {
            Text {
                objectName: "achievements-title"
                leftPadding: 12
                rightPadding: 12
                textFormat: Text.PlainText
                text: fame.title
                font.bold: true
                font.pixelSize: 16
                color: page.GlassInk.ink
            }
        }
    }

    Text {
        objectName: "achievements-empty"
        visible: fame.entries.length === 0
        anchors.centerIn: parent
        width: Math.min(parent.width - 32, 480)
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: fame.emptyText
        color: page.Look.ink
    }

    ListView {
        id: list
        objectName: "achievements-list"
        visible: fame.entries.length > 0
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 10
        clip: true
        model: fame.entries
        delegate: OnCard {
            id: entry
            required property var modelData
            objectName: "fame-" + modelData.id
            width: list.width
            Rectangle {
                width: entry.width
                implicitHeight: 64
                radius: 12
                color: entry.Look.surface
                Text {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: Icons.trophy
                    font.family: Icons.family
                    font.pixelSize: 22
                    color: entry.Look.accentInk
                }
                Column {
                    x: 56
                    width: parent.width - 56 - 48
                    anchors.verticalCenter: parent.verticalCenter
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: entry.modelData.title
                        font.pixelSize: 15
                        color: entry.Look.ink
                    }
                    Text {
                        width: parent.width
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: entry.modelData.subtitle
                        color: entry.Look.faint
                    }
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: Icons.check
                    font.family: Icons.family
                    font.pixelSize: 20
                    color: entry.Look.signalInk
                }
            }
        }
    }
}
