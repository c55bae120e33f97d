import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// A tablature excerpt with Listen and Stop, played by the engine's synthesized guitar.
ColumnLayout {
    id: preview
    // The lessons model and the tab (a Tab).
    property QtObject lessons: null
    property var tab: undefined
    readonly property TabPreviewModel model: previewModel
    spacing: 8

    TabPreviewModel {
        id: previewModel
        view: preview
        lessons: preview.lessons
        tab: preview.tab
        onChanged: tabView.bind()
    }
    Texts { id: texts }

    Row {
        spacing: 8
        Button {
            objectName: "listen"
            highlighted: true
            text: Icons.play + " " + texts.playerListen
            onClicked: previewModel.playPressed()
        }
        Button {
            objectName: "tab-preview-stop"
            flat: true
            text: Icons.stop + " " + texts.stop
            onClicked: previewModel.stopPressed()
        }
    }
    Label {
        objectName: "tab-preview-harmonics"
        visible: text !== ""
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        text: previewModel.harmonics
        color: preview.GlassInk.dim
    }
    Label {
        objectName: "tab-preview-problem"
        visible: text !== ""
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: previewModel.problem
        color: Theme.danger
    }
    TabView {
        id: tabView
        objectName: "tab-preview-tab"
        Layout.fillWidth: true
        Layout.preferredHeight: 150
        notation: false
        function bind() { previewModel.bindTab(tabView) }
        Component.onCompleted: bind()
    }
}
