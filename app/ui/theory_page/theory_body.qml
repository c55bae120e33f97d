import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// A theory lesson in four views: the intro, one step at a time with its working part, the check
// question and the completion. TheoryBodyModel holds the state and the rules; a step's part is
// made afresh for every step. closeWanted asks the holder to close its page; with onPractice
// given (hasPractice), the completion offers "Practice", which emits practiceWanted.
Item {
    id: body
    property QtObject lessons: null
    property var item: undefined
    property bool hasPractice: false
    // False while the page holding the body shows something else: reading time stands still.
    property bool inFront: true
    readonly property TheoryBodyModel model: bodyModel
    signal closeWanted()
    signal practiceWanted()

    TheoryBodyModel {
        id: bodyModel
        view: body
        lessons: body.lessons
        item: body.item
        inFront: body.inFront
    }
    Texts { id: texts }

    readonly property bool phone: Window.width + Window.height >= 0 && body.FixedCanvasBase.phone
    readonly property real margin: 16

    Flickable {
        id: scroller
        objectName: "theory-body"
        anchors.fill: parent
        clip: true
        contentHeight: column.implicitHeight + 2 * body.margin
        ColumnLayout {
            id: column
            y: body.margin
            x: body.margin
            width: scroller.width - 2 * body.margin
            spacing: 12

            // ---- intro ----
            ColumnLayout {
                objectName: "theory-intro"
                visible: bodyModel.shown === "intro"
                Layout.fillWidth: true
                spacing: 10
                Label {
                    objectName: "theory-lesson-line"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: bodyModel.lessonLine
                    font: Look.label
                    color: Look.labelColour
                }
                Label {
                    visible: bodyModel.goal !== ""
                    text: texts.playerGoal
                    font: Look.label
                    color: Look.labelColour
                }
                Label {
                    objectName: "theory-goal"
                    visible: bodyModel.goal !== ""
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: bodyModel.goal
                    font: Look.titleMedium
                }
                Label {
                    objectName: "theory-summary"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: bodyModel.summary
                }
                Button {
                    objectName: "theory-start"
                    highlighted: true
                    enabled: bodyModel.canStart
                    text: bodyModel.startText
                    onClicked: bodyModel.start()
                }
            }

            // ---- one step ----
            ColumnLayout {
                objectName: "theory-step"
                visible: bodyModel.shown === "step"
                Layout.fillWidth: true
                spacing: 10
                Label {
                    objectName: "theory-step-of"
                    text: bodyModel.stepLabel
                    font: Look.label
                    color: Look.labelColour
                }
                Label {
                    objectName: "theory-step-text"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 17
                    text: bodyModel.stepText
                }
                Loader {
                    id: partLoader
                    objectName: "theory-part"
                    readonly property var part: bodyModel.part
                    // Moving to another step makes a fresh part, also between two of one type.
                    readonly property int key: bodyModel.step
                    onKeyChanged: {
                        active = false;
                        active = Qt.binding(() => bodyModel.shown === "step");
                    }
                    active: bodyModel.shown === "step"
                    // A step without a working part (a text step) takes no room.
                    visible: item !== null
                    Layout.fillWidth: true
                    // A tool spans the whole width on a phone.
                    Layout.leftMargin: body.phone && (part.type === "fretboard" || part.type === "circle") ? -body.margin : 0
                    Layout.rightMargin: Layout.leftMargin
                    Layout.preferredHeight: item === null ? 0
                                            : part.type === "fretboard" ? 420
                                            : part.type === "circle" ? 480
                                            : item.implicitHeight
                    sourceComponent: ({question: questionPart, listen: listenPart, audio: audioPart,
                                       fretboard: fretboardPart, circle: circlePart, setup: setupPart,
                                       play: pitchPart, sing: pitchPart, voice: voicePart})[part.type] || null
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "theory-previous"
                        visible: bodyModel.hasPrevious
                        flat: true
                        text: texts.previous
                        onClicked: bodyModel.previous()
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "theory-next"
                        highlighted: true
                        text: bodyModel.nextText
                        onClicked: bodyModel.next()
                    }
                }
            }

            // ---- the check question ----
            ColumnLayout {
                objectName: "theory-check"
                visible: bodyModel.shown === "check"
                Layout.fillWidth: true
                spacing: 10
                Label {
                    text: texts.playerDoneWhen
                    font: Look.label
                    color: Look.labelColour
                }
                Label {
                    objectName: "theory-check-text"
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: bodyModel.checkText
                    font: Look.titleMedium
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "check-not-yet"
                        flat: true
                        text: texts.playerNotYet
                        onClicked: body.closeWanted()
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "check-yes"
                        highlighted: true
                        text: texts.playerYesDone
                        onClicked: bodyModel.finish()
                    }
                }
            }

            // ---- completion ----
            ColumnLayout {
                objectName: "theory-completed"
                visible: bodyModel.shown === "completed"
                Layout.fillWidth: true
                spacing: 10
                Label {
                    text: texts.playerLessonCompleted
                    font: Look.titleMedium
                }
                RowLayout {
                    Layout.fillWidth: true
                    Button {
                        objectName: "theory-close"
                        flat: body.hasPractice
                        highlighted: !body.hasPractice
                        text: texts.close
                        onClicked: body.closeWanted()
                    }
                    Item { Layout.fillWidth: true }
                    Button {
                        objectName: "theory-to-practice"
                        visible: body.hasPractice
                        highlighted: true
                        text: Icons.play + " " + texts.playerPracticeTab
                        onClicked: body.practiceWanted()
                    }
                }
            }
        }
    }

    Component {
        id: questionPart
        ColumnLayout {
            spacing: 4
            Repeater {
                model: bodyModel.choices
                delegate: RadioButton {
                    id: choice
                    required property var modelData
                    objectName: "choice-" + modelData.index
                    Layout.fillWidth: true
                    checked: bodyModel.answer === modelData.index
                    // The text is the control's own, so the indicator stands at its start.
                    text: modelData.text
                    contentItem: Label {
                        leftPadding: choice.indicator.width + choice.spacing
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        verticalAlignment: Text.AlignVCenter
                        text: choice.text
                    }
                    onClicked: bodyModel.pick(modelData.index)
                }
            }
            Label {
                objectName: "theory-verdict"
                visible: bodyModel.answer >= 0
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: bodyModel.verdict
            }
        }
    }
    Component {
        id: listenPart
        TabPreview {
            lessons: body.lessons
            tab: bodyModel.tabOf(bodyModel.step)
        }
    }
    Component {
        id: audioPart
        AudioStep {
            lessons: body.lessons
            lesson: bodyModel.lessonValue()
            medium: bodyModel.part.media
        }
    }
    Component {
        id: fretboardPart
        FretboardTool {
            readonly property var part: bodyModel.part
            root: part.root
            pattern: part.pattern
            system: part.system
            position: part.position
            tuning: part.tuning
            capo: part.capo
            firstFret: part.firstFret
            lastFret: part.lastFret
            controls: part.controls
        }
    }
    Component {
        id: circlePart
        CircleOfFifthsTool {
            key: bodyModel.part.circleKey
            controls: bodyModel.part.controls
        }
    }
    Component {
        id: setupPart
        ColumnLayout {
            spacing: 8
            SetupCard {
                Layout.alignment: Qt.AlignLeft
                Layout.preferredWidth: Math.min(implicitWidth, body.width - 2 * body.margin)
                lessons: body.lessons
                item: body.item
                index: bodyModel.part.setup
            }
            RigRestore {
                Layout.fillWidth: true
                lessons: body.lessons
            }
        }
    }
    Component {
        id: pitchPart
        PitchStep {
            rig: bodyModel.rig
            sing: bodyModel.part.sing
            notes: bodyModel.part.notes
            cents: bodyModel.part.cents
            shift: bodyModel.voiceShift
            onShiftWanted: semitones => bodyModel.setVoiceShift(semitones)
        }
    }
    Component {
        id: voicePart
        VoiceStep {
            rig: bodyModel.rig
            given: bodyModel.voiceOf(bodyModel.step)
        }
    }
}
