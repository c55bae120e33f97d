import QtQuick
import Ondrel

// The board's parquet behind any child: the painted room seen from above over all the space it
// gets.
Item {
    id: floor
    default property alias content: holder.data
    RoomPainter {
        objectName: "room-floor"
        anchors.fill: parent
        fromAbove: true
        bottomInset: 0
    }
    Item {
        id: holder
        anchors.fill: parent
    }
}
