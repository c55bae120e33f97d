import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// A page's app bar as up to three glass pills: the leading view (or a back button on a pushed
// route), the title, and the actions.
Item {
    id: bar
    // Optional parts of the bar's description.
    property Component leading: null
    property var title: undefined          // a plain text, or a Component of a title view
    property Component actions: null
    // The page the bar stands on; its place in a StackView decides the back button.
    property Item route: null
    property real safeLeft: 0
    property real safeTop: 0
    property real safeRight: 0
    signal back()

    readonly property bool showsBack: GlassRules.showsBack(leading !== null,
                                                           route !== null ? route.StackView.index : 0)
    readonly property bool plainTitle: typeof title === "string"
    implicitHeight: GlassRules.barHeight + safeTop

    // A pill as wide as its body asks (bodyWidth), up to maxWidth; the body is sized to the pill, so
    // a title that does not fit is elided.
    component Pill: Glass {
        id: pill
        property real inset: 4
        property real maxWidth: Number.POSITIVE_INFINITY
        property alias body: holder.sourceComponent
        readonly property alias loaded: holder.item
        radius: GlassRules.pillRadius
        height: GlassRules.pillHeight
        // The width the body asks for: the loaded item's, unless the pill says otherwise.
        property real bodyWidth: loaded !== null ? loaded.implicitWidth : 0
        width: Math.max(2 * inset, Math.min(maxWidth, bodyWidth + 2 * inset))
        Loader {
            id: holder
            anchors.centerIn: parent
            width: pill.width - 2 * pill.inset
        }
    }

    Item {
        id: box
        anchors.fill: parent
        anchors.leftMargin: bar.safeLeft + GlassRules.barMargin
        anchors.topMargin: bar.safeTop + GlassRules.barMargin
        anchors.rightMargin: bar.safeRight + GlassRules.barMargin
        anchors.bottomMargin: GlassRules.barBottom

        Pill {
            id: leadingPill
            objectName: "glass-bar-leading"
            visible: bar.leading !== null || bar.showsBack
            body: bar.leading !== null ? bar.leading : backButton
        }
        Pill {
            id: titlePill
            objectName: "glass-bar-title"
            visible: bar.title !== undefined && bar.title !== null
            inset: GlassRules.titleInset(bar.plainTitle)
            x: leadingPill.visible ? leadingPill.width + GlassRules.barSpacing : 0
            maxWidth: box.width - x - (actionsPill.visible ? actionsPill.width + GlassRules.barSpacing : 0)
            // A plain title is a text of the pill's own, bound to the title however late it comes;
            // a title view is loaded.
            body: bar.plainTitle ? null : bar.title
            bodyWidth: bar.plainTitle ? plainTitleText.implicitWidth
                                      : (titlePill.loaded !== null ? titlePill.loaded.implicitWidth : 0)
            Text {
                id: plainTitleText
                objectName: "glass-bar-title-text"
                visible: bar.plainTitle
                anchors.centerIn: parent
                width: Math.min(implicitWidth, titlePill.width - 2 * titlePill.inset)
                text: bar.plainTitle ? bar.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: Theme.titleMedium
                color: titlePill.GlassInk.ink
            }
        }
        Pill {
            id: actionsPill
            objectName: "glass-bar-actions"
            visible: bar.actions !== null
            anchors.right: parent.right
            body: bar.actions
        }
    }

    Component {
        id: backButton
        ToolButton {
            objectName: "glass-bar-back"
            text: Icons.arrowBack
            font.family: Icons.family
            onClicked: {
                bar.back()
                if (bar.route !== null && bar.route.StackView.view !== null)
                    bar.route.StackView.view.pop()
            }
        }
    }
}
