import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// A compact check box and a 12-px label; tapping either reports the opposite of `checked`.
Row {
    id: tick
    property string label: ""
    property bool checked: false
    signal toggled(bool checked)
    spacing: 4

    CheckBox {
        objectName: tick.objectName + "-box"
        anchors.verticalCenter: parent.verticalCenter
        padding: 0
        checked: tick.checked
        // The box reports through toggled alone; its own state follows `checked`.
        onClicked: {
            const wanted = !tick.checked;
            checked = Qt.binding(() => tick.checked);
            tick.toggled(wanted);
        }
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: tick.label
        font.pixelSize: 12
        color: tick.Look.ink
        TapHandler { onTapped: tick.toggled(!tick.checked) }
    }
}
