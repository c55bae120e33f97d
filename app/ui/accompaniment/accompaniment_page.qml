pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Dialogs
import QtQuick.Layouts
import Ondrel

// The accompaniment section: a quick chord line strummed by the engine's guitar ("Chords"), and
// the song plan editor ("Song plan"). The page keeps its switches and notice in its model; the
// editor, given through songPlanEditor, reads them and the MIDI export from `model`.
Item {
    id: page
    // The app's rig controller.
    required property RigController rig
    // The arrangement book of the song plans.
    property QtObject book: null
    // The song plan editor shown under the switches of the second tab; none shows the page's
    // arrangement editor.
    property Component songPlanEditor: null
    readonly property AccompanimentPageModel model: pageModel

    implicitWidth: 760
    implicitHeight: 640

    AccompanimentPageModel {
        id: pageModel
        rig: page.rig
        midiAnchor: midiButton
        onSaveDialogWanted: (typeLabel, extension, suggestedName, folder) => {
            saveDialog.nameFilters = [typeLabel + " (*." + extension + ")"];
            // The first save starts in the documents folder; later ones where the last one was.
            if (!saveDialog.placed)
                saveDialog.currentFolder = folder;
            saveDialog.placed = true;
            saveDialog.selectedFile = saveDialog.currentFolder.toString().replace(/\/?$/, "/") + encodeURIComponent(suggestedName);
            saveDialog.open();
        }
    }

    Texts { id: texts }

    FileDialog {
        id: saveDialog
        objectName: "accompaniment-save-dialog"
        property bool placed: false
        fileMode: FileDialog.SaveFile
        acceptLabel: texts.save
        // The page may be made before it is put in a window: the dialog follows it there.
        parentWindow: page.Window.window
        onAccepted: pageModel.saveDialogClosed(saveDialog.selectedFile)
        onRejected: pageModel.saveDialogClosed("")
    }

    // The two switches, the same in both tabs.
    component Switches: ColumnLayout {
        spacing: 4
        SwitchDelegate {
            objectName: "accompaniment-through-rig"
            Layout.fillWidth: true
            text: texts.toolsPlayThroughRig
            checked: pageModel.playThroughRig
            onToggled: pageModel.playThroughRig = checked
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            wrapMode: Text.Wrap
            color: Look.faint
            text: pageModel.throughRigLine
        }
        SwitchDelegate {
            objectName: "accompaniment-mute-input"
            Layout.fillWidth: true
            text: texts.guitarMuteInput
            checked: pageModel.muteInput
            onToggled: pageModel.muteInput = checked
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            wrapMode: Text.Wrap
            color: Look.faint
            text: pageModel.inputLine
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            objectName: "accompaniment-tabs"
            Layout.fillWidth: true
            TabButton { objectName: "accompaniment-chords-tab"; text: texts.arrangementQuick }
            TabButton { objectName: "accompaniment-song-tab"; text: texts.arrangementSong }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            Flickable {
                clip: true
                contentHeight: chordColumn.implicitHeight + 32
                ColumnLayout {
                    id: chordColumn
                    objectName: "accompaniment-chord-tab"
                    x: Math.max(16, (parent.width - width) / 2)
                    y: 16
                    width: Math.min(pageModel.chordTabWidth, page.width - 32)
                    spacing: 12

                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        text: texts.toolsAccompanimentIntro
                    }
                    Label { text: texts.arrangementQuick; color: Look.faint }
                    TextField {
                        objectName: "accompaniment-chords"
                        Layout.fillWidth: true
                        placeholderText: "Am | F | C | G"
                        text: pageModel.chords
                        onTextEdited: pageModel.chords = text
                    }
                    Label { text: texts.toolsTempoBpm; color: Look.faint }
                    TextField {
                        objectName: "accompaniment-tempo"
                        Layout.fillWidth: true
                        inputMethodHints: Qt.ImhDigitsOnly
                        text: pageModel.tempo
                        onTextEdited: pageModel.tempo = text
                    }
                    Switches { Layout.fillWidth: true }
                    // The notice, in a slot of two lines that stays when it is empty, so that the
                    // buttons below it do not move when it comes or goes.
                    Label {
                        objectName: "accompaniment-notice"
                        Layout.fillWidth: true
                        Layout.preferredHeight: Math.max(implicitHeight, 2 * noticeLine.height)
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        color: Look.danger
                        text: pageModel.notice
                        FontMetrics { id: noticeLine }
                    }
                    RowLayout {
                        spacing: 8
                        Button {
                            objectName: "accompaniment-play"
                            text: texts.playerPlay
                            highlighted: true
                            onClicked: pageModel.playPressed()
                        }
                        Button {
                            objectName: "accompaniment-stop"
                            text: texts.stop
                            onClicked: pageModel.stopPressed()
                        }
                        Button {
                            id: midiButton
                            objectName: "accompaniment-midi"
                            text: Icons.download + " MIDI"
                            onClicked: pageModel.midiPressed()
                        }
                        // Where the chord line plays, beside the buttons.
                        Label {
                            objectName: "accompaniment-playing"
                            Layout.leftMargin: 8
                            textFormat: Text.PlainText
                            color: Look.signalText
                            text: pageModel.playingText.length > 0 ? Icons.play + " " + pageModel.playingText : ""
                        }
                    }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.Wrap
                        color: Look.faint
                        text: texts.toolsAccompanimentNote
                    }
                }
            }

            Flickable {
                clip: true
                contentHeight: songColumn.implicitHeight + 32
                ColumnLayout {
                    id: songColumn
                    objectName: "accompaniment-song-tab-column"
                    x: Math.max(16, (parent.width - width) / 2)
                    y: 16
                    width: Math.min(pageModel.songTabWidth, page.width - 32)
                    spacing: 12
                    Switches { Layout.fillWidth: true }
                    Loader {
                        objectName: "accompaniment-editor-slot"
                        Layout.fillWidth: true
                        active: page.songPlanEditor !== null
                        visible: active
                        sourceComponent: page.songPlanEditor
                    }
                    ArrangementEditor {
                        objectName: "arrangement-editor"
                        Layout.fillWidth: true
                        visible: page.songPlanEditor === null
                        rig: page.rig
                        book: page.book
                        accompaniment: pageModel
                    }
                }
            }
        }
    }
}
