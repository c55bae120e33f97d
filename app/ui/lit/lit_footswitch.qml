import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The pedal's footswitch in its square; a tap reports tapped.
Item {
    id: footswitch
    required property int lighting
    signal tapped()

    LitLayers {
        x: -LitRules.footswitchMargin
        y: -LitRules.footswitchMargin
        width: footswitch.width + 2 * LitRules.footswitchMargin
        height: footswitch.height + 2 * LitRules.footswitchMargin
        lighting: footswitch.lighting
        painter: Component {
            LitFootswitchPainter {
                objectName: "lit-footswitch-painter"
                lighting: footswitch.lighting
            }
        }
    }

    TapHandler {
        onTapped: footswitch.tapped()
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    ToolTip.visible: hover.hovered
    ToolTip.delay: LitRules.tipDelay
    ToolTip.text: LitRules.footswitchTip

    Accessible.role: Accessible.Button
    Accessible.name: LitRules.footswitchTip
    Accessible.onPressAction: footswitch.tapped()
}
