pragma ComponentBehavior: Bound
import QtQuick
import Ondrel

// FocusMapNode: one card of the focus map: its standing, its title and subject, framed in the
// colour of its side. Tapping a card other than the centre asks to recentre the map on it.
Rectangle {
    id: box
    // A card of FocusMapModel.cards.
    required property var card
    signal recentre(string nodeId)
    readonly property color roleColour: box.card.side < 0 ? "#FFB84A" : box.card.side > 0 ? "#59C79E" : Look.ink

    objectName: "around-" + box.card.id
    x: box.card.x
    y: box.card.y
    width: 196
    height: 58
    radius: 10
    color: box.card.centre ? Look.raised : Look.surface
    border.width: box.card.centre ? 2.2 : 1.2
    border.color: box.card.centre ? Look.ink : Qt.rgba(roleColour.r, roleColour.g, roleColour.b, 0.55)

    Accessible.role: box.card.centre ? Accessible.StaticText : Accessible.Button
    Accessible.name: box.card.label
    Accessible.description: box.card.hint
    Accessible.selected: box.card.centre
    Accessible.onPressAction: if (!box.card.centre) box.recentre(box.card.id)

    MouseArea {
        id: tap
        anchors.fill: parent
        enabled: !box.card.centre
        cursorShape: enabled ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: box.recentre(box.card.id)
    }
    StandingIcon {
        id: icon
        x: 10
        y: 6
        standing: box.card.standing
        size: 18
    }
    Column {
        x: icon.x + icon.width + 8
        y: 6
        width: box.width - x - 8
        Text {
            width: parent.width
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 1.15
            text: box.card.title
            font.pixelSize: 13  // 12.5, to the whole pixel
            font.weight: Font.DemiBold
            color: box.card.hasLesson ? box.Look.ink : box.Look.faint
        }
        Text {
            width: parent.width
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            text: box.card.subject
            font.pixelSize: 11  // 10.5, to the whole pixel
            color: box.Look.faint
        }
    }
}
