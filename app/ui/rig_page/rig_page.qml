import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The rig section: the studio room (at least as wide as high) or the rack (taller), the floating
// island at the top and, in the room, the chain bar at the bottom; the protocol log beside them on
// request; the gear library page over everything while the add flow asks for gear. RigPageModel
// holds the rules and the room's arithmetic; this draws them.
FocusScope {
    id: page
    objectName: "rig-page"
    // The shell that made the page: its rig controller, gear library and preset book.
    property QtObject shell: null
    property RigController rig: shell ? shell.rig : null
    property QtObject library: shell ? shell.library : null
    property QtObject book: shell ? shell.presets : null
    property real safeLeft: 0
    property real safeTop: 0
    property real safeRight: 0
    property real safeBottom: 0
    readonly property RigPageModel model: pageModel
    // The rig page stands in the dark palette whatever the appearance.
    Look.dark: true

    // Views the page places that the gear, snapshot and rack screens provide. Each is loaded into
    // a Loader named "<name>-slot" and given, where it declares them, `controller`, `blockId`,
    // `highlighted`, `book`, `preview`, `addAction` and, for scaled gear, `textureSize` (the
    // scaled size, so a painted item draws at the size it is shown); a `tapped` signal of a chain
    // tile calls the page's tile tap.
    property Component snapshotBar: snapshotBarView
    property Component gear: gearView
    property Component chainTile: chainTileView
    property Component rackView: rackViewComponent
    property Component litAmp: farAmpView

    // The capture choice of a block whose library item came from TONE3000; null for any other.
    function captureOf(id) {
        return pageModel.itemOf(id) ? () => CaptureSharing.chooseModel(page, page.rig, id, page.book) : null;
    }

    // The views of the gear, snapshot and rack screens, as the slots take them.
    Component {
        id: snapshotBarView
        Loader {
            id: snapshotBarLoader
            active: page.book !== null
            // The width its slot gives the chips, and what the bar takes besides them.
            readonly property real chipRoom: parent && parent.chipRoom !== undefined ? parent.chipRoom : -1
            readonly property real fixedWidth: item ? item.fixedWidth : 0
            sourceComponent: Component { SnapshotBar { book: page.book; chipRoom: snapshotBarLoader.chipRoom } }
        }
    }
    Component {
        id: gearView
        Item {
            id: adapter
            property var blockId: undefined
            property bool preview: false
            property size textureSize: Qt.size(0, 0)
            // The capture line under a block whose gear came from TONE3000, in the 48 the room keeps.
            readonly property var item: adapter.blockId !== undefined && !adapter.preview ? pageModel.itemOf(adapter.blockId) : null
            implicitWidth: inner.implicitWidth
            implicitHeight: inner.implicitHeight + (captureLine.active ? 48 : 0)
            Loader {
                id: captureLine
                active: adapter.item !== null && page.rig !== null
                y: inner.implicitHeight
                width: inner.implicitWidth
                height: 48
                sourceComponent: Component {
                    CaptureLine {
                        controller: page.rig
                        block: adapter.blockId
                        item: adapter.item
                        onTapped: page.captureOf(adapter.blockId)()
                    }
                }
            }
            Loader {
                id: inner
                active: adapter.blockId !== undefined && page.rig !== null
                sourceComponent: Component {
                    Gear {
                        id: drawn
                        controller: page.rig
                        block: adapter.blockId
                        preview: adapter.preview
                        versions: adapter.preview ? null : pageModel.versionsOf(adapter.blockId)
                        textureScale: adapter.textureSize.width > 0 && drawn.width > 0 ? adapter.textureSize.width / drawn.width : 1
                        chooseCapture: page.captureOf(adapter.blockId)
                    }
                }
            }
        }
    }
    Component {
        id: chainTileView
        Item {
            id: adapter
            property var blockId: undefined
            property bool highlighted: false
            signal tapped()
            implicitWidth: inner.implicitWidth
            implicitHeight: inner.implicitHeight
            Loader {
                id: inner
                active: adapter.blockId !== undefined && page.rig !== null
                sourceComponent: Component {
                    ChainTile {
                        controller: page.rig
                        block: adapter.blockId
                        highlighted: adapter.highlighted
                        onTap: adapter.tapped()
                    }
                }
            }
        }
    }
    Component {
        id: rackViewComponent
        Item {
            id: adapter
            property var addAction: null
            Loader {
                anchors.fill: parent
                active: page.rig !== null
                sourceComponent: Component {
                    RackView {
                        controller: page.rig
                        add: pageModel.canAdd ? adapter.addAction : null
                        versionsOf: id => pageModel.versionsOf(id)
                        itemOf: id => pageModel.itemOf(id)
                        captureOf: id => page.captureOf(id)
                    }
                }
            }
        }
    }
    // The far amplifier at its drawn size (the slot's size); asset, when given, draws an inspected
    // amplifier that is not in the rig.
    Component {
        id: farAmpView
        Item {
            id: adapter
            property var blockId: undefined
            property string asset: ""
            Loader {
                anchors.fill: parent
                active: adapter.blockId !== undefined && page.rig !== null
                sourceComponent: Component { LitAmp { controller: page.rig; blockId: adapter.blockId; asset: adapter.asset } }
            }
        }
    }

    // The page's keys come from the window (RigPageModel.watchKeys), wherever the focus is.
    focus: true
    Component.onCompleted: {
        forceActiveFocus();
        pageModel.watchKeys(page);
    }

    RigPageModel {
        id: pageModel
        controller: page.rig
        library: page.library
        book: page.book
        shown: page.visible
        covered: libraryLoader.active
        screen: Qt.size(page.width, page.height)
        insets: ({ left: page.safeLeft, top: page.safeTop, right: page.safeRight, bottom: page.safeBottom })
        onNotice: text => toast.show(text)
        onLibraryWanted: libraryLoader.active = true
    }

    Texts { id: texts }

    readonly property color ink: Theme.stageInk
    readonly property color quietInk: Qt.rgba(0xE2 / 255, 0xE4 / 255, 0xE9 / 255, 0.85)
    readonly property color accent: "#FFB84A"

    // Gives a loaded slot view the page's values it declares.
    function dress(item, values) {
        if (!item)
            return;
        for (const key in values) {
            if (key in item)
                item[key] = values[key];
        }
    }
    // The same with values that follow the page: each a function, bound to the view's property.
    function follow(item, values) {
        if (!item)
            return;
        for (const key in values) {
            if (key in item)
                item[key] = Qt.binding(values[key]);
        }
    }

    Row {
        anchors.fill: parent
        Item {
            id: frameHolder
            width: page.width - (logLoader.active ? pageModel.logWidth : 0)
            height: page.height
            Loader {
                anchors.fill: parent
                sourceComponent: pageModel.room ? roomFrame : rackFrame
            }
        }
        Loader {
            id: logLoader
            objectName: "protocol-log-holder"
            active: pageModel.logShown
            width: active ? pageModel.logWidth : 0
            height: page.height - page.safeBottom
            sourceComponent: ProtocolLog {
                rig: page.rig
                onClosed: pageModel.logShown = false
            }
        }
    }

    // Any press cancels a running MIDI learn and goes on to what lies under it.
    MouseArea {
        objectName: "learn-canceller"
        anchors.fill: parent
        z: 10
        propagateComposedEvents: true
        onPressed: mouse => {
            pageModel.pressed();
            mouse.accepted = false;
        }
    }

    // ---- the island: lines of the snapshot bar, the rig tools and the io bar on glass ----
    Component {
        id: islandComponent
        Glass {
        id: island
        objectName: "island"
        implicitWidth: lines.implicitWidth + 16
        implicitHeight: lines.implicitHeight + 8
        onImplicitHeightChanged: Qt.callLater(() => pageModel.measuredIsland(island.implicitHeight))
        Component.onCompleted: Qt.callLater(() => pageModel.measuredIsland(island.implicitHeight))
        // The widths of the parts, whichever line holds them: the single line's narrowest width is
        // the snapshot bar without its chips, 120 for the chips, the rig tools and the io bar with
        // their separators (1 and 6 on each side), the protocol log's switch and the margins. The
        // parts set them as they are laid out; a part made again keeps the last value meanwhile.
        property real snapshotFixed: 0
        property real toolsWidth: 0
        property real ioWidth: 0
        property real logWidth: 0
        readonly property real oneLine: snapshotFixed + 120 + toolsWidth + ioWidth + 26 + logWidth + 16
        onOneLineChanged: {
            if (snapshotFixed > 0 && toolsWidth > 0 && ioWidth > 0)
                Qt.callLater(() => pageModel.measuredOneLine(island.oneLine));
        }
        Column {
            id: lines
            x: 8
            y: 4
            width: island.width - 16
            Repeater {
                model: pageModel.islandLines
                // A line scrolls sideways when it does not fit; the protocol log's switch stands
                // after the io bar's line outside the scrolling, so it is always in reach.
                delegate: Row {
                    id: lineRow
                    required property var modelData
                    required property int index
                    readonly property bool io: modelData.indexOf("io") >= 0
                    Flickable {
                        id: line
                        readonly property var modelData: lineRow.modelData
                        objectName: "island-line-" + lineRow.index
                        readonly property real room: frameHolder.width - page.safeLeft - page.safeRight - 20 - 16
                                                     - (lineRow.io ? logToggle.width : 0)
                        width: Math.min(content.implicitWidth, room)
                        height: content.implicitHeight
                        contentWidth: content.implicitWidth
                        flickableDirection: Flickable.HorizontalFlick
                        clip: contentWidth > width
                        implicitWidth: content.implicitWidth
                        // A mouse has no sideways drag: its wheel, either way, moves a line that
                        // does not fit.
                        WheelHandler {
                            objectName: "island-line-wheel"
                            target: null
                            enabled: line.contentWidth > line.width
                            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad
                            onWheel: event => {
                                const step = event.angleDelta.x !== 0 ? event.angleDelta.x : event.angleDelta.y;
                                line.contentX = Math.max(0, Math.min(line.contentWidth - line.width, line.contentX - step));
                                event.accepted = true;
                            }
                        }
                        Row {
                            id: content
                            spacing: 6
                            Repeater {
                                model: line.modelData
                                delegate: Row {
                                    id: entry
                                    required property string modelData
                                    required property int index
                                    spacing: 6
                                    Rectangle {
                                        visible: entry.index > 0
                                        width: 1
                                        height: 24
                                        anchors.verticalCenter: parent.verticalCenter
                                        color: Qt.rgba(1, 1, 1, 0.18)
                                    }
                                    Loader {
                                        id: snapshotSlot
                                        objectName: entry.modelData === "snapshots" ? "snapshot-bar-slot" : ""
                                        active: entry.modelData === "snapshots"
                                        sourceComponent: page.snapshotBar
                                        onLoaded: page.dress(item, { book: page.book })
                                        // The widths of the line's other parts, which never change
                                        // with the snapshots.
                                        readonly property real others: {
                                            let sum = 0;
                                            for (let i = 0; i < content.children.length; ++i) {
                                                const other = content.children[i];
                                                if (other !== entry && other.visible && other.width > 0)
                                                    sum += other.width + content.spacing;
                                            }
                                            return sum;
                                        }
                                        // The chips take what the line leaves them and scroll within
                                        // it, so the controls after them keep their places.
                                        readonly property real chipRoom: Math.max(120, line.room - snapshotSlot.others
                                            - (item && item.fixedWidth !== undefined ? item.fixedWidth : 0))
                                        Binding {
                                            target: island
                                            property: "snapshotFixed"
                                            value: snapshotSlot.item && snapshotSlot.item.fixedWidth !== undefined
                                                   ? snapshotSlot.item.fixedWidth : 0
                                            when: snapshotSlot.active && snapshotSlot.item !== null
                                            restoreMode: Binding.RestoreNone
                                        }
                                    }
                                    RigTools {
                                        id: rigTools
                                        visible: entry.modelData === "tools"
                                        width: visible ? implicitWidth : 0
                                        Binding {
                                            target: island
                                            property: "toolsWidth"
                                            value: rigTools.implicitWidth
                                            when: rigTools.visible
                                            restoreMode: Binding.RestoreNone
                                        }
                                        rig: page.rig
                                        tunerShown: pageModel.tunerShown
                                        onTunerToggled: pageModel.toggleTuner()
                                        onNotice: text => toast.show(text)
                                    }
                                    IoBar {
                                        id: ioBar
                                        visible: entry.modelData === "io"
                                        width: visible ? implicitWidth : 0
                                        Binding {
                                            target: island
                                            property: "ioWidth"
                                            value: ioBar.implicitWidth
                                            when: ioBar.visible
                                            restoreMode: Binding.RestoreNone
                                        }
                                        rig: page.rig
                                        screenWidth: page.width
                                    }
                                }
                            }
                        }
                    }
                    ToolButton {
                        id: logToggle
                        objectName: "protocol-log-toggle"
                        visible: lineRow.io
                        width: visible ? implicitWidth : 0
                        anchors.verticalCenter: parent.verticalCenter
                        flat: true
                        text: Icons.swap
                        font.family: Icons.family
                        palette.buttonText: pageModel.logShown ? page.accent : page.ink
                        ToolTip.visible: hovered
                        ToolTip.text: texts.rigProtocolLog
                        onClicked: pageModel.toggleLog()
                        Binding {
                            target: island
                            property: "logWidth"
                            value: logToggle.implicitWidth
                            when: logToggle.visible
                            restoreMode: Binding.RestoreNone
                        }
                    }
                }
            }
        }
    }

    }

    // ---- the room frame ----
    Component {
        id: roomFrame
        Item {
            id: room
            objectName: "room"
            readonly property var scene: pageModel.scene
            readonly property var board: scene.board

            // The room under the mascot, kept as one picture on a GPU scene graph: the mascot's
            // frames (its idle life asks some every second) then draw that picture, not every
            // shaded block and layer of the room again, which costs a software rasterizer a core.
            Item {
                objectName: "room-still"
                anchors.fill: parent
                layer.enabled: GraphicsInfo.api !== GraphicsInfo.Software

                // The scene: the pixel-art studio or the painted plain room.
                StudioRoom {
                    objectName: "studio-room"
                    visible: room.scene.studio
                    anchors.fill: parent
                    horizon: room.scene.horizon !== undefined ? room.scene.horizon : 0
                    wallLimit: room.scene.gearTop !== undefined ? room.scene.gearTop : 0
                    rug: room.scene.rug
                    focusBand: room.scene.band
                    light: "evening"
                }
                RoomPainter {
                    objectName: "plain-room"
                    visible: !room.scene.studio
                    anchors.fill: parent
                    fromAbove: room.scene.fromAbove !== undefined ? room.scene.fromAbove : true
                    bottomInset: room.scene.bottomInset !== undefined ? room.scene.bottomInset : 0
                }

                // The far amplifier at the back.
                Item {
                    id: farAmp
                    objectName: "far-amp"
                    readonly property var far: room.scene.farAmp
                    visible: far !== null && far !== undefined
                    x: visible ? far.x : 0
                    y: visible ? far.y : 0
                    width: visible ? far.width : 0
                    height: visible ? far.height : 0
                    FarShadow {
                        objectName: "far-amp-shadow"
                        x: parent.visible ? parent.far.shadow.x - parent.far.x : 0
                        y: parent.visible ? parent.far.shadow.y - parent.far.y : 0
                        width: parent.visible ? parent.far.shadow.width : 0
                        height: parent.visible ? parent.far.shadow.height : 0
                        darkness: "#cc000000"
                    }
                    // Drawn whole at its natural size and pictured far away; it takes no input.
                    Distant {
                        objectName: "far-amp-picture"
                        token: farAmp.visible ? farAmp.far.key : ""
                        size: farAmp.visible ? Qt.size(farAmp.far.naturalWidth, farAmp.far.naturalHeight) : Qt.size(0, 0)
                        viewScale: farAmp.visible ? farAmp.far.scale : 1
                        child: Item {
                            enabled: false
                            Loader {
                                objectName: "far-amp-slot"
                                anchors.fill: parent
                                active: farAmp.visible
                                sourceComponent: page.litAmp
                                onLoaded: page.follow(item, { controller: () => page.rig,
                                                              blockId: () => farAmp.visible ? farAmp.far.id : undefined,
                                                              asset: () => farAmp.visible ? farAmp.far.asset : "" })
                            }
                        }
                    }
                    MouseArea {
                        objectName: "far-amp-tap"
                        anchors.fill: parent
                        enabled: parent.visible && parent.far.tappable
                        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
                        onClicked: pageModel.tapFarAmp()
                    }
                }

                // The far board of the amplifier scene.
                Item {
                    id: farBoard
                    objectName: "far-board"
                    readonly property var far: room.scene.farBoard
                    visible: far !== null && far !== undefined
                    x: visible ? far.x : 0
                    y: visible ? far.y : 0
                    width: visible ? far.width : 0
                    height: visible ? far.height : 0
                    FarShadow {
                        objectName: "far-board-shadow"
                        x: parent.visible ? parent.far.shadow.x - parent.far.x : 0
                        y: parent.visible ? parent.far.shadow.y - parent.far.y : 0
                        width: parent.visible ? parent.far.shadow.width : 0
                        height: parent.visible ? parent.far.shadow.height : 0
                        darkness: "#99000000"
                    }
                    // Every pedal at its natural size in one row, pictured far away; it takes no input.
                    Distant {
                        objectName: "far-board-picture"
                        token: farBoard.visible ? farBoard.far.key : ""
                        size: farBoard.visible ? Qt.size(farBoard.far.naturalWidth, farBoard.far.naturalHeight) : Qt.size(0, 0)
                        viewScale: farBoard.visible ? farBoard.far.scale : 1
                        child: Item {
                            enabled: false
                            Repeater {
                                model: farBoard.visible ? farBoard.far.pedals : []
                                delegate: Loader {
                                    required property var modelData
                                    x: modelData.x
                                    y: modelData.y
                                    width: modelData.width
                                    height: modelData.height
                                    sourceComponent: page.gear
                                    onLoaded: page.dress(item, { controller: page.rig, blockId: modelData.id, preview: true })
                                }
                            }
                        }
                    }
                    MouseArea {
                        objectName: "far-board-tap"
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: pageModel.tapFarBoard()
                    }
                }

                // The board, the focused block, the tuner or the no-pedal text, in the board rectangle.
                Item {
                    id: boardArea
                    objectName: "board-area"
                    x: room.board ? room.board.x : 0
                    y: room.board ? room.board.y : 0
                    width: room.board ? room.board.width : 0
                    height: room.board ? room.board.height : 0

                    Text {
                        objectName: "no-pedal"
                        visible: room.scene.kind === "empty"
                        anchors.centerIn: parent
                        width: Math.min(parent.width, implicitWidth)
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        color: page.quietInk
                        text: texts.rigNoPedal
                    }

                    OnBackdrop {
                        visible: room.scene.kind === "tuner"
                        anchors.fill: parent
                        TunerView {
                            anchors.fill: parent
                            rig: room.scene.kind === "tuner" ? page.rig : null
                            overStage: true
                        }
                    }

                    Column {
                        id: rows
                        objectName: "board"
                        visible: room.scene.kind === "board"
                        anchors.bottom: parent.bottom
                        width: parent.width
                        Repeater {
                            model: room.scene.rows ? room.scene.rows : []
                            delegate: Item {
                                id: boardRow
                                required property var modelData
                                required property int index
                                width: rows.width
                                height: modelData.height + (modelData.gap ? modelData.gap : 0)
                                Flickable {
                                    width: Math.min(parent.width, boardRow.modelData.contentWidth)
                                    height: boardRow.modelData.height
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    contentWidth: boardRow.modelData.contentWidth
                                    flickableDirection: Flickable.HorizontalFlick
                                    interactive: contentWidth > width
                                    Repeater {
                                        model: boardRow.modelData.pedals
                                        delegate: Item {
                                            id: placed
                                            required property var modelData
                                            objectName: "pedal-" + modelData.id
                                            x: modelData.x
                                            y: modelData.y
                                            width: modelData.width
                                            height: modelData.height
                                            ContactShadow {
                                                x: -5.28 * placed.modelData.scale
                                                y: placed.height - placed.modelData.under - 12 * placed.modelData.scale
                                                width: placed.width + 24 * placed.modelData.scale
                                                height: 28 * placed.modelData.scale
                                            }
                                            Movable {
                                                anchors.fill: parent
                                                controller: page.rig
                                                blockId: placed.modelData.id
                                                Loader {
                                                    objectName: "gear-slot"
                                                    sourceComponent: page.gear
                                                    transformOrigin: Item.TopLeft
                                                    scale: placed.modelData.scale
                                                    onLoaded: page.dress(item, { controller: page.rig, blockId: placed.modelData.id, preview: false,
                                                                                 textureSize: Qt.size(placed.width, placed.height) })
                                                }
                                            }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }

                // The focused block alone.
                // Every change of focus shows the chosen block at once: the slot follows the focus.
                Item {
                    id: focusedBlock
                    objectName: "focused-block"
                    readonly property var place: room.scene.focus
                    visible: room.scene.kind === "focus" && place !== undefined
                    x: visible ? place.x : 0
                    y: visible ? place.y : 0
                    width: visible ? place.width : 0
                    height: visible ? place.height : 0
                    // Grounded as a board pedal is: its contact shadow at its foot.
                    ContactShadow {
                        objectName: "focused-contact"
                        visible: focusedBlock.visible && focusedBlock.place.under !== undefined
                        readonly property real s: visible ? focusedBlock.place.scale : 1
                        x: -5.28 * s
                        y: focusedBlock.height - (visible ? focusedBlock.place.under : 0) - 12 * s
                        width: focusedBlock.width + 24 * s
                        height: 28 * s
                    }
                    Loader {
                        objectName: "gear-slot"
                        active: parent.visible
                        sourceComponent: page.gear
                        transformOrigin: Item.TopLeft
                        scale: parent.visible ? parent.place.scale : 1
                        onLoaded: page.follow(item, {
                            controller: () => page.rig,
                            blockId: () => focusedBlock.visible ? focusedBlock.place.id : undefined,
                            preview: () => false,
                            textureSize: () => focusedBlock.visible ? Qt.size(focusedBlock.place.width, focusedBlock.place.height)
                                                                    : Qt.size(0, 0)
                        })
                    }
                }
            }

            // The mascot, where it comes.
            Loader {
                anchors.fill: parent
                active: pageModel.ondrel && room.scene.mascot !== undefined
                sourceComponent: OndrelLayer {
                    pixel: room.scene.mascot.pixel
                    edge: room.scene.mascot.entry
                    floor: room.scene.mascot.floor
                    occupied: room.scene.mascot.segments
                    gear: room.scene.mascot.perches
                    ceiling: room.scene.mascot.ceiling
                    level: pageModel.input.level
                }
            }

            Loader {
                id: roomIsland
                readonly property real room_: room.width - page.safeLeft - page.safeRight - 20
                sourceComponent: islandComponent
                // Anchored at the left: a text that changes moves nothing to its left.
                x: page.safeLeft + 10
                y: page.safeTop + 10
                width: item ? Math.min(item.implicitWidth, room_) : 0
            }

            // The chain bar: input, a tile per block between wires, output, the add tile.
            Glass {
                id: chainBar
                objectName: "chain-bar"
                readonly property real room_: room.width - page.safeLeft - page.safeRight - 20
                width: Math.min(room_, chainRow.implicitWidth + 16)
                height: chainRow.implicitHeight + 16
                x: page.safeLeft + 10 + (room_ - width) / 2
                y: room.height - page.safeBottom - 10 - height
                onHeightChanged: Qt.callLater(() => pageModel.measuredChain(chainBar.height))
                Component.onCompleted: Qt.callLater(() => pageModel.measuredChain(chainBar.height))
                Flickable {
                    x: 8
                    y: 8
                    width: parent.width - 16
                    height: chainRow.implicitHeight
                    contentWidth: chainRow.implicitWidth
                    flickableDirection: Flickable.HorizontalFlick
                    clip: contentWidth > width
                    Row {
                        id: chainRow
                        spacing: 0
                        LevelTile {
                            objectName: "input-tile"
                            label: pageModel.input.label
                            level: pageModel.input.level
                            gain: pageModel.input.db
                            minimum: -36
                            maximum: 24
                            onGainChosen: db => pageModel.setInputDb(db)
                        }
                        Repeater {
                            model: pageModel.tiles
                            delegate: Row {
                                id: tileEntry
                                required property var modelData
                                // Room for the tiles' labels, 11 wider than a tile on each side.
                                Rectangle {
                                    objectName: "chain-wire"
                                    width: 24
                                    height: 2
                                    y: 30
                                    color: page.GlassInk.edge
                                }
                                Movable {
                                    controller: page.rig
                                    blockId: tileEntry.modelData.id
                                    Loader {
                                        objectName: "chain-tile-slot"
                                        sourceComponent: page.chainTile
                                        onLoaded: {
                                            page.dress(item, { controller: page.rig, blockId: tileEntry.modelData.id,
                                                               highlighted: tileEntry.modelData.highlighted });
                                            if (item.tapped)
                                                item.tapped.connect(() => pageModel.tapTile(tileEntry.modelData.id));
                                        }
                                    }
                                }
                            }
                        }
                        Rectangle {
                            objectName: "chain-wire"
                            width: 24
                            height: 2
                            y: 30
                            color: page.GlassInk.edge
                        }
                        LevelTile {
                            objectName: "output-tile"
                            label: pageModel.output.label
                            level: pageModel.output.level
                            gain: pageModel.output.db
                            note: pageModel.outputNote
                            choices: pageModel.outputChoices
                            minimum: -60
                            maximum: 24
                            onGainChosen: db => pageModel.setOutputDb(db)
                            onChoose: key => pageModel.chooseOnOutput(key)
                        }
                        Item { width: 12; height: 1 }
                        Loader { sourceComponent: addTileComponent }
                    }
                }
            }
        }
    }

    // The add tile: "ADD BLOCK" when the engine has room, else "RIG FULL" and nothing to do.
    Component {
        id: addTileComponent
        Rectangle {
        objectName: "add-tile"
        // Wide enough for its label in either language.
        width: Math.max(86, addLabel.implicitWidth + 16)
        height: 64
        radius: 8
        color: "transparent"
        border.color: Qt.rgba(1, 1, 1, 0.3)
        Column {
            anchors.centerIn: parent
            spacing: 4
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "+"
                font.pixelSize: 22
                color: pageModel.canAdd ? page.ink : Qt.rgba(1, 1, 1, 0.3)
            }
            Text {
                id: addLabel
                objectName: "add-label"
                anchors.horizontalCenter: parent.horizontalCenter
                text: pageModel.addLabel
                font.pixelSize: 11
                font.letterSpacing: 0.6
                color: page.quietInk
            }
        }
        MouseArea {
            anchors.fill: parent
            enabled: pageModel.canAdd
            onClicked: pageModel.startAdd()
        }
    }

    }

    // ---- the rack frame ----
    Component {
        id: rackFrame
        Rectangle {
            objectName: "rack"
            color: "#111216"
            Column {
                x: page.safeLeft + 10
                y: page.safeTop + 10
                width: parent.width - page.safeLeft - page.safeRight - 20
                height: parent.height - page.safeTop - page.safeBottom - 20
                spacing: 10
                Loader {
                    id: rackIsland
                    sourceComponent: islandComponent
                    width: parent.width
                }
                Item {
                    width: parent.width
                    height: parent.height - rackIsland.height - 10
                    OnBackdrop {
                        visible: pageModel.tunerShown
                        anchors.fill: parent
                        TunerView {
                            anchors.fill: parent
                            rig: pageModel.tunerShown ? page.rig : null
                            overStage: false
                        }
                    }
                    Loader {
                        objectName: "rack-view-slot"
                        visible: !pageModel.tunerShown
                        anchors.fill: parent
                        sourceComponent: page.rackView
                        onLoaded: page.dress(item, { controller: page.rig,
                                                     addAction: () => { if (pageModel.canAdd) pageModel.startAdd(); } })
                    }
                }
            }
        }
    }

    // ---- transient messages at the bottom ----
    Rectangle {
        id: toast
        objectName: "notice"
        z: 20
        visible: false
        radius: 8
        color: "#2B2E35"
        width: Math.min(page.width - 32, toastText.implicitWidth + 32)
        height: toastText.implicitHeight + 20
        x: (page.width - width) / 2
        y: page.height - page.safeBottom - height - 16
        function show(text) {
            toastText.text = text;
            visible = true;
            toastTimer.restart();
        }
        Text {
            id: toastText
            objectName: "notice-text"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, page.width - 64)
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            color: page.ink
        }
        Timer {
            id: toastTimer
            interval: 4000
            onTriggered: toast.visible = false
        }
    }

    // ---- the gear library page, over the page while the add flow waits ----
    Loader {
        id: libraryLoader
        objectName: "library-holder"
        z: 30
        anchors.fill: parent
        active: false
        sourceComponent: LibraryPage {
            controller: page.rig
            library: page.library
            book: page.book
            // Clear of the navigation rail, as the page's own views are.
            safeLeft: page.safeLeft
            safeTop: page.safeTop
            safeRight: page.safeRight
            safeBottom: page.safeBottom
            onClosed: asset => {
                libraryLoader.active = false;
                page.forceActiveFocus();
                pageModel.libraryClosed(asset);
            }
        }
        // The library takes the keys while it is open.
        onLoaded: item.forceActiveFocus()
    }
}
