import QtQuick
import QtQuick.Shapes

// The soft shadow of far gear on the floor: its rectangle filled with a radial gradient from the
// darkness at the centre to transparent, at half the shorter side (the rest stays clear).
Shape {
    id: shadow
    property color darkness: "#99000000"

    ShapePath {
        strokeWidth: -1
        strokeColor: "transparent"
        fillGradient: RadialGradient {
            centerX: shadow.width / 2
            centerY: shadow.height / 2
            centerRadius: Math.min(shadow.width, shadow.height) / 2
            focalX: centerX
            focalY: centerY
            GradientStop { position: 0; color: shadow.darkness }
            GradientStop { position: 1; color: "transparent" }
        }
        startX: 0
        startY: 0
        PathLine { x: shadow.width; y: 0 }
        PathLine { x: shadow.width; y: shadow.height }
        PathLine { x: 0; y: shadow.height }
        PathLine { x: 0; y: 0 }
    }
}
