pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// A list of singing measures (ProfileMeasures rows): each row a label and its value, the tone
// heading above the first tone row. rows: maps of label, value and heading.
ColumnLayout {
    id: list
    property var rows: []
    spacing: 4

    Repeater {
        model: list.rows
        delegate: ColumnLayout {
            id: row
            required property var modelData
            Layout.fillWidth: true
            spacing: 2
            Label {
                visible: row.modelData.heading !== ""
                Layout.fillWidth: true
                Layout.topMargin: 6
                Layout.bottomMargin: 2
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                font.pointSize: 12
                color: Look.faint
                text: row.modelData.heading
            }
            RowLayout {
                Layout.fillWidth: true
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    font.pointSize: 13
                    color: Look.faint
                    text: row.modelData.label
                }
                Label {
                    textFormat: Text.PlainText
                    font.pointSize: 13
                    color: Look.ink
                    text: row.modelData.value
                }
            }
        }
    }
}
