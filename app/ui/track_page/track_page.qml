pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// TrackPage: one subject's track on the daylight backdrop: its progress, then one group per level
// of node tiles, each beside its rule. A tile's map button opens the focus map on the same stack.
// TrackPageModel holds every rule and text; this draws them.
Item {
    id: page
    property QtObject lessons: null
    property string subject: ""
    signal openLesson(string lessonId)
    readonly property TrackPageModel model: trackModel
    // The map page a tile's map button pushes; FocusMapPage unless given.
    property Component focusMapPage: Qt.createComponent("qrc:/Ondrel/ui/focus_map/focus_map.qml")

    TrackPageModel {
        id: trackModel
        lessons: page.lessons
        subject: page.subject
    }

    // Pushes the map around a node above this page, its lessons opening as this page's do.
    function openMap(nodeId: string) {
        const stack = page.StackView.view;
        if (stack === null || focusMapPage === null)
            return;
        const pushed = stack.push(focusMapPage, { lessons: page.lessons, nodeId: nodeId });
        if (pushed && pushed.openLesson)
            pushed.openLesson.connect(page.openLesson);
    }

    StudioBackdrop {
        anchors.fill: parent
        light: "daylight"
    }
    OnDaylight {
        id: daylight
        anchors.fill: parent
        GlassBar {
            id: bar
            objectName: "track-bar"
            anchors.left: parent.left
            anchors.right: parent.right
            route: page
            title: trackModel.title
        }
        Flickable {
            id: scroller
            objectName: "track-scroll"
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            contentHeight: column.implicitHeight + 48
            Column {
                id: column
                width: Math.min(760, scroller.width - 32)
                x: (scroller.width - width) / 2
                y: 16
                spacing: 10
                Row {
                    spacing: 10
                    Text {
                        objectName: "track-icon"
                        anchors.verticalCenter: parent.verticalCenter
                        text: JourneyMarks.glyphText(trackModel.glyph)
                        font.family: Icons.family
                        font.pixelSize: 24
                        color: "#FFB84A"
                    }
                    Text {
                        objectName: "track-done"
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: trackModel.doneText
                        font: daylight.Look.titleMedium
                        color: daylight.Look.ink
                    }
                }
                Rectangle {
                    objectName: "track-bar-track"
                    width: parent.width
                    height: 6
                    radius: 3
                    color: daylight.Look.raised
                    Rectangle {
                        objectName: "track-bar-fill"
                        width: parent.width * trackModel.value
                        height: parent.height
                        radius: 3
                        visible: width > 0
                        color: "#59C79E"
                    }
                }
                Repeater {
                    model: trackModel.groups
                    delegate: Column {
                        id: group
                        required property var modelData
                        objectName: "track-level-" + modelData.level
                        width: column.width
                        Item { width: 1; height: 12 }
                        Text {
                            objectName: "track-heading-" + group.modelData.level
                            textFormat: Text.PlainText
                            text: group.modelData.heading
                            font: daylight.Look.label
                            color: daylight.Look.labelColour
                        }
                        Item { width: 1; height: 8 }
                        Repeater {
                            model: group.modelData.rows
                            delegate: Item {
                                id: row
                                required property var modelData
                                objectName: "track-row-" + modelData.tile.id
                                width: column.width
                                height: tile.implicitHeight + 10
                                TrackRule {
                                    objectName: "rule-" + row.modelData.tile.id
                                    width: 22
                                    height: row.height
                                    first: row.modelData.first
                                    last: row.modelData.last
                                    standing: row.modelData.standing
                                    outline: daylight.Look.outline
                                }
                                NodeTile {
                                    id: tile
                                    x: 32
                                    width: row.width - 32
                                    node: row.modelData.tile
                                    onOpenLesson: id => page.openLesson(id)
                                    onOpenMap: id => page.openMap(id)
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
