import QtQuick
import Ondrel

// The daylight backdrop of the lesson, practice and voice pages: the room blurred, under a pale
// veil, with the page (if any) over it in the light palette.
Item {
    id: backdrop
    // The page drawn over the backdrop, or none.
    property Component page: null
    property string light: "daylight"

    StudioRoom {
        id: room
        objectName: "studio-room"
        anchors.fill: parent
        horizon: backdrop.height * 0.72
        wallLimit: backdrop.height * 0.72
        light: backdrop.light
        backdropBlur: 9
    }
    StudioVeil {
        objectName: "studio-veil"
        anchors.fill: parent
    }
    OnDaylight {
        anchors.fill: parent
        Loader {
            objectName: "studio-page"
            anchors.fill: parent
            sourceComponent: backdrop.page
        }
    }
}
