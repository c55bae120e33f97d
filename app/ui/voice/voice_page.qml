import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The voice section: six tabs (Pitch, Take, References, Repeat, Intervals, Live) under a glass bar.
// The page polls the live voice while `active`; the Pitch tab draws the readings, the drill and live
// tabs read them. The Take and References tabs show the tools given to them, none by default.
Item {
    id: page
    required property RigController rig
    // True while the voice section is the one shown.
    property bool active: false
    // The take and references tools. Without a take tool of its own the Take tab holds the
    // TakeTool on the two shelves below; the References tab holds the ReferencesTool on the
    // reference voices unless given another (none leaves the tab empty).
    property Component takeTool: null
    property Component referencesTool: Component {
        ReferencesTool {
            objectName: "voice-references"
            rig: page.rig
            shelf: page.voiceShelf
            onOpened: pageModel.openTake()
        }
    }
    // The reference voices ("voices") and the kept takes ("takes"), VoiceShelf objects.
    property QtObject voiceShelf: null
    property QtObject keptShelf: null
    // Phone-sized: the shortest side of the window under 600.
    property bool phone: Window.window !== null && Math.min(Window.window.width, Window.window.height) < 600
    readonly property VoicePageModel model: pageModel

    implicitWidth: 800
    implicitHeight: 600

    VoicePageModel {
        id: pageModel
        rig: page.rig
        active: page.active
    }

    Texts { id: texts }

    GlassBar {
        id: bar
        objectName: "voice-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        title: Component {
            TabBar {
                objectName: "voice-tabs"
                implicitWidth: Math.min(contentWidth, bar.width - 24)
                currentIndex: pageModel.tab
                onCurrentIndexChanged: pageModel.tab = currentIndex
                background: null
                TabButton { width: implicitWidth; text: texts.voicePitchTrace }
                TabButton { objectName: "voice-take-tab"; width: implicitWidth; text: texts.voiceTake }
                TabButton { objectName: "voice-references-tab"; width: implicitWidth; text: texts.voiceReferences }
                TabButton { width: implicitWidth; text: texts.voiceRepeat }
                TabButton { width: implicitWidth; text: texts.voiceIntervals }
                TabButton { objectName: "voice-live-tab"; width: implicitWidth; text: texts.liveTab }
            }
        }
    }

    StackLayout {
        id: stack
        objectName: "voice-tab-view"
        anchors.top: bar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: pageModel.tab

        // Pitch
        ColumnLayout {
            id: pitchTab
            objectName: "voice-pitch-tab"
            spacing: 8

            GridLayout {
                id: controls
                objectName: "voice-controls"
                Layout.fillWidth: true
                Layout.topMargin: 16
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                columns: page.phone ? 1 : 2
                Label {
                    textFormat: Text.PlainText
                    Layout.alignment: Qt.AlignVCenter
                    text: texts.voicePitchTrace
                    font: Theme.label
                    color: page.GlassInk.label
                }
                Flow {
                    Layout.fillWidth: true
                    layoutDirection: page.phone ? Qt.LeftToRight : Qt.RightToLeft
                    spacing: 16
                    // Right to left: the note menu stands last on screen.
                    Row {
                        width: page.phone ? parent.width : implicitWidth
                        spacing: 8
                        layoutDirection: Qt.LeftToRight
                        Label {
                            textFormat: Text.PlainText
                            id: targetLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: pageModel.figure >= 0 ? texts.followFirstNote : texts.voiceTarget
                        }
                        ComboBox {
                            objectName: "voice-target"
                            width: page.phone ? parent.width - targetLabel.width - 8 : 120
                            model: pageModel.notes
                            currentIndex: pageModel.noteValues.indexOf(pageModel.target)
                            onActivated: (index) => pageModel.target = pageModel.noteValues[index]
                        }
                    }
                    // Follow, and Stop while a melody is followed, in one slot as wide as the
                    // wider of the two, so that nothing beside it moves.
                    Button {
                        id: followButton
                        objectName: "voice-follow"
                        visible: pageModel.figure >= 0
                        highlighted: true
                        implicitWidth: Math.max(followWidth.width, stopWidth.width) + leftPadding + rightPadding
                        text: pageModel.following ? Icons.stop + "  " + texts.stop : Icons.play + "  " + texts.followStart
                        onClicked: pageModel.followPressed()
                        TextMetrics { id: followWidth; font: followButton.font; text: Icons.play + "  " + texts.followStart }
                        TextMetrics { id: stopWidth; font: followButton.font; text: Icons.stop + "  " + texts.stop }
                    }
                    Row {
                        width: page.phone ? parent.width : implicitWidth
                        spacing: 8
                        Label {
                            textFormat: Text.PlainText
                            id: melodyLabel
                            anchors.verticalCenter: parent.verticalCenter
                            text: texts.followMelody
                        }
                        ComboBox {
                            objectName: "voice-melody"
                            width: page.phone ? parent.width - melodyLabel.width - 8 : 180
                            model: pageModel.melodies
                            currentIndex: pageModel.figure + 1
                            onActivated: (index) => pageModel.figure = index - 1
                        }
                    }
                }
            }

            OnCard {
                objectName: "voice-trace-card"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Rectangle {
                    anchors.fill: parent
                    radius: 12
                    color: Look.surface
                    clip: true
                    TracePainter {
                        objectName: "voice-trace"
                        anchors.fill: parent
                        page: pageModel
                        outline: Look.outline
                        faint: Look.faint
                        signalInk: Look.signalInk
                        accentInk: Look.accentInk
                    }
                }
            }

            Label {
                textFormat: Text.PlainText
                objectName: "voice-readout"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                elide: Text.ElideRight
                font.pointSize: 20
                font.weight: Font.Medium
                color: Look.ink
                text: pageModel.readout
            }
            Label {
                textFormat: Text.PlainText
                objectName: "voice-follow-recording"
                Layout.leftMargin: 16
                visible: pageModel.recording
                font.pointSize: 12
                color: Look.danger
                text: texts.followRecording
            }
            RowLayout {
                Layout.leftMargin: 16
                visible: !pageModel.recording && pageModel.followTake >= 0
                Label {
                    textFormat: Text.PlainText
                    objectName: "voice-follow-take"
                    font.pointSize: 12
                    color: Look.ink
                    text: pageModel.followTake >= 0 ? texts.followRecorded(pageModel.followTake) : ""
                }
                Button {
                    objectName: "voice-follow-open"
                    flat: true
                    text: texts.followOpenTake
                    onClicked: pageModel.openTake()
                }
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                visible: pageModel.figure >= 0
                wrapMode: Text.Wrap
                font.pointSize: 12
                color: Look.faint
                text: texts.followHint
            }
            Label {
                textFormat: Text.PlainText
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Layout.bottomMargin: 16
                wrapMode: Text.Wrap
                font.pointSize: 12
                color: Look.faint
                text: texts.voiceHeadphones
            }
        }

        // Take
        Loader {
            objectName: "voice-take-slot"
            sourceComponent: page.takeTool !== null ? page.takeTool : pageTakeTool
        }

        // References
        Loader {
            objectName: "voice-references-slot"
            active: page.referencesTool !== null
            sourceComponent: page.referencesTool
        }

        DrillTool {
            objectName: "voice-repeat"
            rig: page.rig
            feed: pageModel.feed
            kind: 0
            // A drill listens only while its tab is shown.
            active: page.active && pageModel.tab === 3
        }

        DrillTool {
            objectName: "voice-intervals"
            rig: page.rig
            feed: pageModel.feed
            kind: 1
            active: page.active && pageModel.tab === 4
        }

        // Live: made anew each time its tab is shown.
        Loader {
            objectName: "voice-live-slot"
            active: pageModel.tab === 5
            sourceComponent: LiveTool {
                objectName: "voice-live"
                feed: pageModel.feed
            }
        }
    }

    Component {
        id: pageTakeTool
        TakeTool {
            objectName: "voice-take"
            rig: page.rig
            shelf: page.voiceShelf
            kept: page.keptShelf
        }
    }
}
