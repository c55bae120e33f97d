import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// ProgramPage: one program on the daylight backdrop: its meta line, goal and summary, status,
// progress, the controls of its status, its days with their step rows, and its history.
// ProgramPageModel holds every rule and text; this draws them.
Item {
    id: page
    property QtObject lessons: null
    property string lessonId: ""
    signal openLesson(string lessonId)
    readonly property ProgramPageModel model: pageModel
    readonly property bool phone: FixedCanvasBase.phone
    readonly property color darkInk: "#1B1D22"

    ProgramPageModel {
        id: pageModel
        lessons: page.lessons
        lessonId: page.lessonId
        view: page
        question: questionDialog
    }

    StudioBackdrop {
        anchors.fill: parent
        light: "daylight"
    }
    OnDaylight {
        id: daylight
        anchors.fill: parent
        GlassBar {
            id: bar
            objectName: "program-bar"
            anchors.left: parent.left
            anchors.right: parent.right
            route: page
            title: pageModel.title
        }
        Flickable {
            id: scroller
            objectName: "program-scroll"
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            clip: true
            contentHeight: column.implicitHeight + 48
            Column {
                id: column
                width: Math.min(760, scroller.width - 32)
                x: (scroller.width - width) / 2
                y: 16
                spacing: 10
                Label {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: pageModel.meta
                    font: daylight.Look.label
                    color: daylight.Look.labelColour
                }
                Column {
                    width: parent.width
                    visible: pageModel.goal !== ""
                    Label {
                        textFormat: Text.PlainText
                        text: texts.playerGoal
                        font: daylight.Look.label
                        color: daylight.Look.labelColour
                    }
                    Text {
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: pageModel.goal
                        font: daylight.Look.titleMedium
                        color: page.darkInk
                    }
                }
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: pageModel.summary
                    color: daylight.Look.ink
                }
                Text {
                    objectName: "program-status"
                    width: parent.width
                    textFormat: Text.PlainText
                    text: pageModel.status
                    font: daylight.Look.titleMedium
                    color: page.darkInk
                }
                Rectangle {
                    objectName: "program-bar-track"
                    width: parent.width
                    height: 6
                    radius: 3
                    color: daylight.Look.raised
                    Rectangle {
                        objectName: "program-bar-fill"
                        width: parent.width * pageModel.progress
                        height: parent.height
                        radius: 3
                        visible: width > 0
                        color: "#59C79E"
                    }
                }
                Label {
                    objectName: "program-progress"
                    width: parent.width
                    wrapMode: Text.Wrap
                    textFormat: Text.PlainText
                    text: pageModel.progressLine
                    font: daylight.Look.label
                    color: daylight.Look.labelColour
                }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: pageModel.controls
                        delegate: Button {
                            required property var modelData
                            objectName: "program-" + modelData.key
                            text: modelData.label
                            highlighted: modelData.key === "start" || modelData.key === "resume"
                            flat: modelData.key === "abandon"
                            onClicked: pageModel.run(modelData.key)
                        }
                    }
                }
                Column {
                    width: parent.width
                    visible: pageModel.finished
                    spacing: 6
                    Text {
                        objectName: "program-finished"
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: pageModel.finishedText
                        color: daylight.Look.ink
                    }
                    Label {
                        visible: pageModel.check !== ""
                        textFormat: Text.PlainText
                        text: texts.playerDoneWhen
                        font: daylight.Look.label
                        color: daylight.Look.labelColour
                    }
                    Text {
                        visible: pageModel.check !== ""
                        width: parent.width
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: pageModel.check
                        color: daylight.Look.ink
                    }
                }
                Item { width: 1; height: 6 }
                Label {
                    textFormat: Text.PlainText
                    text: texts.programDaysHeading
                    font: daylight.Look.label
                    color: daylight.Look.labelColour
                }
                Repeater {
                    model: pageModel.days
                    delegate: Column {
                        id: day
                        required property var modelData
                        required property int index
                        width: column.width
                        spacing: 8
                        Row {
                            spacing: 8
                            Text {
                                objectName: "program-day-" + day.index
                                textFormat: Text.PlainText
                                text: day.modelData.label
                                font: daylight.Look.titleMedium
                                color: page.darkInk
                            }
                            Rectangle {
                                objectName: "program-day-done-" + day.index
                                visible: day.modelData.mark === "check"
                                width: 18
                                height: 18
                                radius: 9
                                color: "#59C79E"
                                Text {
                                    anchors.centerIn: parent
                                    text: Icons.check
                                    font.family: Icons.family
                                    color: "white"
                                    font.pixelSize: 12
                                    font.bold: true
                                }
                            }
                            // A day passed by skipping every step: no mark of success.
                            Text {
                                objectName: "program-day-skipped-" + day.index
                                visible: day.modelData.mark === "redo"
                                anchors.verticalCenter: parent.verticalCenter
                                text: Icons.redo
                                font.family: Icons.family
                                font.pixelSize: 18
                                color: daylight.Look.faint
                            }
                        }
                        Repeater {
                            model: day.modelData.steps
                            delegate: ProgramStepRow {
                                required property var modelData
                                width: column.width
                                row: modelData
                                phone: page.phone
                                onOpenLesson: id => page.openLesson(id)
                                onMark: key => pageModel.mark(key)
                                onSkip: key => pageModel.skip(key)
                                onUnmark: key => pageModel.unmark(key)
                            }
                        }
                    }
                }
                Column {
                    width: parent.width
                    visible: pageModel.history.length > 0
                    spacing: 4
                    Item { width: 1; height: 6 }
                    Label {
                        textFormat: Text.PlainText
                        text: texts.programHistoryHeading
                        font: daylight.Look.label
                        color: daylight.Look.labelColour
                    }
                    Repeater {
                        model: pageModel.history
                        delegate: Text {
                            required property string modelData
                            required property int index
                            objectName: "program-history-" + index
                            textFormat: Text.PlainText
                            text: modelData
                            color: daylight.Look.ink
                        }
                    }
                }
            }
        }
    }

    // The question of the model's ask: its title, text, "Cancel" and the confirming button.
    Component {
        id: questionDialog
        ColumnLayout {
            id: question
            objectName: "program-question"
            width: Math.min(480, page.width - 32)
            spacing: 12
            Text {
                objectName: "program-question-title"
                Layout.fillWidth: true
                Layout.topMargin: 20
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: pageModel.askTitle
                font.pointSize: 16
                font.bold: true
                color: question.Look.ink
            }
            Text {
                objectName: "program-question-text"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                text: pageModel.askText
                color: question.Look.ink
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.margins: 12
                Button {
                    flat: true
                    text: texts.cancel
                    onClicked: question.parent.dialog.done(false)
                }
                Button {
                    objectName: "program-confirm"
                    highlighted: true
                    text: pageModel.askConfirm
                    onClicked: question.parent.dialog.done(true)
                }
            }
        }
    }

    Texts { id: texts }
}
