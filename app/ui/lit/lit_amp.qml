import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// An amplifier of the rig drawn as a lit object at its drawn size: tolex cabinets, woven grilles
// with their speakers, the control panel with its power column and controls, and the name as a
// logo or on a badge. Every change goes through the rig controller; nothing is clipped.
// textureScale: how much larger than its size the amplifier is shown (its painters draw at that
// scale, so scaled gear stays sharp).
Item {
    id: amp
    required property RigController controller
    required property int blockId
    // An inspected block's asset, drawn in place of the rig's block (a still preview).
    property string asset: ""
    property real textureScale: 1
    readonly property int lighting: LitRules.lighting(GraphicsInfo.api === GraphicsInfo.Software)
    readonly property alias model: ampModel

    LitAmpModel {
        id: ampModel
        controller: amp.controller
        blockId: amp.blockId
        asset: amp.asset
        size: Qt.size(amp.width, amp.height)
    }

    // A painter's texture follows the shown scale.
    function sharpen(item) {
        if (amp.textureScale !== 1)
            item.textureSize = Qt.binding(() => Qt.size(Math.ceil(item.width * amp.textureScale),
                                                         Math.ceil(item.height * amp.textureScale)));
    }

    Repeater {
        model: ampModel.cabinets
        delegate: LitLayers {
            id: cabinet
            required property rect modelData
            objectName: "amp-cabinet"
            x: modelData.x - LitAmpRules.tolexMargin
            y: modelData.y - LitAmpRules.tolexMargin
            width: modelData.width + 2 * LitAmpRules.tolexMargin
            height: modelData.height + 2 * LitAmpRules.tolexMargin
            lighting: amp.lighting
            painter: Component {
                LitTolexPainter {
                    objectName: "amp-tolex-painter"
                    tolex: ampModel.tolex
                    lighting: amp.lighting
                    Component.onCompleted: amp.sharpen(this)
                }
            }
        }
    }

    Repeater {
        model: ampModel.grilles
        delegate: LitLayers {
            id: cloth
            required property var modelData
            objectName: "amp-grille"
            x: modelData.x - LitAmpRules.grilleMargin
            y: modelData.y - LitAmpRules.grilleMargin
            width: modelData.width + 2 * LitAmpRules.grilleMargin
            height: modelData.height + 2 * LitAmpRules.grilleMargin
            lighting: amp.lighting
            painter: Component {
                LitGrillePainter {
                    objectName: "amp-grille-painter"
                    grille: ampModel.grille
                    thread: ampModel.thread
                    piping: ampModel.piping
                    weave: ampModel.weave
                    speakers: cloth.modelData.speakers
                    lighting: amp.lighting
                    Component.onCompleted: amp.sharpen(this)
                }
            }
        }
    }

    // The name: an italic logo, or the name plate (a badge when the dress has one).
    Item {
        id: nameArea
        readonly property var spot: ampModel.nameSpot
        readonly property bool shown: spot.width !== undefined
        readonly property bool badged: shown && spot.plate && ampModel.hasBadge
        visible: shown
        x: shown ? spot.x : 0
        y: shown ? spot.y : 0
        width: shown ? spot.width : 0
        height: shown ? spot.height : 0

        Text {
            id: logo
            objectName: "amp-logo"
            visible: !nameArea.badged
            width: Math.min(implicitWidth, nameArea.width)
            x: nameArea.shown && nameArea.spot.centred ? (nameArea.width - width) / 2 : 0
            y: nameArea.shown && nameArea.spot.middle ? (nameArea.height - height) / 2 : 0
            text: ampModel.name
            textFormat: Text.PlainText
            color: nameArea.shown ? nameArea.spot.ink : "white"
            opacity: 0.92
            font.family: SilkscreenRules.fontFamily
            font.pixelSize: nameArea.shown ? nameArea.spot.size : 19
            font.weight: 800
            font.italic: true
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Item {
            id: badge
            objectName: "amp-badge"
            visible: nameArea.badged
            readonly property real size: nameArea.shown ? nameArea.spot.size : 19
            width: Math.min(badgeText.implicitWidth + 1.5 * size, nameArea.width)
            height: badgeText.implicitHeight + 0.4 * size
            x: nameArea.shown && nameArea.spot.centred ? (nameArea.width - width) / 2 : 0
            y: nameArea.shown && nameArea.spot.middle ? (nameArea.height - height) / 2 : 0

            LitLayers {
                x: -LitAmpRules.badgeMargin
                y: -LitAmpRules.badgeMargin
                width: badge.width + 2 * LitAmpRules.badgeMargin
                height: badge.height + 2 * LitAmpRules.badgeMargin
                lighting: amp.lighting
                painter: Component {
                    LitBadgePainter {
                        badge: ampModel.badge
                        lighting: amp.lighting
                        Component.onCompleted: amp.sharpen(this)
                    }
                }
            }
            Text {
                id: badgeText
                x: 0.75 * badge.size
                y: 0.2 * badge.size
                width: badge.width - 1.5 * badge.size
                text: ampModel.name.toUpperCase()
                textFormat: Text.PlainText
                color: LitAmpRules.inkOn(ampModel.badge)
                opacity: 0.85
                font.family: SilkscreenRules.fontFamily
                font.pixelSize: 0.72 * badge.size
                font.weight: 800
                font.letterSpacing: 0.16 * badge.size
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }

    // The control panel.
    Item {
        id: panel
        objectName: "amp-panel"
        visible: ampModel.hasPanel
        x: ampModel.panelRect.x
        y: ampModel.panelRect.y
        width: ampModel.panelRect.width
        height: ampModel.panelRect.height

        LitLayers {
            x: -LitAmpRules.plateMargin
            y: -LitAmpRules.plateMargin
            width: panel.width + 2 * LitAmpRules.plateMargin
            height: panel.height + 2 * LitAmpRules.plateMargin
            lighting: amp.lighting
            painter: Component {
                LitPlatePainter {
                    objectName: "amp-plate-painter"
                    panel: ampModel.panel
                    lighting: amp.lighting
                    Component.onCompleted: amp.sharpen(this)
                }
            }
        }

        // The power column: one tap target that switches the amplifier between on and bypassed.
        MidiLearnable {
            x: ampModel.power.x
            y: ampModel.power.y
            width: ampModel.power.width
            height: ampModel.power.height
            rig: amp.controller
            target: ({type: "bypass", position: ampModel.position})
            Item {
                id: power
                objectName: "amp-power"
                width: ampModel.power.width
                height: ampModel.power.height

                LitLamp {
                    objectName: "amp-lamp"
                    x: ampModel.lamp.x - ampModel.power.x - LitRules.lampMargin
                    y: ampModel.lamp.y - LitRules.lampMargin
                    width: ampModel.lamp.width + 2 * LitRules.lampMargin
                    height: ampModel.lamp.height + 2 * LitRules.lampMargin
                    on: ampModel.on
                    colour: LitAmpRules.lampColour
                }
                LitLayers {
                    x: ampModel.toggle.x - ampModel.power.x - LitAmpRules.toggleMargin
                    y: ampModel.toggle.y - LitAmpRules.toggleMargin
                    width: ampModel.toggle.width + 2 * LitAmpRules.toggleMargin
                    height: ampModel.toggle.height + 2 * LitAmpRules.toggleMargin
                    lighting: amp.lighting
                    painter: Component {
                        LitTogglePainter {
                            objectName: "amp-toggle-painter"
                            on: ampModel.on
                            lighting: amp.lighting
                        }
                    }
                }
                TapHandler {
                    onTapped: ampModel.toggleBypass()
                }
                HoverHandler {
                    id: powerHover
                    cursorShape: Qt.PointingHandCursor
                }
                ToolTip.visible: powerHover.hovered
                ToolTip.delay: 600
                ToolTip.text: LitAmpRules.powerTip
            }
        }

        Repeater {
            model: ampModel.controls
            delegate: Item {
                id: spot
                required property int control
                required property int kind
                required property real centreX
                required property real centreY
                required property real radius
                required property string label
                required property real value
                objectName: "amp-control-" + control
                x: centreX - radius
                y: centreY - radius
                width: 2 * radius
                height: 2 * radius

                MidiLearnable {
                    anchors.fill: parent
                    rig: amp.controller
                    target: ({type: "control", position: ampModel.position, control: spot.control})
                    Loader {
                        width: spot.width
                        height: spot.height
                        sourceComponent: spot.kind === 1 ? toggle : knob
                    }
                }

                Component {
                    id: knob
                    LitKnob {
                        label: spot.label
                        radius: spot.radius
                        value: spot.value
                        lighting: amp.lighting
                        model: ampModel.knobModel
                        capColour: ampModel.panel
                        decibels: ampModel.decibels
                        onChosen: value => ampModel.setControl(spot.control, value)
                    }
                }
                Component {
                    id: toggle
                    LitSwitch {
                        label: spot.label
                        radius: spot.radius
                        value: spot.value
                        onChosen: value => ampModel.setControl(spot.control, value)
                    }
                }
            }
        }

        Repeater {
            model: ampModel.labels
            delegate: Silkscreen {
                required property var modelData
                x: modelData.x
                y: modelData.y
                width: modelData.width
                height: modelData.height
                text: modelData.text
                colour: ampModel.panelInk
                size: modelData.size
                bold: false
                lines: 1
            }
        }
    }
}
