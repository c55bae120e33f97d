import QtQuick
import Ondrel

// The pedal's enclosure over its whole rectangle, with its cast shadow outside it.
Item {
    id: enclosure
    required property color paintColour
    required property int surface
    required property int lighting

    LitLayers {
        x: -LitRules.enclosureMargin
        y: -LitRules.enclosureMargin
        width: enclosure.width + 2 * LitRules.enclosureMargin
        height: enclosure.height + 2 * LitRules.enclosureMargin
        lighting: enclosure.lighting
        painter: Component {
            LitEnclosurePainter {
                objectName: "lit-enclosure-painter"
                paintColour: enclosure.paintColour
                surface: enclosure.surface
                lighting: enclosure.lighting
            }
        }
    }
}
