pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// FocusMapPage: the curriculum around one node on the daylight backdrop: a legend, the map of
// cards and arrows (scrolling both ways, the centre brought into view after each recentring) and
// the panel describing the centre. FocusMapModel holds every rule; this draws them.
Item {
    id: page
    property QtObject lessons: null
    property string nodeId: ""
    signal openLesson(string lessonId)
    readonly property FocusMapModel model: mapModel
    readonly property Flickable area: mapArea
    // The node last brought into view ("" before the first time).
    property string broughtId: ""
    readonly property real screenWidth: Window.window ? Window.window.width : width
    readonly property real screenHeight: Window.window ? Window.window.height : height
    readonly property bool sideways: mapModel.landscapePhone(screenWidth, screenHeight)

    FocusMapModel {
        id: mapModel
        lessons: page.lessons
        nodeId: page.nodeId
        onChanged: page.scheduleBringing()
    }
    Component.onCompleted: scheduleBringing()

    function scheduleBringing() {
        if (!mapModel.found || mapModel.center === broughtId)
            return;
        const first = broughtId === "";
        broughtId = mapModel.center;
        Qt.callLater(() => page.bringIntoView(mapModel.centreTopLeft, first));
    }
    // Scrolls so that the card at topLeft has its centre in the middle of the map area; jumps the
    // first time, else animates in 300 ms.
    function bringIntoView(topLeft: point, first: bool) {
        const x = mapModel.offset(surface.x + topLeft.x + 98, mapArea.width, mapArea.contentWidth - mapArea.width);
        const y = mapModel.offset(surface.y + topLeft.y + 29, mapArea.height, mapArea.contentHeight - mapArea.height);
        scrolling.stop();
        if (first) {
            mapArea.contentX = x;
            mapArea.contentY = y;
            return;
        }
        scrollX.to = x;
        scrollY.to = y;
        scrolling.start();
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
            objectName: "focus-map-bar"
            anchors.left: parent.left
            anchors.right: parent.right
            route: page
            title: texts.lessonsMapTitle
        }
        Item {
            id: body
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            readonly property var parts: mapModel.arranged(width, height, legend.implicitHeight + 16,
                                                           mapModel.found ? panelColumn.implicitHeight + 32 : 0,
                                                           page.sideways)

            // The legend: needs first, this lesson, opens next.
            Flow {
                id: legend
                objectName: "focus-map-legend"
                x: body.parts.legend.x + 16
                y: body.parts.legend.y + 8
                width: body.parts.legend.width - 32
                spacing: 16
                Repeater {
                    model: [
                        { text: texts.lessonsMapNeeds, colour: daylight.Look.accentInk },
                        { text: texts.lessonsMapThis, colour: daylight.Look.ink },
                        { text: texts.lessonsMapOpens, colour: "#59C79E" }
                    ]
                    delegate: Row {
                        required property var modelData
                        spacing: 6
                        Rectangle {
                            anchors.verticalCenter: parent.verticalCenter
                            width: 10
                            height: 10
                            color: parent.modelData.colour
                        }
                        Text {
                            textFormat: Text.PlainText
                            text: parent.modelData.text
                            font: daylight.Look.label
                            color: daylight.Look.labelColour
                        }
                    }
                }
            }

            Flickable {
                id: mapArea
                objectName: "focus-map-area"
                x: body.parts.map.x
                y: body.parts.map.y
                width: body.parts.map.width
                height: body.parts.map.height
                clip: true
                flickableDirection: Flickable.HorizontalAndVerticalFlick
                boundsBehavior: Flickable.StopAtBounds
                contentWidth: Math.max(width, mapModel.surfaceWidth)
                contentHeight: Math.max(height, mapModel.surfaceHeight)
                ParallelAnimation {
                    id: scrolling
                    objectName: "focus-map-scroll"
                    NumberAnimation {
                        id: scrollX
                        objectName: "focus-map-scroll-x"
                        target: mapArea
                        property: "contentX"
                        duration: 300
                        easing.type: Easing.OutCubic
                    }
                    NumberAnimation {
                        id: scrollY
                        objectName: "focus-map-scroll-y"
                        target: mapArea
                        property: "contentY"
                        duration: 300
                        easing.type: Easing.OutCubic
                    }
                }
                Item {
                    id: surface
                    objectName: "focus-map-surface"
                    visible: mapModel.found
                    // A surface smaller than the area stands in its middle.
                    x: Math.max(0, (mapArea.width - width) / 2)
                    y: Math.max(0, (mapArea.height - height) / 2)
                    width: mapModel.surfaceWidth
                    height: mapModel.surfaceHeight
                    Accessible.name: "focus-map"
                    FocusMapLinks {
                        objectName: "focus-map-links"
                        anchors.fill: parent
                        model: mapModel
                    }
                    Repeater {
                        model: mapModel.cards
                        delegate: FocusMapNode {
                            required property var modelData
                            card: modelData
                            onRecentre: id => mapModel.recentre(id)
                        }
                    }
                    Repeater {
                        model: mapModel.notes
                        delegate: Text {
                            required property var modelData
                            objectName: "focus-map-more-" + modelData.order
                            x: modelData.x
                            y: surface.height - 6 - height
                            textFormat: Text.PlainText
                            text: modelData.text
                            font: daylight.Look.label
                            color: daylight.Look.labelColour
                        }
                    }
                }
            }

            // The panel describing the centre.
            Rectangle {
                id: panel
                objectName: "focus-map-detail"
                visible: mapModel.found
                x: body.parts.panel.x
                y: body.parts.panel.y
                width: body.parts.panel.width
                height: body.parts.panel.height
                color: daylight.Look.surface
                Rectangle {
                    objectName: "focus-map-detail-line"
                    width: body.parts.side ? 1 : parent.width
                    height: body.parts.side ? parent.height : 1
                    color: daylight.Look.outline
                }
                Flickable {
                    anchors.fill: parent
                    anchors.margins: 16
                    clip: true
                    contentHeight: panelColumn.implicitHeight
                    interactive: contentHeight > height
                    Column {
                        id: panelColumn
                        width: panel.width - 32
                        spacing: 8
                        Row {
                            spacing: 10
                            StandingIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                standing: mapModel.detail.standing || "planned"
                                size: 22
                            }
                            Text {
                                objectName: "focus-map-detail-title"
                                width: panelColumn.width - 32
                                wrapMode: Text.Wrap
                                textFormat: Text.PlainText
                                text: mapModel.detail.title || ""
                                font: daylight.Look.titleMedium
                                color: daylight.Look.ink
                            }
                        }
                        Text {
                            objectName: "focus-map-detail-meta"
                            width: parent.width
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: mapModel.detail.meta || ""
                            font.pixelSize: 11
                            font.letterSpacing: 0.6
                            color: daylight.Look.faint
                        }
                        Text {
                            objectName: "focus-map-detail-summary"
                            width: parent.width
                            visible: text !== ""
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: mapModel.detail.summary || ""
                            color: daylight.Look.faint
                        }
                        Text {
                            objectName: "focus-map-do-first"
                            width: parent.width
                            visible: text !== ""
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: mapModel.detail.doFirst || ""
                            color: daylight.Look.accentInk
                        }
                        Button {
                            objectName: "open-lesson"
                            enabled: mapModel.detail.button !== "unwritten"
                            text: (mapModel.detail.button === "again" ? Icons.replay : Icons.play) + "  "
                                  + (mapModel.detail.buttonText || "")
                            onClicked: page.openLesson(mapModel.detail.lessonId)
                        }
                    }
                }
            }
        }
    }

    Texts { id: texts }
}
