import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// A toggle switch in its square of twice the radius; a tap flips it.
Item {
    id: toggle
    required property string label
    required property real radius
    required property real value
    readonly property alias rules: rules
    signal chosen(real value)

    width: 2 * radius
    height: 2 * radius

    LitSwitchModel {
        id: rules
        label: toggle.label
        value: toggle.value
        onValueChosen: value => toggle.chosen(value)
    }

    LitSwitchPainter {
        objectName: "lit-switch-painter"
        x: -LitRules.leverMargin
        y: -LitRules.leverMargin
        width: toggle.width + 2 * LitRules.leverMargin
        height: toggle.height + 2 * LitRules.leverMargin
        on: rules.on
    }

    TapHandler {
        onTapped: rules.tap()
    }
    HoverHandler {
        id: hover
        cursorShape: Qt.PointingHandCursor
    }

    ToolTip.visible: hover.hovered
    ToolTip.delay: LitRules.tipDelay
    ToolTip.text: rules.tip

    Accessible.role: Accessible.CheckBox
    Accessible.name: toggle.label
    Accessible.checkable: true
    Accessible.checked: rules.on
    Accessible.onToggleAction: rules.tap()
    Accessible.onPressAction: rules.tap()
}
