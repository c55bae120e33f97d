import QtQuick
import Ondrel

// A silkscreen label: the text, in upper case, printed in its colour with a faint shadow away
// from the light. Texts from gear files are shown as plain text.
Item {
    id: silk
    required property string text
    property color colour: "white"
    property real size: 11
    property bool bold: false
    property int lines: 1
    property int alignment: Text.AlignHCenter
    property int verticalAlignment: Text.AlignTop

    component Print: Text {
        width: silk.width
        height: silk.height
        text: SilkscreenRules.text(silk.text)
        textFormat: Text.PlainText
        font.family: SilkscreenRules.fontFamily
        font.pixelSize: silk.size
        font.weight: SilkscreenRules.weight(silk.bold)
        font.letterSpacing: SilkscreenRules.spacing(silk.size, silk.bold)
        lineHeightMode: Text.ProportionalHeight
        lineHeight: 1
        wrapMode: silk.lines > 1 ? Text.Wrap : Text.NoWrap
        maximumLineCount: silk.lines
        elide: Text.ElideRight
        horizontalAlignment: silk.alignment
        verticalAlignment: silk.verticalAlignment
    }

    Print {
        x: SilkscreenRules.shadowOffset.x
        y: SilkscreenRules.shadowOffset.y
        color: SilkscreenRules.shadow
    }
    Print {
        objectName: "silkscreen-text"
        color: silk.colour
        opacity: SilkscreenRules.opacity
    }
}
