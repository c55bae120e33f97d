import QtQuick
import Ondrel

// StandingIcon: where the learner stands with a curriculum node, as one glyph of the given size.
// Done is a green disc with a check, ready an amber disc with a play mark, later an empty ring in
// the faint ink of the palette in force here, planned a clock face in its outline colour.
Item {
    id: icon
    property string standing: "planned"
    property real size: 22
    readonly property string glyph: JourneyMarks.standingGlyph(standing)
    readonly property color green: "#59C79E"
    readonly property color amber: "#FFB84A"
    implicitWidth: size
    implicitHeight: size
    width: size
    height: size

    Rectangle {
        id: disc
        objectName: "standing-" + icon.glyph
        anchors.fill: parent
        radius: width / 2
        color: icon.glyph === "check" ? icon.green : icon.glyph === "play" ? icon.amber : "transparent"
        border.width: icon.glyph === "ring" || icon.glyph === "clock" ? Math.max(1.5, icon.size / 12) : 0
        border.color: icon.glyph === "ring" ? icon.Look.faint : icon.Look.outline
    }
    Text {
        anchors.centerIn: parent
        visible: icon.glyph === "check" || icon.glyph === "play"
        text: icon.glyph === "check" ? Icons.check : Icons.play
        font.family: Icons.family
        color: "white"
        font.pixelSize: icon.size * (icon.glyph === "check" ? 0.62 : 0.45)
        font.bold: true
    }
    // The clock's two hands.
    Rectangle {
        visible: icon.glyph === "clock"
        width: Math.max(1.5, icon.size / 12)
        height: icon.size * 0.32
        x: (icon.size - width) / 2
        y: icon.size / 2 - height
        color: icon.Look.outline
    }
    Rectangle {
        visible: icon.glyph === "clock"
        width: icon.size * 0.25
        height: Math.max(1.5, icon.size / 12)
        x: icon.size / 2
        y: (icon.size - height) / 2
        color: icon.Look.outline
    }
}
