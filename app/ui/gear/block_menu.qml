import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The block menu: a "more" button that opens the menu of a block's moves, versions, oversampling,
// laws and removal. chooseCapture, when given, is a function that opens the capture chooser for
// the block. versions is the block's GearVersions, or null.
Item {
    id: blockMenu
    objectName: "block-menu"
    required property RigController controller
    required property int block
    property color iconColour: Theme.faint
    property var chooseCapture: null
    property QtObject versions: null
    readonly property alias model: menuModel
    readonly property alias menu: menu

    width: 30
    height: 26

    BlockMenuModel {
        id: menuModel
        controller: blockMenu.controller
        blockId: blockMenu.block
        versions: blockMenu.versions
        canChooseCapture: typeof blockMenu.chooseCapture === "function"
        onCaptureChosen: blockMenu.chooseCapture()
    }

    // Opens the menu under the button, whole inside the window.
    function open() {
        menu.chosen = "";
        menu.fit();
        const win = blockMenu.Window;
        const anchor = button.mapToItem(null, 0, 0, button.width, button.height);
        const at = menuModel.place(anchor, Qt.size(menu.fitWidth * menu.scale, menu.fitHeight * menu.scale),
                                   Qt.size(win.width, win.height));
        const local = button.mapFromItem(null, at.x, at.y);
        menu.popup(button, local.x, local.y);
    }

    Item {
        id: button
        objectName: "block-menu-button"
        anchors.fill: parent
        Row {
            anchors.centerIn: parent
            spacing: 3
            Repeater {
                model: 3
                delegate: Rectangle {
                    width: 4
                    height: 4
                    radius: 2
                    color: blockMenu.iconColour
                }
            }
        }
        TapHandler {
            onTapped: blockMenu.open()
        }
        HoverHandler {
            id: hover
            cursorShape: Qt.PointingHandCursor
        }
        ToolTip.visible: hover.hovered && !menu.opened
        ToolTip.text: menuModel.tip
    }

    Menu {
        id: menu
        objectName: "block-menu-popup"
        scale: FixedCanvasBase.scale
        transformOrigin: Popup.TopLeft
        property string chosen: ""
        // As wide as its widest entry (the French lines are long) and as high as its entries,
        // within the window; what does not fit in height scrolls.
        property real fitWidth: 280
        property real fitHeight: menuModel.listHeight
        function fit() {
            let widest = 280;
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i);
                if (entry !== null && entry.contentItem !== null)
                    widest = Math.max(widest, entry.contentItem.implicitWidth + entry.leftPadding + entry.rightPadding);
            }
            const win = blockMenu.Window;
            const across = win.width > 0 ? win.width / menu.scale - 16 : widest;
            const down = win.height > 0 ? win.height / menu.scale - 16 : menuModel.listHeight;
            menu.fitWidth = Math.ceil(Math.min(widest, across));
            menu.fitHeight = Math.floor(Math.min(menuModel.listHeight + menu.topPadding + menu.bottomPadding, down));
        }
        width: fitWidth
        height: fitHeight
        // Text, ticks and lines in the ink of the palette the menu's surface comes from.
        palette.windowText: blockMenu.GlassInk.menuInk
        background: Rectangle {
            implicitWidth: menu.fitWidth
            color: blockMenu.GlassInk.menu
            radius: 4
        }
        Instantiator {
            model: menuModel.entries
            delegate: MenuItem {
                id: entry
                required property var modelData
                objectName: modelData.divider ? "block-menu-divider" : modelData.key
                text: modelData.divider ? "" : modelData.text
                enabled: !modelData.divider
                checkable: modelData.check
                checked: modelData.ticked
                height: modelData.divider ? 9 : menuModel.entryHeight
                implicitHeight: height
                contentItem: Text {
                    leftPadding: entry.checkable ? entry.indicator.width + 6 : 0
                    text: entry.text
                    textFormat: Text.PlainText
                    color: blockMenu.GlassInk.menuInk
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                }
                background: Item {
                    Rectangle {
                        visible: entry.modelData.divider
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        color: blockMenu.GlassInk.menuLine
                    }
                    Rectangle {
                        visible: !entry.modelData.divider && entry.highlighted
                        anchors.fill: parent
                        color: Qt.rgba(blockMenu.GlassInk.menuInk.r, blockMenu.GlassInk.menuInk.g,
                                       blockMenu.GlassInk.menuInk.b, 0.08)
                    }
                }
                onTriggered: menu.chosen = modelData.key
            }
            onObjectAdded: (index, object) => menu.insertItem(index, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
        // A choice runs once the menu has closed.
        onClosed: {
            const key = menu.chosen;
            menu.chosen = "";
            if (key !== "")
                menuModel.choose(key);
        }
    }
}
