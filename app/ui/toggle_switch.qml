import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// A switch whose two states tell apart at a glance in both looks: on, a track in the accent
// colour with the knob at its end; off, an empty track outlined in the faint ink with the knob
// at its start.
Switch {
    id: control

    indicator: Rectangle {
        implicitWidth: 44
        implicitHeight: 24
        x: control.text ? (control.mirrored ? control.width - width - control.rightPadding : control.leftPadding)
                        : control.leftPadding + (control.availableWidth - width) / 2
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? control.Look.accent : "transparent"
        border.width: control.checked ? 0 : 2
        border.color: control.visualFocus ? control.Look.accentInk : control.Look.faint
        opacity: control.enabled ? 1 : 0.45

        Rectangle {
            readonly property real inset: 4
            x: control.checked ? parent.width - width - inset : inset
            y: (parent.height - height) / 2
            width: parent.height - 2 * inset
            height: width
            radius: width / 2
            color: control.checked ? "#ffffff" : control.Look.faint

            Behavior on x {
                enabled: !control.down
                SmoothedAnimation { velocity: 200 }
            }
        }
    }
}
