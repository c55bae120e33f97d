import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// A signal level on a live meter with its gain; a tap opens a pop-up with a gain slider. The tile
// keeps no value: gainChosen reports a whole number of dB, and the caller passes the gain back.
Item {
    id: tile
    required property string label
    required property real level
    required property real gain
    property real minimum: -36
    property real maximum: 24
    // A note on the gain (the tile's tip in place of the plain one, the gain marked) and choices
    // offered under the slider ({key, text} each); choose reports the key.
    property string note: ""
    property var choices: []
    signal gainChosen(real db)
    signal choose(string key)

    // The meter holds a peak and lets it fall (LevelRules.heldLevel), so that a peak read in one
    // meters message of several does not flicker.
    property real shown: 0
    property double shownAt: 0
    function take() {
        const now = Date.now();
        shown = LevelRules.heldLevel(shown, level, shownAt > 0 ? (now - shownAt) / 1000 : 0);
        shownAt = now;
    }
    onLevelChanged: take()
    Timer {
        interval: 40
        repeat: true
        running: tile.visible && tile.shown > tile.level + 0.0001
        onTriggered: tile.take()
    }

    implicitWidth: LevelRules.tileWidth
    implicitHeight: LevelRules.tileHeight + 5 + caption.implicitHeight

    Rectangle {
        id: box
        objectName: "level-box"
        width: LevelRules.tileWidth
        height: LevelRules.tileHeight
        radius: 6
        color: tile.Look.raised
        border.color: popup.opened ? tile.Look.accent : tile.Look.outline
        border.width: popup.opened ? 2 : 1

        Rectangle {
            id: track
            objectName: "level-track"
            x: 6
            y: 6
            width: 6
            height: box.height - 12
            radius: 3
            color: tile.Look.background

            Rectangle {
                id: meterBar
                objectName: "level-bar"
                anchors.bottom: parent.bottom
                width: parent.width
                radius: 3
                height: track.height * LevelRules.meterFraction(tile.shown)
                color: LevelRules.meterColour(tile.shown, tile.Look.danger)
                Behavior on height { NumberAnimation { duration: 60 } }
                Behavior on color { ColorAnimation { duration: 60 } }
            }
        }

        Text {
            objectName: "level-gain"
            x: track.x + track.width
            width: box.width - x - 6
            anchors.verticalCenter: parent.verticalCenter
            horizontalAlignment: Text.AlignHCenter
            text: LevelRules.decibels(tile.gain)
            color: tile.Look.ink
            font.pointSize: 11
        }
        Rectangle {
            objectName: "level-note-mark"
            visible: tile.note !== ""
            x: box.width - 10
            y: 4
            width: 6
            height: 6
            radius: 3
            color: tile.Look.accent
        }

        TapHandler {
            onTapped: popup.opened ? popup.close() : popup.open()
        }
        HoverHandler {
            id: hover
            cursorShape: Qt.PointingHandCursor
        }
        ToolTip.visible: hover.hovered && !popup.opened
        ToolTip.delay: 500
        ToolTip.text: tile.note !== "" ? tile.note : LevelRules.gainTip(tile, tile.label)
    }

    Text {
        id: caption
        objectName: "level-label"
        y: box.height + 5
        text: tile.label
        textFormat: Text.PlainText
        color: LevelRules.captionColour
        font.pointSize: 10
    }

    Popup {
        id: popup
        objectName: "level-popup"
        scale: FixedCanvasBase.scale
        transformOrigin: Popup.TopLeft
        // Below the tile, or above it where the window ends; never across the window's edges. The
        // rules take window pixels: the pop-up is scaled with the page.
        margins: 8
        y: box.height + 6
        onAboutToShow: {
            const top = tile.mapToItem(null, 0, 0).y;
            const s = popup.scale;
            y = LevelRules.popupY(top, top + box.height * s, implicitHeight * s, tile.Window.height) / s;
        }
        padding: 0
        background: Rectangle {
            objectName: "level-popup-face"
            color: Theme.surface
        }
        contentItem: Column {
            bottomPadding: tile.choices.length > 0 ? 8 : 0
            spacing: 4
            Row {
                id: sliderRow
                leftPadding: 14
                rightPadding: 14
                topPadding: 6
                bottomPadding: 6
                spacing: 8
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: tile.label
                    textFormat: Text.PlainText
                    font: Theme.label
                    color: Theme.labelColour
                }
                Slider {
                    objectName: "level-slider"
                    width: 220
                    from: tile.minimum
                    to: tile.maximum
                    value: LevelRules.sliderValue(tile.gain, tile.minimum, tile.maximum)
                    onMoved: tile.gainChosen(LevelRules.sliderGain(value))
                }
                // The gain right-aligned in a box of 44, or as wide as the widest gain the slider
                // reaches, so that no value runs out of it and the row keeps its width while it moves.
                Text {
                    id: gainText
                    width: Math.ceil(Math.max(44, lowest.advanceWidth, highest.advanceWidth))
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    text: LevelRules.decibels(tile.gain)
                    color: Theme.ink
                    font.pointSize: 12
                    TextMetrics { id: lowest; font: gainText.font; text: LevelRules.decibels(tile.minimum) }
                    TextMetrics { id: highest; font: gainText.font; text: LevelRules.decibels(tile.maximum) }
                }
            }
            Text {
                objectName: "level-note"
                visible: tile.note !== ""
                x: 14
                width: sliderRow.width - 28
                text: tile.note
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: Theme.ink
                font.pointSize: 11
            }
            Row {
                x: 14
                spacing: 8
                visible: tile.choices.length > 0
                Repeater {
                    model: tile.choices
                    delegate: Button {
                        required property var modelData
                        objectName: "level-choice-" + modelData.key
                        text: modelData.text
                        onClicked: {
                            popup.close();
                            tile.choose(modelData.key);
                        }
                    }
                }
            }
        }
    }
}
