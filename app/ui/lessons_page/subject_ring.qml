import QtQuick
import Ondrel

// SubjectRing: 38 × 38, the arc of done ÷ total (0 when the total is 0) over a faint full track,
// green once something is done; the total in its centre.
Item {
    id: ring
    property int done: 0
    property int total: 0
    readonly property real fraction: total > 0 ? done / total : 0
    width: 38
    height: 38

    Canvas {
        id: arc
        anchors.fill: parent
        onPaint: {
            const c = getContext("2d");
            c.reset();
            c.lineWidth = 3;
            c.lineCap = "round";
            const r = (width - 3) / 2;
            c.strokeStyle = Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.12);
            c.beginPath();
            c.arc(width / 2, height / 2, r, 0, 2 * Math.PI);
            c.stroke();
            if (ring.fraction <= 0)
                return;
            c.strokeStyle = ring.done > 0 ? "#59C79E" : Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.3);
            c.beginPath();
            c.arc(width / 2, height / 2, r, -Math.PI / 2, -Math.PI / 2 + 2 * Math.PI * ring.fraction);
            c.stroke();
        }
    }
    onFractionChanged: arc.requestPaint()
    onDoneChanged: arc.requestPaint()

    Text {
        anchors.centerIn: parent
        text: ring.total
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: ring.GlassInk.dim
    }
}
