import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The page that aligns the tab cursor with the clicks heard, pushed full screen on the app's root
// page stack. CursorCalibrationPageModel holds the rules; this draws them.
Item {
    id: page
    property QtObject lessons: null
    readonly property CursorCalibrationPageModel model: pageModel

    CursorCalibrationPageModel {
        id: pageModel
        view: page
        lessons: page.lessons
        onCloseWanted: page.close()
    }
    Component.onCompleted: pageModel.shown()
    Component.onDestruction: pageModel.leave()

    function close() {
        pageModel.leave();
        if (page.StackView.view !== null && page.StackView.status === StackView.Active)
            page.StackView.view.pop();
    }

    Texts { id: texts }

    StudioBackdrop {
        anchors.fill: parent
        light: "daylight"
    }
    // The bar and the body stand over the daylight backdrop and take their colours from there.
    OnDaylight {
        anchors.fill: parent
        GlassBar {
            id: bar
            anchors.left: parent.left
            anchors.right: parent.right
            route: page
            title: texts.playerCalibrationTitle
            leading: Component {
                ToolButton {
                    objectName: "calibration-close"
                    text: Icons.close
                    font.family: Icons.family
                    ToolTip.visible: hovered
                    ToolTip.text: texts.cancel
                    onClicked: page.close()
                }
            }
        }
        Flickable {
            id: scroller
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            contentHeight: column.implicitHeight + 32
            ColumnLayout {
                id: column
                x: 16
                y: 16
                width: scroller.width - 32
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    wrapMode: Text.Wrap
                    text: texts.playerCalibrationHelp
                }
                TabView {
                    objectName: "calibration-tab"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 190
                    notation: false
                    Component.onCompleted: pageModel.bindTab(this)
                }
                Button {
                    objectName: "calibration-tap"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.minimumWidth: 240
                    Layout.minimumHeight: 64
                    highlighted: true
                    font.pointSize: 16
                    text: Icons.touch + " " + texts.playerTapOnClick
                    onPressed: pageModel.tap()
                }
                Row {
                    Layout.alignment: Qt.AlignHCenter
                    spacing: 8
                    Label {
                        objectName: "calibration-status"
                        anchors.verticalCenter: parent.verticalCenter
                        text: pageModel.status
                        color: Look.accentInk
                    }
                    Button {
                        objectName: "calibration-use"
                        visible: pageModel.measuredShown
                        flat: true
                        text: texts.playerUseMeasure
                        onClicked: pageModel.useMeasure()
                    }
                }
                Label {
                    objectName: "calibration-delay-text"
                    text: pageModel.delayText
                    font: Look.label
                    color: Look.labelColour
                }
                Slider {
                    objectName: "calibration-delay"
                    Layout.fillWidth: true
                    from: -100
                    to: 500
                    stepSize: 5
                    snapMode: Slider.SnapAlways
                    value: pageModel.ms
                    onMoved: pageModel.ms = value
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    Button {
                        objectName: "calibration-cancel"
                        flat: true
                        text: texts.cancel
                        onClicked: page.close()
                    }
                    Button {
                        objectName: "calibration-save"
                        highlighted: true
                        text: texts.save
                        onClicked: pageModel.savePressed()
                    }
                }
            }
        }
    }
}
