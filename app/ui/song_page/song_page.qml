pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// A song lesson's page over the daylight backdrop: the piece, its harmony, its sections, its sound
// with the rig setups, and the practice at a chosen speed. SongPageModel holds the rules; runs open
// full screen on the root page stack, the other ways of playing along on the page's own stack.
Item {
    id: page
    property QtObject lessons: null
    // The lesson: an id of the catalogue (as the lessons section pushes it) or a LessonItem.
    property string lessonId: ""
    property var item: lessonId !== "" ? lessonId : undefined
    property StackView rootStack: null
    property real safeLeft: 0
    property real safeTop: 0
    property real safeRight: 0
    readonly property SongPageModel model: songModel

    SongPageModel {
        id: songModel
        view: page
        lessons: page.lessons
        item: page.item
        onRunWanted: request => {
            if (page.rootStack !== null)
                page.rootStack.push(runPage, {request: request});
        }
        onMoreWanted: lesson => {
            if (page.StackView.view)
                page.StackView.view.push(workoutPage, {lessons: page.lessons, item: lesson, rootStack: page.rootStack});
        }
    }
    Texts { id: texts }
    Component {
        id: runPage
        WorkoutRunPage {}
    }
    Component {
        id: workoutPage
        WorkoutPage {}
    }

    component Heading: Label {
        textFormat: Text.PlainText
        font: Look.label
        color: Look.labelColour
    }
    component Plain: Label {
        Layout.fillWidth: true
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
    component Card: Glass {
        id: card
        default property alias content: inner.data
        Layout.fillWidth: true
        radius: 18
        tint: 0.16
        implicitHeight: inner.implicitHeight + 24
        ColumnLayout {
            id: inner
            x: 12
            y: 12
            width: card.width - 24
            spacing: 6
        }
    }

    StudioBackdrop {
        anchors.fill: parent
        light: "daylight"
    }
    GlassBar {
        id: bar
        anchors.left: parent.left
        anchors.right: parent.right
        route: page
        safeLeft: page.safeLeft
        safeTop: page.safeTop
        safeRight: page.safeRight
        title: songModel.title
    }
    Flickable {
        id: scroller
        objectName: "song-page"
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

            Plain {
                objectName: "song-lesson-line"
                text: songModel.lessonLine
                font: Look.label
                color: Look.labelColour
            }
            Heading {
                visible: songModel.goal !== ""
                text: texts.playerGoal
            }
            Plain {
                visible: songModel.goal !== ""
                text: songModel.goal
                font: Look.titleMedium
            }
            Plain {
                objectName: "song-summary"
                text: songModel.summary
            }

            Heading { text: texts.songPiece }
            Card {
                objectName: "song-facts"
                Plain {
                    objectName: "song-key"
                    text: songModel.keyLine
                }
                Plain {
                    objectName: "song-tuning"
                    text: songModel.tuningLine
                    opacity: 0.7
                }
                Heading { text: texts.songTechniques }
                Flow {
                    Layout.fillWidth: true
                    spacing: 6
                    Repeater {
                        model: songModel.techniques
                        delegate: Rectangle {
                            id: technique
                            required property var modelData
                            objectName: "technique-" + modelData.letter
                            implicitWidth: techniqueText.implicitWidth + 20
                            implicitHeight: techniqueText.implicitHeight + 10
                            radius: height / 2
                            color: "transparent"
                            border.color: Look.outline
                            Label {
                                id: techniqueText
                                anchors.centerIn: parent
                                text: technique.modelData.text
                            }
                        }
                    }
                }
            }
            Card {
                objectName: "song-rights"
                Heading { text: texts.songRightsLabel }
                Plain {
                    objectName: "song-rights-status"
                    text: songModel.rightsStatus
                }
                Plain {
                    visible: text !== ""
                    text: songModel.holderLine
                }
                Plain { text: songModel.providerLine }
                Plain {
                    visible: text !== ""
                    text: songModel.rightsNote
                    opacity: 0.7
                }
                Plain {
                    text: texts.songNoRecording
                    opacity: 0.7
                }
            }

            Heading { text: texts.songHarmony }
            Card {
                objectName: "song-harmony"
                Heading { text: songModel.keyChordsLabel }
                Plain {
                    objectName: "song-key-chords"
                    text: songModel.keyChords
                }
                Repeater {
                    model: songModel.chordSections
                    delegate: ColumnLayout {
                        id: chordSection
                        required property var modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 4
                        Heading { text: chordSection.modelData.title }
                        Flow {
                            Layout.fillWidth: true
                            spacing: 6
                            Repeater {
                                model: chordSection.modelData.chords
                                delegate: Rectangle {
                                    id: chordChip
                                    required property var modelData
                                    required property int index
                                    objectName: "song-chord-" + chordSection.index + "-" + index
                                    readonly property bool outside: modelData.outside
                                    implicitWidth: chordText.implicitWidth + 20
                                    implicitHeight: chordText.implicitHeight + 10
                                    radius: height / 2
                                    color: "transparent"
                                    border.width: 1.5
                                    border.color: outside ? "#FFB84A" : Look.outline
                                    Label {
                                        id: chordText
                                        anchors.centerIn: parent
                                        textFormat: Text.PlainText
                                        text: chordChip.modelData.text
                                    }
                                }
                            }
                        }
                    }
                }
                Repeater {
                    model: songModel.scaleCount
                    delegate: ColumnLayout {
                        id: scale
                        required property int index
                        readonly property var modelData: songModel.scales[index]
                        Layout.fillWidth: true
                        spacing: 4
                        Plain { text: scale.modelData.title }
                        Plain {
                            objectName: scale.modelData.key
                            text: scale.modelData.notes
                        }
                        FretboardView {
                            objectName: "song-neck-" + scale.modelData.section
                            Layout.fillWidth: true
                            Layout.preferredHeight: 150
                            Component.onCompleted: songModel.bindNeck(this, scale.modelData.section)
                        }
                    }
                }
            }

            Heading { text: texts.songSections }
            Repeater {
                model: songModel.sectionCount
                delegate: Card {
                    id: section
                    required property int index
                    readonly property var modelData: songModel.sections[index]
                    objectName: "song-section-" + modelData.index
                    Plain {
                        text: section.modelData.title
                        font: Look.titleMedium
                    }
                    Plain {
                        objectName: "song-bars-" + section.modelData.index
                        text: section.modelData.bars
                    }
                    Plain {
                        visible: text !== ""
                        text: section.modelData.text
                    }
                    Flow {
                        visible: section.modelData.chords.length > 0
                        Layout.fillWidth: true
                        spacing: 6
                        Repeater {
                            model: section.modelData.chords
                            delegate: Rectangle {
                                id: plainChip
                                required property string modelData
                                implicitWidth: plainText.implicitWidth + 20
                                implicitHeight: plainText.implicitHeight + 10
                                radius: height / 2
                                color: "transparent"
                                border.color: Look.outline
                                Label {
                                    id: plainText
                                    anchors.centerIn: parent
                                    textFormat: Text.PlainText
                                    text: plainChip.modelData
                                }
                            }
                        }
                    }
                    TabPreview {
                        Layout.fillWidth: true
                        lessons: page.lessons
                        tab: songModel.excerptOf(section.modelData.index)
                    }
                    RowLayout {
                        Layout.fillWidth: true
                        spacing: 8
                        Button {
                            objectName: "song-loop-" + section.modelData.index
                            text: Icons.repeat + " " + texts.songLoop
                            onClicked: songModel.playPressed(section.modelData.index)
                        }
                        Plain {
                            objectName: "song-loop-tempo-" + section.modelData.index
                            text: section.modelData.loop
                        }
                    }
                }
            }

            Heading { text: texts.songSound }
            Plain {
                objectName: "song-sound"
                text: songModel.sound
            }
            Repeater {
                model: songModel.setupCount
                delegate: SetupCard {
                    required property int index
                    Layout.fillWidth: true
                    lessons: page.lessons
                    item: page.item
                    index: index
                }
            }
            RigRestore {
                Layout.fillWidth: true
                lessons: page.lessons
            }

            Heading { text: texts.songPractise }
            Label {
                objectName: "song-speed-label"
                text: songModel.speedText
            }
            Slider {
                objectName: "song-speed"
                Layout.fillWidth: true
                from: 0.25
                to: 1.0
                stepSize: 0.05
                snapMode: Slider.SnapAlways
                value: songModel.speed
                onMoved: songModel.speed = value
            }
            Flow {
                Layout.fillWidth: true
                spacing: 8
                Button {
                    objectName: "song-play-through"
                    highlighted: true
                    text: Icons.play + " " + texts.songPlayThrough
                    onClicked: songModel.playPressed(-1)
                }
                Button {
                    objectName: "song-more-ways"
                    flat: true
                    text: texts.songMoreWays
                    onClicked: songModel.morePressed()
                }
            }
        }
    }
}
