import QtQuick
import QtQuick.Layouts
import Ondrel

// A section heading of the audio dialogs: faint, 11 px, letter spacing 0.6, 8 px below it.
Text {
    id: heading
    Layout.fillWidth: true
    Layout.bottomMargin: 8
    textFormat: Text.PlainText
    font.pixelSize: 11
    font.letterSpacing: 0.6
    color: heading.Look.faint
}
