import QtQuick
import Ondrel

// A frosted glass pane: shadow, the refracted and blurred backdrop (GPU scene graphs only; blurred
// without the bend when the glass program is not held), tint, content and sheen. Over daylight
// the glass is light, elsewhere dark.
Item {
    id: pane
    property real radius: 16
    property real tint: GlassRules.tintOpacity
    // What lies behind the pane (never one of its ancestors), or a shared capture of it.
    property Item backdrop: null
    property ShaderEffectSource capture: null
    default property alias content: inner.content
    implicitWidth: inner.implicitWidth
    implicitHeight: inner.implicitHeight

    GlassShadow {
        x: -60
        y: -60
        width: pane.width + 120
        height: pane.height + 120
        radius: pane.radius
    }

    Loader {
        id: refraction
        objectName: "glass-refraction"
        anchors.fill: parent
        active: GlassRules.filterRuns
                && (pane.capture !== null || pane.backdrop !== null)
        sourceComponent: GlassFilter {
            pane: refraction.parent
        }
    }

    Rectangle {
        anchors.fill: parent
        radius: pane.radius
        color: pane.GlassInk.tint
        opacity: pane.tint
    }

    Themed {
        id: inner
        anchors.fill: parent
        Look.dark: pane.GlassInk.dark
    }

    GlassSheen {
        anchors.fill: parent
        radius: pane.radius
    }
}
