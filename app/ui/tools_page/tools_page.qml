import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The tools section: a glass bar with the tab strip, the data menu and the appearance menu, and
// the four tabs sliding under it. Only the tab on screen (and the one sliding in) is built, so the
// fretboard and the circle start afresh each time their tab shows. ToolsPageModel holds the tuner
// watching, the export and the erase.
Item {
    id: page
    // The app shell, which gives the rig controller, the kept data and the file saver.
    property QtObject shell: null
    // True while the tools section is the one shown.
    property bool shown: false
    property RigController rig: shell !== null ? shell.rig : null
    property real safeLeft: 0
    property real safeTop: 0
    property real safeRight: 0
    property real safeBottom: 0
    readonly property ToolsPageModel model: pageModel
    // The window's size is read too, so the rule is asked again when the window changes.
    readonly property bool phone: Window.width + Window.height >= 0 && page.FixedCanvasBase.phone

    implicitWidth: 800
    implicitHeight: 600

    ToolsPageModel {
        id: pageModel
        rig: page.rig
        shell: page.shell
        active: page.shown
        context: page
        onTold: text => {
            // A new message first hides the one shown.
            toldTimer.stop();
            toldText.text = text;
            toldTimer.start();
        }
    }
    Texts { id: texts }

    // The two runs of the data menu.
    function exportAll() { pageModel.exportData() }
    function eraseAll() { pageModel.eraseData(eraseDialog) }

    readonly property var tabs: [
        { key: "fretboard", label: texts.toolsFretboard, icon: "grid" },
        { key: "circle", label: texts.toolsCircleOfFifths, icon: "ring" },
        { key: "tuner", label: texts.audioTuner, icon: "equaliser" },
        { key: "metronome", label: texts.audioMetronome, icon: "timer" }
    ]

    // A round button of the bar with an icon and a tooltip.
    component BarButton: AbstractButton {
        id: barButton
        property string iconName
        property string tip
        implicitWidth: 40
        implicitHeight: 40
        padding: 0
        Accessible.name: tip
        contentItem: Item {
            ToolsIcon {
                anchors.centerIn: parent
                width: 22
                height: 22
                name: barButton.iconName
                color: barButton.GlassInk.ink
            }
        }
        ToolTip.visible: hovered
        ToolTip.text: tip
    }
    // An entry of the appearance menu, marked while its mode is the current one.
    component Mode: MenuItem {
        id: modeItem
        required property int mode
        checkable: true
        checked: pageModel.appearanceMode === mode
        // A click toggles a checkable entry on its own, which would end the binding above: the
        // mode in force decides the check mark, so the binding is set again at once.
        onTriggered: {
            pageModel.appearanceMode = mode;
            modeItem.checked = Qt.binding(() => pageModel.appearanceMode === modeItem.mode);
        }
    }
    component Entry: MenuItem {
        height: 48
        implicitHeight: 48
    }

    GlassBar {
        id: bar
        objectName: "tools-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        safeLeft: page.safeLeft
        safeTop: page.safeTop
        safeRight: page.safeRight
        title: Component {
            TabBar {
                id: strip
                objectName: "tools-tabs"
                implicitWidth: Math.min(contentWidth, bar.width - 140)
                currentIndex: pageModel.tab
                onCurrentIndexChanged: pageModel.tab = currentIndex
                background: null
                Repeater {
                    model: page.tabs
                    delegate: TabButton {
                        id: tabButton
                        required property var modelData
                        required property int index
                        objectName: "tools-tab-" + modelData.key
                        // The label, shown as the tooltip on a phone.
                        readonly property string tip: page.phone ? modelData.label : ""
                        width: implicitWidth
                        text: page.phone ? "" : modelData.label
                        Accessible.name: modelData.label
                        ToolTip.visible: tip !== "" && hovered
                        ToolTip.text: tip
                        contentItem: Item {
                            implicitWidth: page.phone ? 32 : tabLabel.implicitWidth
                            implicitHeight: Math.max(24, tabLabel.implicitHeight)
                            ToolsIcon {
                                objectName: "tools-tab-icon-" + tabButton.modelData.key
                                visible: page.phone
                                anchors.centerIn: parent
                                width: 22
                                height: 22
                                name: tabButton.modelData.icon
                                color: tabButton.GlassInk.ink
                                opacity: tabButton.checked ? 1 : 0.7
                            }
                            Text {
                                id: tabLabel
                                objectName: "tools-tab-label-" + tabButton.modelData.key
                                visible: !page.phone
                                anchors.centerIn: parent
                                textFormat: Text.PlainText
                                text: tabButton.text
                                font.bold: tabButton.checked
                                color: tabButton.GlassInk.ink
                            }
                        }
                    }
                }
            }
        }
        actions: Component {
            Row {
                spacing: 4
                BarButton {
                    id: dataButton
                    objectName: "kept-data"
                    visible: pageModel.hasKept
                    iconName: "shared-folder"
                    tip: texts.toolsData
                    onClicked: dataMenu.open()
                    Menu {
                        id: dataMenu
                        objectName: "kept-data-menu"
                        // Never against the window's edge.
                        margins: 8
                        scale: FixedCanvasBase.scale
                        transformOrigin: Popup.TopLeft
                        y: dataButton.height
                        Entry {
                            objectName: "kept-export"
                            text: texts.toolsExportData
                            onTriggered: page.exportAll()
                        }
                        Entry {
                            objectName: "kept-erase"
                            text: texts.toolsEraseData
                            onTriggered: page.eraseAll()
                        }
                    }
                }
                BarButton {
                    id: appearanceButton
                    objectName: "appearance"
                    iconName: "brightness"
                    tip: texts.toolsAppearance
                    onClicked: appearanceMenu.open()
                    Menu {
                        id: appearanceMenu
                        objectName: "appearance-menu"
                        // Never against the window's edge.
                        margins: 8
                        scale: FixedCanvasBase.scale
                        transformOrigin: Popup.TopLeft
                        y: appearanceButton.height
                        Mode { objectName: "appearance-system"; mode: 0; text: texts.toolsAppearanceSystem }
                        Mode { objectName: "appearance-light"; mode: 1; text: texts.toolsAppearanceLight }
                        Mode { objectName: "appearance-dark"; mode: 2; text: texts.toolsAppearanceDark }
                    }
                }
            }
        }
    }

    SwipeView {
        id: swipe
        objectName: "tools-tab-view"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: page.safeLeft
        anchors.rightMargin: page.safeRight
        anchors.bottomMargin: page.safeBottom
        clip: true
        currentIndex: pageModel.tab
        onCurrentIndexChanged: pageModel.tab = currentIndex

        Repeater {
            model: 4
            delegate: Loader {
                id: tabLoader
                required property int index
                readonly property bool sliding: swipe.contentItem.moving
                objectName: "tools-tab-content-" + page.tabs[index].key
                active: SwipeView.isCurrentItem || (sliding && (SwipeView.isNextItem || SwipeView.isPreviousItem))
                sourceComponent: [fretboardTab, circleTab, tunerTab, metronomeTab][index]
            }
        }
    }

    Component {
        id: fretboardTab
        FretboardTool { objectName: "tools-fretboard" }
    }
    Component {
        id: circleTab
        CircleOfFifthsTool { objectName: "tools-circle" }
    }
    Component {
        id: tunerTab
        ColumnLayout {
            spacing: 8
            TunerView {
                objectName: "tools-tuner"
                Layout.fillWidth: true
                Layout.fillHeight: true
                rig: page.rig
                overStage: false
            }
            SwitchDelegate {
                objectName: "tuner-mute"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 8
                text: texts.toolsTunerMute
                checked: pageModel.tunerMute
                onToggled: pageModel.setTunerMute(checked)
            }
        }
    }
    Component {
        id: metronomeTab
        Item {
            MetronomePanel {
                objectName: "tools-metronome"
                anchors.horizontalCenter: parent.horizontalCenter
                y: 0
                width: Math.min(520, parent.width)
                height: parent.height
                rig: page.rig
            }
        }
    }

    Component {
        id: eraseDialog
        ColumnLayout {
            id: eraseContent
            objectName: "kept-erase-dialog"
            width: Math.min(480, page.width - 32)
            spacing: 12
            Text {
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: texts.toolsEraseTitle
                font.pointSize: 16
                font.bold: true
                color: eraseContent.Look.ink
            }
            Text {
                objectName: "kept-erase-body"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: pageModel.eraseBody()
                color: eraseContent.Look.ink
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.margins: 12
                Button {
                    objectName: "kept-erase-cancel"
                    flat: true
                    text: texts.cancel
                    onClicked: eraseContent.parent.dialog.done(false)
                }
                Button {
                    id: confirm
                    objectName: "kept-erase-confirm"
                    text: texts.accountEraseServerProgressConfirm
                    onClicked: eraseContent.parent.dialog.done(true)
                    contentItem: Text {
                        textFormat: Text.PlainText
                        text: confirm.text
                        color: "white"
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    background: Rectangle {
                        implicitWidth: 96
                        implicitHeight: 40
                        radius: 20
                        color: "#d32f2f"
                    }
                }
            }
        }
    }

    // The brief message at the bottom of the page; it goes away by itself.
    Label {
        id: toldText
        objectName: "tools-told"
        visible: toldTimer.running
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24 + page.safeBottom
        width: Math.min(implicitWidth, page.width - 32)
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        padding: 12
        background: Rectangle {
            radius: 8
            color: toldText.Look.raised
        }
    }
    Timer {
        id: toldTimer
        interval: 4000
    }
}
