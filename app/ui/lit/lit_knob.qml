import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// A lit knob in its square of twice the radius: drag up or down, scroll, tap a stepped knob to
// its next stop, double-tap a plain knob to the middle, or use the arrow keys. It shows the value
// it is given and reports a new one through chosen.
Item {
    id: knob
    required property string label
    required property real radius
    required property real value
    property int lighting: 0
    property int model: 0
    property bool decibels: false
    property color capColour: LitRules.capColour
    property var stops: []
    readonly property alias rules: rules
    signal chosen(real value)

    width: 2 * radius
    height: 2 * radius
    activeFocusOnTab: true

    LitKnobModel {
        id: rules
        label: knob.label
        value: knob.value
        decibels: knob.decibels
        stops: knob.stops
        onValueChosen: value => knob.chosen(value)
    }

    LitLayers {
        x: -LitRules.knobMargin
        y: -LitRules.knobMargin
        width: knob.width + 2 * LitRules.knobMargin
        height: knob.height + 2 * LitRules.knobMargin
        lighting: knob.lighting
        painter: Component {
            LitKnobPainter {
                objectName: "lit-knob-painter"
                value: knob.value
                model: knob.model
                capColour: knob.capColour
                lighting: knob.lighting
            }
        }
    }

    Rectangle {
        anchors.centerIn: parent
        width: 2 * knob.radius + 4
        height: width
        radius: width / 2
        color: "transparent"
        border.width: 2
        border.color: rules.focusRing
        visible: knob.activeFocus
    }

    DragHandler {
        target: null
        xAxis.enabled: false
        onActiveChanged: if (active) rules.startDrag()
        onTranslationChanged: if (active) rules.dragTo(translation.y)
    }
    TapHandler {
        onTapped: {
            knob.forceActiveFocus()
            if (rules.stepped)
                rules.tap()
            else if (tapCount === 2)
                rules.doubleTap()
        }
    }
    WheelHandler {
        // The scroll delta grows scrolling down, as the wheel's angle delta grows scrolling up.
        onWheel: event => rules.wheel(-event.angleDelta.y)
    }
    HoverHandler {
        id: hover
        cursorShape: rules.stepped ? Qt.PointingHandCursor : Qt.SizeVerCursor
    }
    Keys.onPressed: event => { event.accepted = rules.key(event.key) }

    ToolTip.visible: hover.hovered
    ToolTip.delay: rules.tipDelay
    ToolTip.text: rules.tip

    Accessible.role: Accessible.Slider
    Accessible.name: knob.label
    Accessible.description: rules.reading
    Accessible.focusable: true
    Accessible.onIncreaseAction: rules.stepBy(1)
    Accessible.onDecreaseAction: rules.stepBy(-1)
}
