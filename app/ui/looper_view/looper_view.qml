import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The looper block as a panel of its four tracks: a progress ring around the big record button,
// the status line, play or stop, undo and clear, and the level and feedback sliders. menu is the
// block menu (or an empty space) shown in the header. block is the block's id.
Rectangle {
    id: looper
    objectName: "looper-view"
    required property RigController controller
    required property int block
    // An inspected block's asset, drawn in place of the rig's block (a still preview).
    property string asset: ""
    property Component menu: null
    readonly property alias model: looperModel

    width: 560
    height: 256
    radius: 12
    color: looper.Look.surface
    border.width: 1
    border.color: looper.Look.outline
    opacity: looperModel.bypassed ? 0.5 : 1

    LooperModel {
        id: looperModel
        controller: looper.controller
        blockId: looper.block
        asset: looper.asset
    }

    readonly property var glyphs: [Icons.record, Icons.play, Icons.layers]
    function stateColour(state: int): color {
        switch (state) {
        case 1: return looper.Look.danger;
        case 2: return "#59C79E";
        case 3: return "#FFB84A";
        default: return looper.Look.faint;
        }
    }

    component Small: Item {
        id: small
        required property string label
        required property string icon
        property bool active: true
        signal pressed()
        width: 32
        height: 28
        Text {
            anchors.centerIn: parent
            text: small.icon
            font.family: Icons.family
            textFormat: Text.PlainText
            font.pixelSize: 18
            color: small.active ? small.Look.faint : small.Look.outline
            // Drawn as not available while the track has nothing to act on.
            enabled: small.active
        }
        TapHandler {
            enabled: small.active
            onTapped: small.pressed()
        }
        HoverHandler { id: smallHover }
        ToolTip.visible: smallHover.hovered
        ToolTip.text: small.label
    }

    component Bar: Item {
        id: bar
        required property string label
        required property real value
        signal moved(real value)
        height: 22
        readonly property real shown: Math.max(0, Math.min(1, value))
        function at(x: real) { bar.moved(Math.max(0, Math.min(1, x / Math.max(1, bar.width)))) }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            height: 2
            color: bar.Look.outline
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: bar.shown * parent.width
            height: 2
            color: bar.Look.faint
        }
        Rectangle {
            visible: barDrag.active || barHover.hovered
            x: bar.shown * bar.width - 12
            anchors.verticalCenter: parent.verticalCenter
            width: 24
            height: 24
            radius: 12
            color: Qt.rgba(1, 1, 1, 0.08)
        }
        Rectangle {
            x: bar.shown * bar.width - 5
            anchors.verticalCenter: parent.verticalCenter
            width: 10
            height: 10
            radius: 5
            color: bar.Look.ink
        }
        DragHandler {
            id: barDrag
            target: null
            yAxis.enabled: false
            onCentroidChanged: if (active) bar.at(centroid.position.x)
        }
        TapHandler {
            onTapped: eventPoint => bar.at(eventPoint.position.x)
        }
        // As a knob's: a notch (120) moves the value by 0.08 of its range, up raising it.
        WheelHandler {
            onWheel: event => bar.moved(Math.max(0, Math.min(1, bar.shown + event.angleDelta.y / 1500)))
        }
        HoverHandler { id: barHover }
        ToolTip.visible: barHover.hovered
        ToolTip.text: bar.label
    }

    Item {
        id: header
        x: 12
        y: 6
        width: looper.width - 18
        height: 26
        Text {
            objectName: "looper-title"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 40
            text: looperModel.title
            textFormat: Text.PlainText
            color: looper.Look.faint
            font.pointSize: 11
            font.letterSpacing: 0.6
            elide: Text.ElideRight
        }
        Loader {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: looper.menu
        }
    }

    Row {
        x: 12
        y: header.y + header.height
        width: looper.width - 18
        height: looper.height - y - 8
        Repeater {
            model: 4
            delegate: Item {
                id: track
                required property int index
                readonly property var look: looperModel.tracks.length > index ? looperModel.tracks[index] : ({})
                readonly property color tint: looper.stateColour(look.state ?? 0)
                width: parent.width / 4
                height: parent.height
                Column {
                    x: 4
                    width: parent.width - 8
                    spacing: 0
                    Item {
                        width: parent.width
                        height: 92
                        LooperRing {
                            objectName: "loop-ring-" + track.index
                            anchors.centerIn: parent
                            width: 92
                            height: 92
                            colour: track.tint
                            trackColour: looper.Look.outline
                            progress: track.look.progress ?? 0
                        }
                        MidiLearnable {
                            anchors.centerIn: parent
                            width: 64
                            height: 64
                            rig: looper.controller
                            target: ({type: "loop", position: looperModel.position, track: track.index, action: "record"})
                            Item {
                                objectName: "loop-" + track.index
                                width: 64
                                height: 64
                                Rectangle {
                                    anchors.centerIn: parent
                                    width: 68
                                    height: 68
                                    radius: 34
                                    color: Qt.rgba(1, 1, 1, 0.1)
                                    visible: bigTap.pressed
                                }
                                Text {
                                    anchors.centerIn: parent
                                    text: looper.glyphs[track.look.icon ?? 0]
                                    font.family: Icons.family
                                    textFormat: Text.PlainText
                                    font.pixelSize: 30
                                    color: track.tint
                                }
                                TapHandler {
                                    id: bigTap
                                    onTapped: looperModel.record(track.index)
                                }
                            }
                        }
                    }
                    // The state above the loop's length, each shrunk to the track's width where
                    // it would not fit; two lines kept at all times, so nothing under them moves.
                    Text {
                        objectName: "loop-status-" + track.index
                        topPadding: 2
                        width: parent.width
                        height: 2 * statusMetrics.height + 2
                        horizontalAlignment: Text.AlignHCenter
                        text: (track.look.status ?? "").replace(" · ", "\n")
                        textFormat: Text.PlainText
                        color: looper.Look.faint
                        font.pointSize: 11
                        font.letterSpacing: 0.6
                        fontSizeMode: Text.HorizontalFit
                        minimumPointSize: 7
                        maximumLineCount: 2
                        FontMetrics {
                            id: statusMetrics
                            font.pointSize: 11
                        }
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        Small {
                            objectName: "loop-first-" + track.index
                            label: track.look.firstText ?? ""
                            icon: track.look.stopped ? Icons.play : Icons.stop
                            active: track.look.smallEnabled ?? false
                            onPressed: looperModel.playOrStop(track.index)
                        }
                        Small {
                            objectName: "loop-undo-" + track.index
                            label: looperModel.undoText
                            icon: Icons.undo
                            active: track.look.smallEnabled ?? false
                            onPressed: looperModel.undo(track.index)
                        }
                        Small {
                            objectName: "loop-clear-" + track.index
                            label: looperModel.clearText
                            icon: Icons.trash
                            active: track.look.smallEnabled ?? false
                            onPressed: looperModel.clear(track.index)
                        }
                    }
                    Bar {
                        objectName: "loop-level-" + track.index
                        width: parent.width
                        label: looperModel.levelText
                        value: track.look.level ?? 0
                        onMoved: value => looperModel.setLevel(track.index, value)
                    }
                    Bar {
                        objectName: "loop-feedback-" + track.index
                        width: parent.width
                        label: looperModel.feedbackText
                        value: track.look.feedback ?? 0
                        onMoved: value => looperModel.setFeedback(track.index, value)
                    }
                }
            }
        }
    }
}
