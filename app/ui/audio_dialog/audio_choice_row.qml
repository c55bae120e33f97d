pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// A labelled choice: the label in a column 110 wide, then a drop-down of two options or more, or
// the one option's text. picked(index) reports a pick of another option than the current one.
RowLayout {
    id: row
    // The model's choice map: label, texts, values, currentIndex, dropDown, plainText.
    required property var choice
    signal picked(int index)

    spacing: 0
    Layout.fillWidth: true

    // A long label (French) wraps within its column, a little smaller if a word is still too wide.
    Text {
        Layout.preferredWidth: 110
        Layout.maximumWidth: 110
        rightPadding: 6
        text: row.choice.label
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        fontSizeMode: Text.HorizontalFit
        minimumPixelSize: 10
        font.pixelSize: 13
        color: row.Look.ink
    }
    ComboBox {
        id: box
        objectName: "choice-" + row.choice.label
        visible: row.choice.dropDown
        Layout.fillWidth: true
        implicitHeight: 32
        model: row.choice.texts
        currentIndex: row.choice.currentIndex
        displayText: currentIndex >= 0 ? currentText : ""
        delegate: ItemDelegate {
            required property string modelData
            required property int index
            objectName: "option-" + modelData
            width: box.width
            contentItem: Text {
                text: parent.modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: box.Look.ink
            }
        }
        onActivated: index => {
            if (index !== row.choice.currentIndex) row.picked(index);
            // The engine's value decides what shows: back to it until the state moves.
            box.currentIndex = Qt.binding(() => row.choice.currentIndex);
        }
    }
    Text {
        objectName: "plain-" + row.choice.label
        visible: !row.choice.dropDown
        Layout.fillWidth: true
        text: row.choice.plainText
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        color: row.Look.faint
    }
}
