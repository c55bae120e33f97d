import QtQuick
import QtQuick.Controls.Basic
import Ondrel

// The root view, from the outside in: the account scope, the appearance scope over the look, and
// the app in the screens' locale, which lays its pages (a stack whose first route, "/", is the
// start-up gate holding the section shell) out on the fixed canvas over the page background.
AccountScope {
    id: root
    objectName: "ondrel-studio-app"
    // The start-up's models (StudioModels).
    required property QtObject studio
    readonly property string title: "Ondrel Studio"
    // A change of look fades over this many milliseconds.
    readonly property int themeChange: 200
    // The stack of full-screen pages, for the shell to push onto.
    readonly property StackView stack: pages

    account: studio.account

    // The page of a route name: the start-up gate for "/", nothing for any other.
    function route(name) {
        return name === "/" ? gateRoute : null
    }

    AppearanceScope {
        id: looks
        anchors.fill: parent
        appearance: root.studio.appearance

        Control {
            id: app
            objectName: "studio-app"
            anchors.fill: parent
            padding: 0
            background: null
            locale: root.studio.locale

            contentItem: FixedCanvas {
                id: canvas
                objectName: "studio-canvas"
                fill: Theme.background
                Behavior on fill {
                    ColorAnimation { duration: root.themeChange }
                }
                child: Item {
                    id: stage
                    StackView {
                        id: pages
                        objectName: "root-stack"
                        anchors.fill: parent
                        initialItem: root.route("/")
                    }
                    // A full-screen page (a run, the calibration) covers the shell and the
                    // engine's notice that it shows: such a page has the notice over its top.
                    Item {
                        anchors.fill: parent
                        z: 10
                        visible: pages.depth > 1
                        EngineNotice {
                            rig: root.studio.rig
                            room: stage.width
                            x: (room - width) / 2
                            y: 76
                        }
                    }
                }
                // Escape, or the platform's back, closes the full-screen page on top (a run, the
                // calibration) as its own close does, unless that page keeps the key for itself
                // (a run's full-screen mode leaves it); the sections below meet it only when no
                // such page is open.
                Shortcut {
                    sequences: [StandardKey.Back, "Esc"]
                    enabled: pages.depth > 1 && pages.currentItem !== null
                             && typeof pages.currentItem.close === "function"
                             && !pages.currentItem.keepsEscape
                    onActivated: pages.currentItem.close()
                }
            }
        }
    }

    // A change of look: the window as it was, fading out over the new look.
    AppearanceFade {
        id: fade
        objectName: "appearance-fade"
        scope: looks
        onTaken: fading.restart()
        NumberAnimation {
            id: fading
            objectName: "appearance-fading"
            target: fade
            property: "opacity"
            from: 1
            to: 0
            duration: root.themeChange
            onFinished: fade.release()
        }
    }

    Component {
        id: gateRoute
        StartupGate {
            rig: root.studio.rig
            AppShell {
                id: shell
                anchors.fill: parent
                rootStack: root.stack
                Component.onCompleted: root.studio.startShell(shell)
            }
        }
    }
}
