pragma ComponentBehavior: Bound
import QtQuick
import Ondrel

// What the engine's tuner hears: the dial, the note and its octave, and the reading line, in a
// centred column at most 520 × 380. Give it the rig controller (or a frequency) and whether it
// stands over the rig page's dark stage.
Item {
    id: tuner
    property RigController rig: null
    property var hertz: null
    property bool overStage: false
    readonly property TunerViewModel model: tunerModel

    TunerViewModel {
        id: tunerModel
        rig: tuner.rig
        hertz: tuner.rig === null ? tuner.hertz : null
        overStage: tuner.overStage
    }

    Column {
        id: column
        objectName: "tuner-column"
        readonly property real columnWidth: Math.min(tunerModel.maxWidth, tuner.width)
        readonly property real columnHeight: Math.min(tunerModel.maxHeight, tuner.height)
        anchors.centerIn: parent
        width: columnWidth
        spacing: 0

        Item {
            width: column.columnWidth
            height: dial.height
            TunerDial {
                id: dial
                objectName: "tuner-dial"
                anchors.horizontalCenter: parent.horizontalCenter
                height: tunerModel.dialHeightFor(column.columnWidth,
                                                 column.columnHeight - 6 - noteRow.height - 8 - readingText.height)
                width: height * 2.4
                cents: tunerModel.cents
                needleColour: tunerModel.noteColour
            }
        }
        Item { width: 1; height: 6 }
        Row {
            id: noteRow
            anchors.horizontalCenter: parent.horizontalCenter
            Text {
                id: noteText
                objectName: "tuner-note"
                text: tunerModel.noteText
                font.pointSize: 84
                font.bold: true
                lineHeight: 1
                color: tunerModel.noteColour
            }
            Text {
                objectName: "tuner-octave"
                visible: tunerModel.hasPitch
                anchors.baseline: noteText.baseline
                text: tunerModel.octaveText
                font.pointSize: 28
                color: tunerModel.noteColour
            }
        }
        Item { width: 1; height: 8 }
        Text {
            id: readingText
            objectName: "tuner-reading"
            anchors.horizontalCenter: parent.horizontalCenter
            text: tunerModel.reading
            font.pointSize: 13
            color: tunerModel.quietColour
        }
    }
}
