import QtQuick
import Ondrel

// A module's lamp: green with a soft glow when lit, dark grey when not.
Item {
    id: lamp
    objectName: "rack-lamp"
    property bool lit: false
    width: 9
    height: 9
    Rectangle {
        visible: lamp.lit
        anchors.centerIn: parent
        width: 21
        height: 21
        radius: 10.5
        color: "#4BE37A"
        opacity: 0.25
    }
    Rectangle {
        objectName: "rack-lamp-disc"
        anchors.fill: parent
        radius: 4.5
        color: lamp.lit ? "#4BE37A" : "#3A3C41"
    }
}
