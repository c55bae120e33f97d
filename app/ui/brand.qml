import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The pink pre-alpha mark: a small tag (tilted when asked) or a full-width banner.
Item {
    id: tag
    objectName: "pre-alpha"
    property bool tilted: false
    property bool banner: false
    readonly property bool fontLoaded: BrandRules.loadFont()

    implicitWidth: banner ? 0 : box.implicitWidth
    implicitHeight: box.implicitHeight

    Accessible.role: Accessible.StaticText
    Accessible.name: BrandRules.reading(tag)

    Rectangle {
        id: box
        objectName: "pre-alpha-box"
        width: tag.banner ? tag.width : implicitWidth
        height: implicitHeight
        readonly property real padLeft: tag.banner ? 4 : 5
        readonly property real padTop: tag.banner ? 11 : 2
        readonly property real padRight: tag.banner ? 4 : 5
        readonly property real padBottom: tag.banner ? 10 : 1
        implicitWidth: mark.implicitWidth + padLeft + padRight
        implicitHeight: mark.implicitHeight + padTop + padBottom
        color: BrandRules.fill
        radius: tag.banner ? 0 : 4
        border.width: tag.banner ? 0 : 1
        border.color: BrandRules.line
        rotation: tag.tilted ? BrandRules.tilt : 0

        // The tag's pink glow around it (the banner has none), behind the box.
        Glow {
            objectName: "pre-alpha-glow"
            visible: !tag.banner
            z: -1
            x: -margin
            y: -margin
            width: box.width + 2 * margin
            height: box.height + 2 * margin
            radius: box.radius
            color: BrandRules.tagGlow
            blur: BrandRules.tagBlur
        }

        // The text's own glow, under it.
        Glow {
            objectName: "pre-alpha-text-glow"
            x: mark.x - margin
            y: mark.y - margin
            width: mark.width + 2 * margin
            height: mark.height + 2 * margin
            text: mark.text
            font: mark.font
            color: BrandRules.textGlow
            blur: BrandRules.textBlur
        }

        Text {
            id: mark
            objectName: "pre-alpha-text"
            x: box.padLeft + (box.width - box.padLeft - box.padRight - implicitWidth) / 2
            y: box.padTop
            text: BrandRules.text(tag)
            textFormat: Text.PlainText
            maximumLineCount: 1
            font.family: BrandRules.fontFamily
            font.pointSize: 10.5
            font.weight: Font.Bold
            font.letterSpacing: 0.6
            lineHeight: 1.1
            color: BrandRules.ink
            Accessible.ignored: true
        }

        Rectangle {
            visible: tag.banner
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: BrandRules.line
        }

        HoverHandler { id: hover }
        ToolTip.visible: hover.hovered
        ToolTip.text: BrandRules.note(tag)
    }
}
