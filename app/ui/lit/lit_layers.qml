import QtQuick
import Ondrel

// A lit part's painter, alone with drawn lighting; with shader lighting its painted layers
// stacked with the shaded parts between them: layer 0, part 0, layer 1, part 1 …
Item {
    id: layers
    required property Component painter
    required property int lighting
    readonly property bool shaded: lighting === 1
    readonly property var shades: base.item ? base.item.shades : []

    Loader {
        id: base
        anchors.fill: parent
        sourceComponent: layers.painter
        onLoaded: item.paintLayer = Qt.binding(() => layers.shaded ? 0 : -1)
    }
    Repeater {
        model: layers.shaded ? layers.shades : []
        delegate: Item {
            id: step
            required property var modelData
            required property int index
            anchors.fill: parent
            LitShade {
                x: step.modelData.x
                y: step.modelData.y
                width: step.modelData.width
                height: step.modelData.height
                values: step.modelData.values
            }
            Loader {
                anchors.fill: parent
                sourceComponent: layers.painter
                onLoaded: item.paintLayer = step.index + 1
            }
        }
    }
}
