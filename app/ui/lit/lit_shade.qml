import QtQuick
import Ondrel

// One part shaded by the lit program: its shape inside this rectangle, transparent outside.
// values holds the program's 18 inputs in their order.
ShaderEffect {
    id: shade
    objectName: "lit-shade"
    property var values: []
    readonly property real partWidth: values[0] ?? 0
    readonly property real partHeight: values[1] ?? 0
    readonly property real colourR: values[2] ?? 0
    readonly property real colourG: values[3] ?? 0
    readonly property real colourB: values[4] ?? 0
    readonly property real colourA: values[5] ?? 0
    readonly property real radius: values[6] ?? 0
    readonly property real bevel: values[7] ?? 0
    readonly property real kind: values[8] ?? 0
    readonly property real gloss: values[9] ?? 0
    readonly property real grain: values[10] ?? 0
    readonly property real material: values[11] ?? 0
    readonly property real turn: values[12] ?? 0
    readonly property real pattern: values[13] ?? 0
    readonly property real colour2R: values[14] ?? 0
    readonly property real colour2G: values[15] ?? 0
    readonly property real colour2B: values[16] ?? 0
    readonly property real colour2A: values[17] ?? 0
    blending: true
    fragmentShader: LitRules.programUrl
}
