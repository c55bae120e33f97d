import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// A selector lever in its square of twice the radius: press or drag at the height of an option
// to pick it; the top of the travel is the first option.
Item {
    id: selector
    required property string label
    required property real radius
    required property var options
    required property real value
    readonly property alias rules: rules
    signal chosen(real value)

    width: 2 * radius
    height: 2 * radius

    LitSelectorModel {
        id: rules
        label: selector.label
        radius: selector.radius
        options: selector.options
        value: selector.value
        onValueChosen: value => selector.chosen(value)
    }

    LitSelectorPainter {
        objectName: "lit-selector-painter"
        x: -LitRules.leverMargin
        y: -LitRules.leverMargin
        width: selector.width + 2 * LitRules.leverMargin
        height: selector.height + 2 * LitRules.leverMargin
        fraction: rules.fraction
        count: selector.options.length
        travel: rules.travel
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.SizeVerCursor
        onPressed: mouse => rules.to(mouse.y)
        onPositionChanged: mouse => { if (pressed) rules.to(mouse.y) }
    }

    ToolTip.visible: area.containsMouse
    ToolTip.delay: LitRules.tipDelay
    ToolTip.text: rules.tip

    Accessible.role: Accessible.Slider
    Accessible.name: selector.label
    Accessible.description: rules.option
}
