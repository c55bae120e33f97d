import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The gear library page, on the room floor: a top bar (back to the rig, the search), the shelves
// (a side pane at least 700 wide, chips across the top under it), the tiles and, at least 1300
// wide, the details pane; narrower, a tap opens the details in a sheet from the bottom. It closes
// with the chosen item's asset id, or "" for none. LibraryPageModel holds the rules.
// The page's content keeps clear of the safe insets it is given (the navigation rail's place),
// and the page takes every press, wheel turn, hover and key over it, so that nothing reaches the
// rig page beneath; the sheet, a layer of the page, does the same over the tiles.
OnBackdrop {
    id: page
    objectName: "library-page"
    property RigController controller: null
    property QtObject library: null
    property QtObject book: null
    property int category: -1
    property bool phone: false
    property real safeLeft: 0
    property real safeTop: 0
    property real safeRight: 0
    property real safeBottom: 0
    readonly property LibraryPageModel model: pageModel
    // One piece of gear as the rig page draws it, in preview mode, given `controller`, `asset`,
    // `preview` and `textureScale`; null leaves every preview the empty outline of the gear's size.
    property Component gear: gearView
    signal closed(string asset)

    LibraryPageModel {
        id: pageModel
        controller: page.controller
        library: page.library
        book: page.book
        category: page.category
        pageWidth: page.width
        windowWidth: page.Window.width
        phone: page.phone
        onClosed: asset => page.closed(asset)
    }

    Texts { id: texts }

    focus: true
    // Keys the search does not use stop here: the rig page's shortcuts lie beneath.
    Keys.onPressed: event => {
        if (event.key === Qt.Key_Escape && sheet.visible)
            sheet.close();
        event.accepted = true;
    }
    Keys.onReleased: event => event.accepted = true

    // The gear of an inspected block as the rig page draws it, as a still picture.
    Component {
        id: gearView
        Item {
            id: adapter
            property RigController controller: null
            property string asset: ""
            property bool preview: true
            property real textureScale: 1
            Gear {
                controller: adapter.controller
                block: -1
                asset: adapter.asset
                preview: adapter.preview
                textureScale: adapter.textureScale
            }
        }
    }

    // An item's preview in its area: the gear once the engine has built the item's block, until
    // then (or when none comes) the empty rounded outline of the gear's size, both scaled to fit
    // (with grow false, only ever down) and centred.
    component GearPreview: Item {
        id: box
        required property QtObject model  // the page's model
        required property RigController controller
        required property Component gear
        required property string asset
        required property real gearWidth
        required property real gearHeight
        property bool grow: true
        readonly property real fit: {
            if (gearWidth <= 0 || gearHeight <= 0 || width <= 0 || height <= 0)
                return 0;
            const f = Math.min(width / gearWidth, height / gearHeight);
            return grow ? f : Math.min(1, f);
        }
        readonly property bool built: {
            box.model.inspections; // follows the inspections
            return box.model.inspected(box.asset);
        }
        // A still picture: the tile or the details beneath take every press.
        enabled: false
        Rectangle {
            objectName: "preview-outline"
            visible: !slot.active
            anchors.centerIn: parent
            width: box.gearWidth * box.fit
            height: box.gearHeight * box.fit
            radius: 12 * box.fit
            color: "transparent"
            border.color: Qt.rgba(1, 1, 1, 0.25)
        }
        Loader {
            id: slot
            objectName: "preview-slot"
            x: (box.width - box.gearWidth * box.fit) / 2
            y: (box.height - box.gearHeight * box.fit) / 2
            width: box.gearWidth
            height: box.gearHeight
            transformOrigin: Item.TopLeft
            scale: box.fit
            active: box.gear !== null && box.built && box.fit > 0
            sourceComponent: box.gear
            onLoaded: {
                const values = { controller: box.controller, asset: box.asset, preview: true };
                for (const key in values) {
                    if (key in item)
                        item[key] = values[key];
                }
                if ("textureScale" in item)
                    item.textureScale = Qt.binding(() => box.fit);
            }
        }
    }

    readonly property color ink: Theme.stageInk
    readonly property color quietInk: Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.85)

    // The grade badge: a small rounded box holding, for a medal grade, the medal dot and the
    // grade's name ("—" for gear not graded yet, the name in red for a broken model).
    component GradeBadge: Rectangle {
        id: badge
        required property var facts  // an item's map
        objectName: "grade-badge"
        implicitWidth: badgeRow.implicitWidth + 10
        implicitHeight: 18
        radius: 5
        color: Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.08)
        border.width: 1
        border.color: Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.18)
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 4
            MedalDot {
                visible: badge.facts.medal !== undefined
                anchors.verticalCenter: parent.verticalCenter
                width: 9
                height: 9
                grade: badge.facts.grade !== undefined ? badge.facts.grade : 0
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: badge.facts.gradeName !== undefined ? badge.facts.gradeName : ""
                textFormat: Text.PlainText
                font.pixelSize: 11
                font.bold: badge.facts.grade !== 0
                color: badge.facts.grade === 1 ? "#F2605F" : badge.facts.grade === 0 ? page.quietInk : page.ink
            }
        }
        HoverHandler { id: badgeHover }
        ToolTip.visible: badgeHover.hovered && ToolTip.text !== ""
        ToolTip.text: badge.facts.gradeTip !== undefined ? badge.facts.gradeTip : ""
    }

    // The TONE3000 mark: a box like the badge holding "TONE3000".
    component Tone3000Mark: Rectangle {
        objectName: "tone3000-mark"
        implicitWidth: markText.implicitWidth + 10
        implicitHeight: 18
        radius: 5
        color: Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.08)
        border.width: 1
        border.color: Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.18)
        Text {
            id: markText
            anchors.centerIn: parent
            text: "TONE3000"
            font.pixelSize: 10
            font.weight: Font.ExtraBold
            font.letterSpacing: 0.6
            color: page.ink
        }
        HoverHandler { id: markHover }
        ToolTip.visible: markHover.hovered
        ToolTip.text: texts.rigFromTone3000
    }

    RoomFloor { anchors.fill: parent }
    // Takes every press, wheel turn and hover over the page that its own views leave.
    MouseArea {
        objectName: "library-input-catcher"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
    }
    HoverHandler { blocking: true }

    // The space the page's content keeps to: clear of the safe insets, 10 inside them.
    readonly property real leftEdge: page.safeLeft + 10
    readonly property real rightEdge: page.width - page.safeRight - 10
    readonly property real bottomEdge: page.height - page.safeBottom - 10

    // ---- top bar ----
    Glass {
        id: topBar
        objectName: "library-top-bar"
        x: page.leftEdge
        y: page.safeTop + 10
        width: page.rightEdge - page.leftEdge
        height: 48
        Row {
            x: 8
            spacing: 12
            anchors.verticalCenter: parent.verticalCenter
            Button {
                objectName: "library-back"
                flat: true
                text: Icons.arrowBack + "  " + texts.playerRig
                palette.buttonText: page.ink
                onClicked: pageModel.back()
            }
            TextField {
                objectName: "library-search"
                width: pageModel.searchWidth
                font.pixelSize: 13
                placeholderText: Icons.search + "  " + texts.search
                color: page.ink
                onTextChanged: pageModel.query = text
            }
        }
    }

    readonly property real bodyTop: topBar.y + topBar.height + 10 + pageModel.chipsHeight

    // ---- shelves across the top (narrow) ----
    ListView {
        objectName: "library-chips"
        visible: !pageModel.sidePane
        x: page.leftEdge
        y: topBar.y + topBar.height + 6
        width: page.rightEdge - page.leftEdge
        height: pageModel.chipsHeight
        orientation: ListView.Horizontal
        spacing: 6
        model: pageModel.shelves
        delegate: Button {
            required property var modelData
            objectName: "shelf-chip-" + modelData.category
            checkable: true
            checked: modelData.current
            font.pixelSize: 12
            text: modelData.label
            onClicked: pageModel.chooseShelf(modelData.category)
        }
    }

    // ---- shelves in a side pane (wide) ----
    Glass {
        id: shelfPane
        objectName: "library-shelves"
        visible: pageModel.sidePane
        x: page.leftEdge
        y: page.bodyTop
        width: 220
        height: page.bottomEdge - y
        Column {
            x: 8
            y: 8
            width: parent.width - 16
            Repeater {
                model: pageModel.shelves
                delegate: Rectangle {
                    id: shelfRow
                    required property var modelData
                    objectName: "shelf-" + modelData.category
                    width: parent.width
                    height: page.phone ? 44 : 36
                    radius: 8
                    color: modelData.current ? Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.08) : "transparent"
                    Text {
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: shelfRow.modelData.label
                        font.bold: shelfRow.modelData.current
                        color: shelfRow.modelData.current ? page.ink : page.quietInk
                    }
                    Text {
                        objectName: "shelf-count-" + shelfRow.modelData.category
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        text: shelfRow.modelData.count
                        color: shelfRow.modelData.current ? page.ink : page.quietInk
                    }
                    MouseArea {
                        anchors.fill: parent
                        onClicked: pageModel.chooseShelf(shelfRow.modelData.category)
                    }
                }
            }
        }
    }

    // ---- details pane (at least 1300 wide) ----
    Glass {
        id: detailsPane
        objectName: "library-details"
        visible: pageModel.detailsPane
        width: 360
        x: page.rightEdge - width
        y: page.bodyTop
        height: page.bottomEdge - y
        // As opaque as a dialog, so that it reads over whatever lies behind.
        tint: 1
        Loader {
            anchors.fill: parent
            anchors.margins: 12
            sourceComponent: detailsComponent
            onLoaded: item.asset = Qt.binding(() => pageModel.inView.asset !== undefined ? pageModel.inView.asset : "")
        }
    }

    // ---- tiles ----
    Flickable {
        id: tiles
        objectName: "library-tiles"
        readonly property real leftEdge: pageModel.sidePane ? shelfPane.x + shelfPane.width + 14 : page.leftEdge
        readonly property real rightEdge: pageModel.detailsPane ? detailsPane.x - 14 : page.rightEdge
        x: leftEdge
        y: page.bodyTop
        width: rightEdge - leftEdge
        height: page.bottomEdge - y
        clip: true
        contentHeight: flow.implicitHeight
        Flow {
            id: flow
            readonly property int perLine: Math.max(1, Math.floor((tiles.width + 14) / (190 + 14)))
            readonly property real used: perLine * 190 + (perLine - 1) * 14
            x: pageModel.centredTiles ? Math.max(0, (tiles.width - used) / 2) : 0
            width: pageModel.centredTiles ? used : tiles.width
            spacing: 14
            Repeater {
                model: pageModel.items
                delegate: tileComponent
            }
        }
        Text {
            objectName: "library-nothing"
            visible: pageModel.items.length === 0
            anchors.centerIn: parent
            text: texts.rigNothingByThatName
            color: page.quietInk
        }
    }

    Component {
        id: tileComponent
        Glass {
        id: tile
        required property var modelData
        objectName: "tile-" + modelData.asset
        width: 190
        height: 236
        Component.onCompleted: pageModel.inspect(modelData.asset)
        Rectangle {
            anchors.fill: parent
            radius: 16
            color: "transparent"
            visible: tile.modelData.asset === pageModel.inView.asset
            border.color: "#FFB84A"
            border.width: 2
        }
        GearPreview {
            objectName: "preview"
            model: pageModel
            controller: page.controller
            gear: page.gear
            x: 12
            y: 12
            width: parent.width - 24
            height: parent.height - 24 - names.height - 8
            asset: tile.modelData.asset
            gearWidth: tile.modelData.blockWidth
            gearHeight: tile.modelData.blockHeight
        }
        Column {
            id: names
            x: 10
            width: parent.width - 20
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            spacing: 4
            Text {
                objectName: "tile-name-" + tile.modelData.name
                width: parent.width
                text: tile.modelData.name
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: page.ink
            }
            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, names.width - (badgeSlot.visible ? badgeSlot.width + 8 : 0))
                    text: tile.modelData.formLabel
                    elide: Text.ElideRight
                    font.pixelSize: 11
                    font.letterSpacing: 0.6
                    color: page.quietInk
                }
                Item {
                    id: badgeSlot
                    visible: tile.modelData.grade >= 0 || tile.modelData.tone3000
                    width: tile.modelData.grade >= 0 ? tileBadge.implicitWidth : tileMark.implicitWidth
                    height: 18
                    GradeBadge {
                        id: tileBadge
                        visible: tile.modelData.grade >= 0
                        facts: tile.modelData
                    }
                    Tone3000Mark {
                        id: tileMark
                        visible: tile.modelData.grade < 0 && tile.modelData.tone3000
                    }
                }
            }
        }
        // Over the whole tile, picture included: a press anywhere on it is the tile's.
        MouseArea {
            objectName: "tile-tap"
            anchors.fill: parent
            hoverEnabled: true
            cursorShape: Qt.PointingHandCursor
            onClicked: {
                if (pageModel.tapTile(tile.modelData.asset) === "sheet")
                    sheet.open();
            }
        }
    }

    }

    Component {
        id: detailsComponent
        Item {
        id: details
        property string asset: ""
        readonly property var facts: {
            pageModel.inspections; // follows the inspections
            pageModel.full;        // and the page's other changes
            return pageModel.details(details.asset);
        }
        Text {
            objectName: "details-empty"
            visible: details.asset === ""
            anchors.centerIn: parent
            text: texts.rigPickGear
            color: page.quietInk
        }
        // The preview takes the height the rest leaves, scaled down when it does not fit.
        GearPreview {
            id: detailsPreview
            objectName: "details-preview"
            model: pageModel
            controller: page.controller
            gear: page.gear
            visible: details.asset !== ""
            width: parent.width
            height: Math.max(0, details.height - factColumn.height - 12)
            asset: details.asset
            gearWidth: details.facts.blockWidth !== undefined ? details.facts.blockWidth : 0
            gearHeight: details.facts.blockHeight !== undefined ? details.facts.blockHeight : 0
            grow: false
        }
        Column {
            id: factColumn
            visible: details.asset !== ""
            y: detailsPreview.height + 12
            width: parent.width
            spacing: 8
            Text {
                objectName: "details-name"
                width: parent.width
                text: details.facts.name !== undefined ? details.facts.name : ""
                textFormat: Text.PlainText
                font.pixelSize: 20
                font.bold: true
                wrapMode: Text.WordWrap
                color: page.ink
            }
            Text {
                text: details.facts.kindLine !== undefined ? details.facts.kindLine : ""
                font.pixelSize: 11
                font.letterSpacing: 0.6
                color: page.quietInk
            }
            Text {
                objectName: "details-description"
                width: parent.width
                text: details.facts.description !== undefined ? details.facts.description : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: 13
                lineHeight: 1.4
                color: page.ink
            }
            Row {
                width: parent.width
                visible: details.facts.gradeLine !== undefined
                spacing: 8
                Item {
                    id: detailsMark
                    readonly property bool graded: details.facts.grade !== undefined && details.facts.grade >= 0
                    width: graded ? detailsBadge.implicitWidth : detailsTone.implicitWidth
                    height: 18
                    GradeBadge {
                        id: detailsBadge
                        visible: detailsMark.graded
                        facts: details.facts
                    }
                    Tone3000Mark {
                        id: detailsTone
                        visible: details.facts.grade !== undefined && details.facts.grade < 0 && details.facts.tone3000
                    }
                }
                Text {
                    objectName: "details-grade"
                    width: parent.width - detailsMark.width - 8
                    text: details.facts.gradeLine !== undefined ? details.facts.gradeLine : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 12
                    color: page.ink
                }
            }
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: details.facts.controls !== undefined ? details.facts.controls : []
                    delegate: Rectangle {
                        required property string modelData
                        width: chip.implicitWidth + 14
                        height: chip.implicitHeight + 6
                        radius: height / 2
                        color: Qt.rgba(1, 1, 1, 0.08)
                        Text {
                            id: chip
                            anchors.centerIn: parent
                            text: parent.modelData
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: page.ink
                        }
                    }
                }
            }
            Text {
                width: parent.width
                visible: details.facts.buildError !== undefined
                text: visible ? details.facts.buildError : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: "#F2605F"
            }
            Button {
                objectName: "library-add"
                width: parent.width
                height: 44
                text: pageModel.addText
                enabled: !pageModel.full
                font.bold: true
                font.letterSpacing: 0.6
                palette.button: "#FFB84A"
                palette.buttonText: "#1A1A1C"
                onClicked: {
                    sheet.close();
                    pageModel.addInView();
                }
            }
        }
    }

    }

    // ---- the details sheet (under 1300 wide): a modal layer of the page ----
    Item {
        id: sheet
        objectName: "library-sheet"
        anchors.fill: parent
        visible: false
        function open() {
            visible = true;
        }
        function close() {
            visible = false;
        }
        // The barrier: takes every press, wheel turn and hover beside the sheet; a click on it
        // closes the sheet.
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.45)
        }
        MouseArea {
            objectName: "library-sheet-barrier"
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
            onClicked: sheet.close()
        }
        HoverHandler { blocking: true }
        Glass {
            id: sheetPane
            objectName: "library-sheet-pane"
            readonly property real room: page.width - page.safeLeft - page.safeRight
            width: Math.min(640, room)
            height: page.height * 0.75
            x: page.safeLeft + (room - width) / 2
            y: page.height - height
            radius: 24
            // As opaque as a dialog, so that it reads over the tiles.
            tint: 1
            // Presses on the sheet stay on it.
            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
                onWheel: wheel => wheel.accepted = true
            }
            Loader {
                anchors.fill: parent
                anchors.margins: 16
                anchors.bottomMargin: 16 + page.safeBottom
                sourceComponent: detailsComponent
                onLoaded: item.asset = Qt.binding(() => pageModel.selected)
            }
        }
    }
}
