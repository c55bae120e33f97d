pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The sound engine's notice, a card over the top of the shown section while no engine holds the
// rig, with the way to start it again when it is no longer started by itself; briefly, that the
// sound is back. EngineNoticeModel decides what it says.
Rectangle {
    id: card
    required property RigController rig
    // The room the card may take: the width of the section it stands over.
    required property real room

    EngineNoticeModel {
        id: noticeModel
        rig: card.rig
    }

    objectName: "engine-notice"
    visible: noticeModel.shown
    radius: 10
    color: "#2B2E35"
    border.width: 1
    border.color: noticeModel.trouble ? "#FFB84A" : "#59C79E"
    width: Math.min(card.room - 32, content.implicitWidth + 32)
    height: content.implicitHeight + 20

    // The card takes the clicks on it: nothing under it is reached through it.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onWheel: wheel => wheel.accepted = true
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 16
        Text {
            id: noticeText
            objectName: "engine-notice-text"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, card.room - 64 - (restart.visible ? restart.width + content.spacing : 0))
            text: noticeModel.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pointSize: 11
            color: Theme.stageInk
        }
        Button {
            id: restart
            objectName: "engine-restart"
            visible: noticeModel.action
            anchors.verticalCenter: parent.verticalCenter
            text: noticeModel.actionText
            onClicked: noticeModel.restart()
        }
    }
}
