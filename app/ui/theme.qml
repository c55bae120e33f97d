import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// A subtree in the palette of its place: the Basic style's colour roles follow this item's Look,
// so controls inside take the palette that Look.dark (set here or above) gives.
Control {
    id: themed
    padding: 0
    background: null
    default property alias content: holder.data
    implicitWidth: holder.children.length > 0 ? holder.children[0].implicitWidth : 0
    implicitHeight: holder.children.length > 0 ? holder.children[0].implicitHeight : 0
    contentItem: Item { id: holder }

    palette.window: themed.Look.background
    palette.windowText: themed.Look.ink
    palette.base: themed.Look.surface
    palette.alternateBase: themed.Look.raised
    palette.text: themed.Look.ink
    palette.button: themed.Look.raised
    palette.buttonText: themed.Look.buttonText
    palette.brightText: themed.Look.ink
    palette.highlight: themed.Look.accent
    palette.highlightedText: themed.Look.ink
    palette.light: themed.Look.raised
    palette.midlight: themed.Look.raised
    palette.mid: themed.Look.outline
    palette.dark: themed.Look.outline
    palette.toolTipBase: themed.Look.surface
    palette.toolTipText: themed.Look.ink
    palette.link: themed.Look.accentInk
    palette.disabled.buttonText: themed.Look.buttonTextDisabled
    palette.disabled.text: themed.Look.buttonTextDisabled

    // By name: the role is of a later palette revision, which a grouped property does not always
    // resolve to when the item is compiled. The path is taken from the control itself, since a
    // binding whose target is the palette would be re-targeted by its own write.
    Binding {
        target: themed
        property: "palette.placeholderText"
        value: themed.Look.faint
    }
}
