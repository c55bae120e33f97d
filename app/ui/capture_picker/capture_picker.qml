pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The capture picker: the title, 400 wide, the subtitle, the introduction when given, the heading
// "Captures" and one row per model; the model in use is selected, with "In use" and a check mark.
// A tap closes it with the row's index; "Cancel" with none.
ColumnLayout {
    id: root
    property var args: ({})
    width: 400
    spacing: 8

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
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        text: root.args.subtitle ?? ""
        textFormat: Text.PlainText
        font.pixelSize: 12
        color: root.Look.faint
    }
    Label {
        Layout.fillWidth: true
        Layout.leftMargin: 20
        Layout.rightMargin: 20
        visible: (root.args.intro ?? "") !== ""
        wrapMode: Text.Wrap
        text: root.args.intro ?? ""
        textFormat: Text.PlainText
        color: root.Look.ink
    }
    Label {
        Layout.leftMargin: 20
        text: "Captures"
        font.pixelSize: 13
        color: root.Look.faint
    }
    Repeater {
        model: root.args.rows ?? []
        delegate: ItemDelegate {
            id: modelRow
            required property var modelData
            required property int index
            objectName: "capture-" + modelData.key
            Layout.fillWidth: true
            highlighted: modelData.inUse
            onClicked: root.finish(modelRow.index)
            contentItem: RowLayout {
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 0
                    Text {
                        Layout.fillWidth: true
                        text: modelRow.modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: root.Look.ink
                    }
                    Text {
                        visible: modelRow.modelData.inUse
                        text: texts.french ? "En service" : "In use"
                        font.pixelSize: 12
                        color: root.Look.faint
                    }
                }
                Text {
                    visible: modelRow.modelData.inUse
                    text: Icons.check
                    font.family: Icons.family
                    color: "#FFFFB84A"
                }
            }
        }
    }
    Button {
        Layout.alignment: Qt.AlignRight
        Layout.margins: 12
        flat: true
        text: texts.cancel
        onClicked: root.finish(undefined)
    }
}
