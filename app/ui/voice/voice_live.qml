pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The live tool: range, vibrato and breath of the voice from its owner's readings, and a button
// that starts the measures again.
Flickable {
    id: tool
    // The owner's readings (a PitchFeed).
    required property QtObject feed
    readonly property LiveToolModel model: liveModel

    clip: true
    contentHeight: column.implicitHeight + 32
    implicitWidth: 480
    implicitHeight: 440

    LiveToolModel {
        id: liveModel
        feed: tool.feed
    }

    component Panel: ColumnLayout {
        id: panel
        property string title
        default property alias body: contents.data
        Layout.fillWidth: true
        Layout.bottomMargin: 12
        spacing: 6
        Label {
            textFormat: Text.PlainText
            text: panel.title
            font: Theme.label
            color: tool.GlassInk.label
        }
        ColumnLayout {
            id: contents
            Layout.fillWidth: true
            Layout.bottomMargin: 16
            spacing: 4
        }
    }

    // The panel's whole width: a reading that grows ("E4–F#4" after "E4–F4") never waits a layout
    // pass for a wider box.
    component Large: Label {
        Layout.fillWidth: true
        font.pointSize: 28
        font.weight: Font.DemiBold
        color: tool.GlassInk.ink
    }

    component Small: Label {
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        color: Look.faint
    }

    Texts { id: texts }

    ColumnLayout {
        id: column
        x: 16
        y: 16
        width: tool.width - 32
        spacing: 0

        Panel {
            objectName: "live-range"
            title: texts.liveRange
            Small {
                visible: !liveModel.hasRange
                text: texts.liveRangeNone
            }
            Large {
                objectName: "live-range-notes"
                visible: liveModel.hasRange
                text: liveModel.range
            }
            Small {
                visible: liveModel.hasRange
                text: liveModel.semitones
            }
        }
        Panel {
            objectName: "live-vibrato"
            title: texts.liveVibrato
            Small {
                visible: !liveModel.hasVibrato
                text: texts.liveVibratoNone
            }
            Large {
                objectName: "live-vibrato-reading"
                visible: liveModel.hasVibrato
                text: liveModel.vibrato
            }
        }
        Panel {
            objectName: "live-breath"
            title: texts.liveBreath
            Large {
                objectName: "live-phrase"
                text: liveModel.phrase
            }
            Small {
                objectName: "live-longest"
                text: liveModel.longest
            }
        }
        Button {
            objectName: "live-reset"
            Layout.alignment: Qt.AlignLeft
            flat: true
            icon.name: "view-refresh"
            icon.width: 18
            icon.height: 18
            text: Icons.refresh + "  " + texts.liveReset
            onClicked: liveModel.reset()
        }
    }
}
