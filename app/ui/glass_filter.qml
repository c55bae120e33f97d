import QtQuick
import Ondrel

// The glass program over a pane: it samples the backdrop's capture (the pane's own, or the
// shared one of a backdrop group), bends it near the rim, blurs and saturates it. Without the
// program the plain blur does the same without the bend.
ShaderEffect {
    id: filter
    required property Item pane
    readonly property Item behind: pane.capture !== null ? pane.capture.sourceItem : pane.backdrop
    readonly property real ratio: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    readonly property point at: {
        // Depend on the pane's geometry so the capture follows it.
        pane.x; pane.y; pane.width; pane.height;
        return behind !== null ? pane.mapToItem(behind, 0, 0) : Qt.point(0, 0);
    }
    readonly property var u: GlassRules.uniforms(at, Qt.size(pane.width, pane.height), pane.radius, ratio)
    readonly property rect captured: pane.capture !== null
        ? Qt.rect(0, 0, behind.width, behind.height)
        : Qt.rect(at.x - 16, at.y - 16, pane.width + 32, pane.height + 32)

    property var source: pane.capture !== null ? pane.capture : own
    property vector2d origin: Qt.vector2d(u[2] - captured.x * ratio, u[3] - captured.y * ratio)
    property vector2d paneSize: Qt.vector2d(u[4], u[5])
    property real corner: u[6]
    property real bend: u[7]
    property real bendSoft: u[8]
    property vector2d captureSize: Qt.vector2d(captured.width * ratio, captured.height * ratio)
    property real sigma: GlassRules.blurSigma * ratio

    fragmentShader: GlassRules.filterUrl
    // The 81 taps per pixel run only when the pane or what lies behind it changes: every other
    // frame shows the kept picture (on a software rasterizer the program costs a core or more).
    layer.enabled: true

    ShaderEffectSource {
        id: own
        visible: false
        live: true
        sourceItem: filter.pane.capture === null ? filter.behind : null
        sourceRect: filter.captured
    }
}
