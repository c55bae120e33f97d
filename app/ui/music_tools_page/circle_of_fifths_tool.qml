pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The circle of fifths in one scrolling list: the square of twelve key buttons with the selected
// key and its relative minor in the centre, then the key signature and the neighbours, under the
// circle or, on a phone held sideways, beside it. CircleOfFifthsToolModel holds the layout rules.
Item {
    id: tool
    property int key: 0               // the key selected at first, in circle order (0 = C)
    property var controls: undefined  // the free control names; undefined: the key is free
    readonly property CircleOfFifthsToolModel model: toolModel
    // The window's size is read too, so the rule is asked again when the window changes.
    readonly property bool phone: Window.width + Window.height >= 0 && tool.FixedCanvasBase.phone

    implicitWidth: 480
    implicitHeight: content.height + 32

    CircleOfFifthsToolModel {
        id: toolModel
        initialKey: tool.key
        controls: tool.controls
        phone: tool.phone
        maxWidth: tool.width
        maxHeight: tool.height
    }

    component Label: Text {
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: tool.Look.label
        color: tool.Look.labelColour
    }

    Flickable {
        id: list
        objectName: "circle-list"
        anchors.fill: parent
        contentWidth: width
        contentHeight: content.height + 32
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: content
            x: 16
            y: 16
            width: list.width - 32
            height: toolModel.wide ? Math.max(circle.height, texts.height) : circle.height + 12 + texts.height

            Item {
                id: circle
                objectName: "circle-of-fifths"
                width: toolModel.side
                height: toolModel.side
                x: toolModel.wide ? 0 : (content.width - width) / 2

                Repeater {
                    model: 12
                    delegate: Button {
                        id: keyButton
                        required property int index
                        readonly property point centre: toolModel.centres[index]
                        readonly property bool chosen: toolModel.selected === index
                        objectName: "circle-key-" + index
                        width: toolModel.buttonWidth
                        height: toolModel.buttonHeight
                        x: centre.x - width / 2
                        y: centre.y - height / 2
                        padding: 0
                        text: toolModel.keyNames[index]
                        enabled: toolModel.keyFree
                        onClicked: toolModel.choose(index)
                        contentItem: Text {
                            textFormat: Text.PlainText
                            text: keyButton.text
                            horizontalAlignment: Text.AlignHCenter
                            verticalAlignment: Text.AlignVCenter
                            font.pointSize: 14
                            font.bold: keyButton.chosen
                            color: keyButton.Look.ink
                            opacity: keyButton.enabled ? 1 : 0.6
                        }
                        background: Rectangle {
                            radius: 12
                            color: keyButton.chosen ? keyButton.Look.raised : "transparent"
                        }
                    }
                }

                Text {
                    objectName: "circle-centre"
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    text: toolModel.centreText
                    font.pointSize: 15
                    color: tool.Look.ink
                }
            }

            Column {
                id: texts
                objectName: "circle-texts"
                x: toolModel.wide ? circle.width + 24 : 0
                y: toolModel.wide ? 0 : circle.height + 12
                width: toolModel.wide ? content.width - circle.width - 24 : content.width
                spacing: 8
                readonly property int alignment: toolModel.wide ? Text.AlignLeft : Text.AlignHCenter

                Text {
                    objectName: "circle-signature"
                    width: parent.width
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: texts.alignment
                    text: toolModel.signature
                    font.pointSize: 14
                    color: tool.Look.ink
                }
                Label {
                    objectName: "circle-neighbours"
                    width: parent.width
                    horizontalAlignment: texts.alignment
                    text: toolModel.neighbours
                }
                Label {
                    objectName: "tool-set-by-lesson"
                    width: parent.width
                    visible: text !== ""
                    horizontalAlignment: texts.alignment
                    text: toolModel.setByLesson
                }
            }
        }
    }
}
