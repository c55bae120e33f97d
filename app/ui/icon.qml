import QtQuick
import Ondrel

// One icon of the app's icon font: glyph is an Icons name's text (Icons.play), size its height.
Text {
    id: icon
    property string glyph
    property real size: 18
    text: glyph
    textFormat: Text.PlainText
    font.family: Icons.family
    font.pixelSize: size
    verticalAlignment: Text.AlignVCenter
    horizontalAlignment: Text.AlignHCenter
    Accessible.ignored: true
}
