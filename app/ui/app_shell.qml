import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The frame of every screen: the backdrop, the section views (all made once and kept), the glass
// navigation (a bar along the bottom in portrait, a rail along the left in landscape) and, on
// phones, the tilted pre-alpha tag. AppShellBase holds the rules; this draws them.
AppShellBase {
    id: shell
    objectName: "shell"
    // The app's stack of full-screen pages (workout runs, calibration), over the whole shell;
    // null until the root view sets it.
    property StackView rootStack: null

    Loader {
        id: background
        objectName: "shell-background"
        anchors.fill: parent
        sourceComponent: shell.daylight ? studioBackdrop : darkBackdrop
    }
    Component {
        id: studioBackdrop
        StudioBackdrop { objectName: "studio-backdrop" }
    }
    Component {
        id: darkBackdrop
        Backdrop { objectName: "dark-backdrop" }
    }

    // The stack: one slot per section, then the account's when there is a server.
    Item {
        id: stack
        objectName: "shell-stack"
        anchors.fill: parent
        Repeater {
            model: shell.started ? shell.pages.length : 0
            delegate: Item {
                id: slot
                required property int index
                readonly property var section: shell.pages[index]
                readonly property bool under: section.under
                readonly property var inset: under ? ({ left: 0, top: 0, right: 0, bottom: 0 }) : shell.pageInset
                readonly property var media: under ? shell.underMedia : shell.pageMedia
                objectName: "section-" + section.key
                visible: shell.visibleIndex === index
                x: inset.left
                y: inset.top
                width: shell.width - inset.left - inset.right
                height: shell.height - inset.top - inset.bottom
                Component.onCompleted: shell.prepareSection(section.key)

                Themed {
                    anchors.fill: parent
                    Look.daylight: !slot.under
                    Look.dark: slot.under ? undefined : false
                    Loader {
                        id: page
                        objectName: "page-" + slot.section.key
                        anchors.fill: parent
                        active: slot.section.page.toString() !== ""
                        Component.onCompleted: {
                            if (active)
                                setSource(slot.section.page, { shell: shell })
                        }
                        // The page follows whether it is shown and its media padding, where it
                        // declares them.
                        onLoaded: {
                            const view = item
                            if (slot.section.toldShown && ("shown" in view))
                                view.shown = Qt.binding(() => slot.section.shown)
                            if ("safeLeft" in view)
                                view.safeLeft = Qt.binding(() => slot.media.left)
                            if ("safeTop" in view)
                                view.safeTop = Qt.binding(() => slot.media.top)
                            if ("safeRight" in view)
                                view.safeRight = Qt.binding(() => slot.media.right)
                            if ("safeBottom" in view)
                                view.safeBottom = Qt.binding(() => slot.media.bottom)
                        }
                    }
                }
            }
        }
    }

    // The sound engine's notice, over whichever section is shown.
    EngineNotice {
        z: 10
        rig: shell.rig
        room: shell.width - shell.pageInset.left - shell.pageInset.right
        x: shell.pageInset.left + (room - width) / 2
        y: shell.pageInset.top + 56
    }

    // The navigation's glass, light over daylight.
    Themed {
        id: navigation
        objectName: "shell-navigation"
        x: shell.navigationGlass.x
        y: shell.navigationGlass.y
        width: shell.navigationGlass.width
        height: shell.navigationGlass.height
        Look.daylight: shell.daylight
        Look.dark: shell.daylight ? false : undefined

        Glass {
            id: glass
            objectName: shell.portrait ? "navigation-bar" : "navigation-rail"
            anchors.fill: parent
            radius: shell.navigationRadius
            backdrop: background.item

            // Portrait: one entry per section, then the account's when there is a server.
            Row {
                id: bar
                visible: shell.portrait
                anchors.fill: parent
                Repeater {
                    model: shell.portrait ? shell.pages : []
                    delegate: Entry {
                        required property var modelData
                        required property int index
                        objectName: "entry-" + modelData.key
                        width: bar.width / Math.max(1, shell.pages.length)
                        height: bar.height
                        iconName: modelData.icon
                        label: modelData.label
                        selected: shell.selectedEntry === index
                        onChosen: shell.select(modelData.key)
                    }
                }
            }

            // Landscape: the rail of the six sections.
            Item {
                id: rail
                visible: !shell.portrait
                anchors.fill: parent

                Column {
                    id: destinations
                    objectName: "rail-destinations"
                    width: rail.width
                    spacing: 4
                    y: shell.phone ? (rail.height - height) / 2 : 32 + 8
                    Repeater {
                        model: shell.portrait ? [] : shell.sections
                        delegate: Entry {
                            required property var modelData
                            required property int index
                            objectName: "destination-" + modelData.key
                            width: destinations.width
                            height: shell.phone ? 48 : 60
                            iconName: modelData.icon
                            label: shell.phone ? "" : modelData.label
                            tip: shell.phone ? modelData.label : ""
                            selected: shell.shownIndex === index
                            onChosen: shell.select(modelData.key)
                        }
                    }
                }

                PreAlphaTag {
                    objectName: "brand"
                    visible: !shell.phone
                    banner: true
                    width: rail.width
                }

                Column {
                    id: trailing
                    objectName: "rail-trailing"
                    visible: !shell.phone
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 12
                    width: rail.width
                    spacing: 8

                    AbstractButton {
                        id: accountButton
                        objectName: "account-tool"
                        visible: shell.server
                        anchors.horizontalCenter: parent.horizontalCenter
                        implicitWidth: Math.max(44, accountColumn.implicitWidth)
                        implicitHeight: Math.max(44, accountColumn.implicitHeight)
                        padding: 0
                        onClicked: shell.show("account")
                        contentItem: Item {}
                        Column {
                            id: accountColumn
                            anchors.centerIn: parent
                            ShellIcon {
                                anchors.horizontalCenter: parent.horizontalCenter
                                name: "person"
                                color: accountButton.GlassInk.ink
                            }
                            Text {
                                anchors.horizontalCenter: parent.horizontalCenter
                                text: shell.pages.length > shell.sections.length ? shell.pages[shell.sections.length].label : ""
                                font.pointSize: 10
                                color: accountButton.GlassInk.ink
                            }
                        }
                    }

                    AppShellRevision {
                        anchors.horizontalCenter: parent.horizontalCenter
                        shell: shell
                    }
                }
            }
        }
    }

    // Phones carry the tilted tag over everything.
    PreAlphaTag {
        id: phoneTag
        objectName: "phone-tag"
        visible: shell.tag
        tilted: true
        x: shell.tagPlace.x
        y: shell.portrait ? shell.tagPlace.y - height : shell.tagPlace.y
        enabled: false
    }

    // A navigation entry: its icon, and its label under the icon.
    component Entry: AbstractButton {
        id: entry
        property string iconName
        property string label
        property string tip
        property bool selected
        signal chosen()
        onClicked: chosen()
        padding: 0
        background: Rectangle {
            x: (entry.width - width) / 2
            y: entry.label === "" ? (entry.height - height) / 2 : 4
            width: 56
            height: 32
            radius: 16
            visible: entry.selected
            color: entry.GlassInk.ink
            opacity: 0.16
        }
        contentItem: Item {
            Column {
                anchors.centerIn: parent
                spacing: 2
                ShellIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: entry.iconName
                    color: entry.GlassInk.ink
                }
                Text {
                    visible: entry.label !== ""
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: entry.label
                    font.pointSize: 9
                    font.bold: entry.selected
                    color: entry.GlassInk.ink
                }
            }
        }
        ToolTip.visible: tip !== "" && hovered
        ToolTip.text: tip
    }
}
