import QtQuick
import Ondrel

// A rack unit: a dark metal face with an ear on each side (two screw heads each); the content
// stands 26 in from both sides. A failed block's unit has a danger border.
Item {
    id: rails
    property bool failed: false
    default property alias content: inside.data
    height: inside.childrenRect.height

    Rectangle {
        objectName: "rack-rail"
        anchors.fill: parent
        radius: 3
        gradient: Gradient {
            GradientStop { position: 0; color: "#2E3136" }
            GradientStop { position: 1; color: "#1C1E22" }
        }
        border.width: rails.failed ? 2 : 1
        border.color: rails.failed ? rails.Look.danger : "#131417"
    }
    Repeater {
        model: 2
        delegate: Rectangle {
            id: ear
            required property int index
            x: index === 0 ? 1 : rails.width - 17
            y: 1
            width: 16
            height: rails.height - 2
            color: "#1B1C20"
            Repeater {
                model: 2
                delegate: Rectangle {
                    required property int index
                    x: 4
                    y: index === 0 ? 6 : ear.height - 14
                    width: 8
                    height: 8
                    radius: 4
                    gradient: Gradient {
                        GradientStop { position: 0; color: "#C9CCD2" }
                        GradientStop { position: 1; color: "#5B5E66" }
                    }
                }
            }
        }
    }
    Item {
        id: inside
        x: 26
        width: rails.width - 52
    }
}
