import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The body of a workout: the lesson's header, one card per exercise with its tablature and listen
// button, the start or resume row, the session settings and the rig settings. WorkoutBodyModel
// holds the state and the rules; this draws them. The lesson page places it in its practice tab.
Item {
    id: body
    property QtObject lessons: null
    property var item: undefined
    // The app's root page stack, on which the run and calibration pages open full screen; without
    // one nothing opens.
    property StackView rootStack: null
    // The rig settings section: the lesson's rig setups, the own setup and the restore row.
    property Component rigSettings: Component {
        RigSettings {
            lessons: body.lessons
            item: body.item
        }
    }
    readonly property WorkoutBodyModel model: bodyModel

    WorkoutBodyModel {
        id: bodyModel
        view: body
        lessons: body.lessons
        item: body.item
        onRunWanted: request => {
            if (body.rootStack !== null)
                body.rootStack.push(runPage, {request: request});
        }
        onCalibrationWanted: {
            if (body.rootStack !== null)
                body.rootStack.push(calibrationPage, {lessons: body.lessons});
        }
    }
    Component.onCompleted: bodyModel.shown()

    Component {
        id: runPage
        WorkoutRunPage {}
    }
    Component {
        id: calibrationPage
        CursorCalibrationPage {}
    }
    Texts { id: texts }

    Flickable {
        id: scroller
        objectName: "workout-body"
        anchors.fill: parent
        clip: true
        contentHeight: column.implicitHeight + 32
        ColumnLayout {
            id: column
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 12

            Label {
                objectName: "workout-lesson-line"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: bodyModel.lessonLine
                font: Look.label
                color: Look.labelColour
            }
            RowLayout {
                objectName: "workout-goal"
                visible: bodyModel.goal !== ""
                Layout.fillWidth: true
                spacing: 8
                Label {
                    text: Icons.flag
                    font.family: Icons.family
                    color: Look.accentInk
                }
                Label {
                    Layout.fillWidth: true
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    text: bodyModel.goal
                    font: Look.titleMedium
                }
            }
            Label {
                objectName: "workout-summary"
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: bodyModel.summary
            }
            Label {
                objectName: "workout-story"
                visible: bodyModel.story !== ""
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: bodyModel.story
            }
            Label {
                text: texts.playerExercises
                font: Look.label
                color: Look.labelColour
            }
            Repeater {
                model: bodyModel.cards
                delegate: Glass {
                    id: card
                    required property var modelData
                    objectName: "exercise-" + modelData.index
                    Layout.fillWidth: true
                    radius: 18
                    tint: 0.16
                    implicitHeight: cardColumn.implicitHeight + 24
                    ColumnLayout {
                        id: cardColumn
                        x: 12
                        y: 12
                        width: card.width - 24
                        spacing: 6
                        RowLayout {
                            Layout.fillWidth: true
                            ToolButton {
                                objectName: card.modelData.listenKey
                                text: bodyModel.previewing ? Icons.pause : Icons.play
                                font.family: Icons.family
                                // A tooltip of the button's own, which goes with the card when
                                // the cards are made anew (the shared one would stay).
                                ToolTip {
                                    visible: parent.hovered
                                    text: card.modelData.listenTip
                                }
                                onClicked: bodyModel.previewing ? bodyModel.stopPressed() : bodyModel.previewPressed(card.modelData.index)
                            }
                            Label {
                                Layout.fillWidth: true
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                text: card.modelData.title
                                font: Look.titleMedium
                            }
                        }
                        Label {
                            objectName: "tempo-" + card.modelData.index
                            textFormat: Text.PlainText
                            text: card.modelData.tempo
                        }
                        Label {
                            objectName: card.modelData.bestKey
                            visible: text !== ""
                            textFormat: Text.PlainText
                            text: card.modelData.best
                        }
                        Label {
                            visible: text !== ""
                            textFormat: Text.PlainText
                            text: card.modelData.bars
                        }
                        Label {
                            objectName: "rest-" + card.modelData.index
                            visible: text !== ""
                            textFormat: Text.PlainText
                            text: card.modelData.rest
                        }
                        Label {
                            visible: text !== ""
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            textFormat: Text.PlainText
                            text: card.modelData.note
                            color: card.GlassInk.dim
                        }
                        Label {
                            visible: text !== ""
                            Layout.fillWidth: true
                            wrapMode: Text.Wrap
                            text: card.modelData.harmonics
                        }
                        TabView {
                            objectName: "exercise-tab-" + card.modelData.index
                            Layout.fillWidth: true
                            Layout.preferredHeight: card.modelData.tabHeight
                            notation: bodyModel.notation
                            Component.onCompleted: bodyModel.bindTab(this, card.modelData.index)
                        }
                    }
                }
            }
            Flow {
                objectName: "workout-start-row"
                Layout.fillWidth: true
                spacing: 12
                Button {
                    objectName: "run-resume"
                    visible: bodyModel.resumable
                    highlighted: true
                    text: Icons.play + " " + bodyModel.resumeText
                    onClicked: bodyModel.startPressed(false)
                }
                Button {
                    objectName: "run-start-over"
                    visible: bodyModel.resumable
                    text: Icons.replay + " " + texts.programRestart
                    onClicked: bodyModel.startPressed(true)
                }
                Button {
                    objectName: "run-start"
                    visible: !bodyModel.resumable
                    enabled: bodyModel.canStart
                    highlighted: true
                    text: Icons.play + " " + texts.start
                    onClicked: bodyModel.startPressed(false)
                }
            }
            SessionSettings {
                Layout.fillWidth: true
                model: bodyModel
            }
            Loader {
                objectName: "rig-settings-slot"
                Layout.fillWidth: true
                active: bodyModel.showsRig && body.rigSettings !== null
                sourceComponent: body.rigSettings
            }
        }
    }
}
