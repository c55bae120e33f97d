import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The page a workout runs on, pushed full screen on the app's root page stack. WorkoutRunPageModel
// holds the run and its rules; this draws them. The opener sets `request` (what the workout page's
// runWanted carries).
Item {
    id: page
    property var request: undefined
    // Safe-area insets on phones.
    property real safeLeft: 0
    property real safeRight: 0
    property real safeBottom: 0
    readonly property WorkoutRunPageModel model: runModel
    readonly property bool phone: runModel.isPhone(width, height)
    readonly property bool landscapePhone: phone && width > height
    readonly property real gap: landscapePhone ? 8 : 12
    // Closing pops the page from the stack it stands on.
    signal closed()
    // In full-screen mode the page takes Escape itself: it leaves that mode.
    readonly property bool keepsEscape: runModel.fullScreen && !runModel.done

    // Closes the page as its close button does.
    function close() {
        runModel.close();
    }

    function glyph(name) {
        switch (name) {
        case "skip": return Icons.skipNext;
        case "replay": return Icons.replay;
        case "previous": return Icons.skipPrevious;
        case "next": return Icons.skipNext;
        case "play": return Icons.play;
        case "pause": return Icons.pause;
        case "stop": return Icons.stop;
        }
        return "";
    }

    WorkoutRunPageModel {
        id: runModel
        view: page
        request: page.request
        onCloseWanted: {
            page.closed();
            if (page.StackView.view !== null)
                page.StackView.view.pop();
        }
    }
    Component.onCompleted: runModel.open()
    Component.onDestruction: runModel.close()

    StudioBackdrop {
        anchors.fill: parent
        light: "daylight"
    }

    component RunButton: Button {
        id: runButton
        property var entry: ({})
        property bool iconOnly: false
        objectName: entry.key !== undefined ? entry.key : ""
        text: iconOnly ? page.glyph(entry.icon) : entry.text
        ToolTip.visible: iconOnly && hovered
        ToolTip.text: entry.text !== undefined ? entry.text : ""
        highlighted: entry.style === "filled"
        flat: false
        // An icon alone takes the room of its glyph, not that of a labelled button.
        implicitWidth: iconOnly ? Math.max(implicitContentWidth + leftPadding + rightPadding, implicitHeight)
                                : Math.max(implicitBackgroundWidth + leftInset + rightInset,
                                           implicitContentWidth + leftPadding + rightPadding)
        onClicked: runModel.act(entry.action)
    }

    // One place of the run's controls: it holds the phase's control among its actions, or stands
    // empty, and is as wide as the widest control it can hold, so that no control moves when the
    // phase changes what the others read or which of them are offered.
    component ControlSlot: Item {
        id: slot
        property list<string> actions: []
        // Every text a control of this place can show, or when iconOnly every icon's name.
        property list<string> candidates: []
        property bool iconOnly: false
        property var offered: []
        readonly property var entry: {
            for (let i = 0; i < offered.length; ++i)
                if (actions.indexOf(offered[i].action) >= 0)
                    return offered[i];
            return null;
        }
        implicitWidth: Math.max(ghost0.implicitWidth, ghost1.implicitWidth, ghost2.implicitWidth)
        implicitHeight: Math.max(ghost0.implicitHeight, ghost1.implicitHeight, ghost2.implicitHeight)
        // The candidates measured as the buttons that show them; never shown.
        function ghostOf(i) {
            if (i >= candidates.length)
                return ({});
            return iconOnly ? ({icon: candidates[i]}) : ({text: candidates[i]});
        }
        RunButton { id: ghost0; visible: false; iconOnly: slot.iconOnly; entry: slot.ghostOf(0) }
        RunButton { id: ghost1; visible: false; iconOnly: slot.iconOnly; entry: slot.ghostOf(1) }
        RunButton { id: ghost2; visible: false; iconOnly: slot.iconOnly; entry: slot.ghostOf(2) }
        RunButton {
            anchors.fill: parent
            visible: slot.entry !== null
            entry: slot.entry !== null ? slot.entry : ({})
            iconOnly: slot.iconOnly
        }
    }

    // Everything stands over the daylight backdrop and takes its colours from there.
    OnDaylight {
        anchors.fill: parent

        // ---- the page body ----
        Item {
            id: normal
            objectName: "run-page"
            anchors.fill: parent
            visible: !(runModel.fullScreen && !runModel.done)

            GlassBar {
                id: bar
                anchors.left: parent.left
                anchors.right: parent.right
                route: page
                leading: Component {
                    ToolButton {
                        objectName: "run-close"
                        text: Icons.close
                        font.family: Icons.family
                        onClicked: runModel.close()
                    }
                }
                title: runModel.title
                actions: Component {
                    Row {
                        spacing: 2
                        ToolButton {
                            objectName: "run-fullscreen"
                            visible: !runModel.done
                            text: Icons.fullscreen
                            font.family: Icons.family
                            ToolTip.visible: hovered
                            ToolTip.text: texts.playModeEnter
                            onClicked: runModel.setFullScreen(true)
                        }
                        ToolButton {
                            objectName: "run-listen"
                            visible: !runModel.done
                            enabled: runModel.canListen
                            text: Icons.ear
                            font.family: Icons.family
                            palette.buttonText: runModel.listening ? "#FF6E4100" : "#FF495058"
                            ToolTip.visible: hovered
                            ToolTip.text: runModel.listenTip
                            onClicked: runModel.toggleListening()
                        }
                        ToolButton {
                            objectName: "run-notation"
                            text: Icons.musicNote
                            font.family: Icons.family
                            palette.buttonText: runModel.notation ? "#FF6E4100" : "#FF495058"
                            ToolTip.visible: hovered
                            ToolTip.text: texts.playerStandardNotation
                            onClicked: runModel.toggleNotation()
                        }
                    }
                }
            }

            ColumnLayout {
                id: body
                anchors.top: bar.bottom
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                anchors.leftMargin: 16 + (page.phone ? page.safeLeft : 0)
                anchors.rightMargin: 16 + (page.phone ? page.safeRight : 0)
                anchors.bottomMargin: 16 + (page.phone ? page.safeBottom : 0)
                spacing: page.gap

                Label {
                    objectName: "run-exercise-of"
                    visible: !page.landscapePhone
                    text: runModel.exerciseOf
                    font: Look.label
                    color: Look.labelColour
                }
                Label {
                    objectName: "run-exercise-title"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    text: page.landscapePhone ? runModel.exerciseTitle + " · " + runModel.exerciseOf : runModel.exerciseTitle
                    font.pointSize: page.landscapePhone ? 14 : 18
                    font.weight: Font.DemiBold
                    maximumLineCount: 2
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                }
                Flow {
                    objectName: "run-state"
                    Layout.fillWidth: true
                    spacing: 8
                    flow: page.landscapePhone ? Flow.LeftToRight : Flow.TopToBottom
                    Label {
                        objectName: "run-status"
                        textFormat: Text.PlainText
                        text: runModel.status
                        color: Look.accentInk
                        font.pointSize: page.landscapePhone ? 16 : 18
                    }
                    Label {
                        objectName: "run-bar"
                        visible: text !== ""
                        textFormat: Text.PlainText
                        text: runModel.barLine
                        color: Look.faint
                        font.pointSize: 11
                    }
                    Label {
                        objectName: "run-heard"
                        visible: text !== ""
                        width: Math.min(implicitWidth, body.width)
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: runModel.heardLine
                        color: Look.faint
                        font.pointSize: 11
                    }
                    Label {
                        objectName: "run-backing"
                        visible: text !== ""
                        textFormat: Text.PlainText
                        text: runModel.backingLine
                        color: Look.faint
                        font.pointSize: 11
                    }
                }
                RowLayout {
                    objectName: "run-turn-hint"
                    visible: page.phone && !page.landscapePhone && !runModel.done
                    spacing: 8
                    Label { text: Icons.refresh; font.family: Icons.family }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: texts.phoneTurnForTab
                    }
                }
                Item {
                    id: tabArea
                    objectName: "run-tab-area"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Loader {
                        anchors.fill: parent
                        active: runModel.showsTab(tabArea.height)
                        sourceComponent: TabView {
                            objectName: "run-tab"
                            notation: runModel.showsStaff(tabArea.height)
                            Component.onCompleted: runModel.bindTab(this)
                        }
                    }
                }
                // The passage chips and, on a landscape phone, the icon controls beside them.
                RowLayout {
                    objectName: "run-passage-row"
                    visible: !runModel.done
                    Layout.fillWidth: true
                    spacing: 8
                    Loader {
                        Layout.fillWidth: true
                        sourceComponent: page.landscapePhone ? chipStrip : chipFlow
                    }
                    Row {
                        objectName: "run-icon-controls"
                        visible: page.landscapePhone
                        spacing: 4
                        ControlSlot {
                            iconOnly: true
                            actions: ["restart"]
                            candidates: ["replay"]
                            offered: page.landscapePhone ? runModel.iconControls : []
                        }
                        ControlSlot {
                            iconOnly: true
                            actions: ["back"]
                            candidates: ["previous"]
                            offered: page.landscapePhone ? runModel.iconControls : []
                        }
                        ControlSlot {
                            iconOnly: true
                            actions: ["pause", "play", "skip"]
                            candidates: ["pause", "play", "skip"]
                            offered: page.landscapePhone ? runModel.iconControls : []
                        }
                        ControlSlot {
                            iconOnly: true
                            actions: ["forward"]
                            candidates: ["next"]
                            offered: page.landscapePhone ? runModel.iconControls : []
                        }
                        ControlSlot {
                            iconOnly: true
                            actions: ["stop"]
                            candidates: ["stop"]
                            offered: page.landscapePhone ? runModel.iconControls : []
                        }
                    }
                }
                ColumnLayout {
                    objectName: "run-check"
                    visible: runModel.checking
                    Layout.fillWidth: true
                    Label {
                        text: texts.playerDoneWhen
                        font: Look.label
                        color: Look.labelColour
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: runModel.checkText
                    }
                }
                Flow {
                    objectName: "run-centred"
                    visible: !(page.landscapePhone && !runModel.done)
                    Layout.alignment: Qt.AlignHCenter
                    Layout.maximumWidth: body.width
                    spacing: 12
                    Button {
                        objectName: "check-not-yet"
                        visible: runModel.checking
                        text: texts.playerNotYet
                        onClicked: runModel.answer(false)
                    }
                    Button {
                        objectName: "check-yes"
                        visible: runModel.checking
                        highlighted: true
                        text: texts.playerYesDone
                        onClicked: runModel.answer(true)
                    }
                    Button {
                        objectName: "run-done-close"
                        visible: runModel.done && !runModel.checking
                        text: texts.close
                        onClicked: runModel.close()
                    }
                    // The controls of every phase, each in its own place (the text Stop's
                    // place is "run-slot-stop": the button itself has no name).
                    ControlSlot {
                        objectName: "run-slot-restart"
                        visible: !runModel.done
                        actions: ["restart"]
                        candidates: [texts.playerRestart]
                        offered: runModel.controls
                    }
                    ControlSlot {
                        objectName: "run-slot-back"
                        visible: !runModel.done
                        actions: ["back"]
                        candidates: [texts.playerPreviousBar]
                        offered: runModel.controls
                    }
                    ControlSlot {
                        objectName: "run-slot-main"
                        visible: !runModel.done
                        actions: ["pause", "play", "skip"]
                        candidates: [texts.soundPause, texts.playerPlay, texts.skipRest]
                        offered: runModel.controls
                    }
                    ControlSlot {
                        objectName: "run-slot-forward"
                        visible: !runModel.done
                        actions: ["forward"]
                        candidates: [texts.playerNextBar]
                        offered: runModel.controls
                    }
                    ControlSlot {
                        objectName: "run-slot-stop"
                        visible: !runModel.done
                        actions: ["stop"]
                        candidates: [texts.stop]
                        offered: runModel.controls
                    }
                }
            }
        }

        Component {
            id: loopChip
            // As wide as the widest text it can read, its delete button leading: neither the
            // button nor the section chips after it move as the chip's text changes.
            Item {
                id: loopPlace
                implicitWidth: {
                    let widest = 0;
                    for (const candidate of runModel.loopTexts)
                        widest = Math.max(widest, loopFont.advanceWidth(candidate));
                    return loopDelete.implicitWidth + 4 + widest + loopFont.advanceWidth(Icons.repeat + " ") + 2;
                }
                implicitHeight: Math.max(loopDelete.implicitHeight, loopLabel.implicitHeight)
                FontMetrics {
                    id: loopFont
                    font: loopLabel.font
                }
                ToolButton {
                    id: loopDelete
                    objectName: "loop-delete"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: runModel.loopKind !== "hint"
                    text: Icons.close
                    font.family: Icons.family
                    onClicked: runModel.deleteLoopChip()
                }
                Label {
                    id: loopLabel
                    objectName: runModel.loopKind === "choosing" ? "loop-choosing" : runModel.loopKind === "loop" ? "loop" : "loop-hint"
                    anchors.verticalCenter: parent.verticalCenter
                    x: loopDelete.implicitWidth + 4
                    text: (runModel.loopKind === "loop" ? Icons.repeat + " " : "") + runModel.loopText
                    color: runModel.loopKind === "hint" ? Look.faint : Look.ink
                }
            }
        }
        Component {
            id: chipFlow
            Flow {
                spacing: 8
                Loader { sourceComponent: loopChip }
                Repeater {
                    model: runModel.sections
                    delegate: Button {
                        required property var modelData
                        objectName: modelData.key
                        text: modelData.name
                        checkable: true
                        checked: modelData.selected
                        onClicked: runModel.jumpTo(modelData.bar)
                    }
                }
            }
        }
        Component {
            id: chipStrip
            Flickable {
                implicitHeight: stripRow.implicitHeight
                contentWidth: stripRow.implicitWidth
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                Row {
                    id: stripRow
                    spacing: 8
                    Loader { sourceComponent: loopChip }
                    Repeater {
                        model: runModel.sections
                        delegate: Button {
                            required property var modelData
                            objectName: modelData.key
                            text: modelData.name
                            checkable: true
                            checked: modelData.selected
                            onClicked: runModel.jumpTo(modelData.bar)
                        }
                    }
                }
            }
        }

        // ---- full-screen mode ----
        FocusScope {
            id: playMode
            objectName: "run-play-mode"
            anchors.fill: parent
            visible: runModel.fullScreen && !runModel.done
            focus: visible
            onVisibleChanged: if (visible) forceActiveFocus()
            Keys.onEscapePressed: runModel.setFullScreen(false)

            ColumnLayout {
                anchors.fill: parent
                anchors.margins: 16
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    Label {
                        objectName: "run-play-status"
                        Layout.fillWidth: true
                        textFormat: Text.PlainText
                        text: runModel.playStatus
                        color: Look.accentInk
                        font.pointSize: 28
                    }
                    Button {
                        objectName: "run-exit-fullscreen"
                        text: page.phone ? Icons.close : Icons.close + " " + texts.playModeExit
                        ToolTip.visible: page.phone && hovered
                        ToolTip.text: texts.playModeExit
                        onClicked: runModel.setFullScreen(false)
                    }
                }
                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Loader {
                        anchors.fill: parent
                        active: playMode.visible
                        sourceComponent: TabView {
                            objectName: "run-play-tab"
                            notation: runModel.notation
                            Component.onCompleted: runModel.bindTab(this)
                        }
                    }
                }
                Button {
                    objectName: "run-play-pause"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.minimumWidth: 220
                    Layout.minimumHeight: 64
                    highlighted: true
                    font.pointSize: 18
                    text: page.glyph(runModel.playButton.icon) + " " + (runModel.playButton.text || "")
                    onClicked: runModel.act(runModel.playButton.action)
                }
            }
        }
    }

    Texts { id: texts }
}
