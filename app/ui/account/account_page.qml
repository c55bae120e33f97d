import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Ondrel

// The account section: signed out, a card to sign in or to create an account with an invitation;
// signed in, a column with the address, the progress sync and the account's actions.
// AccountPageModel holds the rules and the texts; this draws them. The dialogs' components are
// made by AppDialog's loader, outside this file, so they are not bound to its context.
// The keyboard: the address field takes it whenever the form shows or changes; Enter in the
// password or invitation field sends the form; buttons take it only by Tab, so a click leaves it
// in the field and no typed key presses them.
Item {
    id: page
    // The shell that made the page (its account and progress sync), or none.
    property QtObject shell: null
    property QtObject account: page.shell ? page.shell.account : null
    property QtObject sync: page.shell ? page.shell.progressSync : null
    property bool phone: page.shell ? page.shell.phone : false
    readonly property AccountPageModel model: pageModel

    AccountPageModel {
        id: pageModel
        account: page.account
        sync: page.sync
        onTold: message => {
            toldText.text = message;
            toldTimer.restart();
        }
    }

    Texts { id: texts }

    // The address field takes the keyboard when the signed-out form is shown: the page made
    // visible, the form chosen, or the account signed out.
    function focusForm() {
        if (page.visible && !pageModel.signedIn)
            emailField.input.forceActiveFocus();
    }
    // The model tells of every change at once: these follow only the two that move the keyboard.
    readonly property bool creatingForm: pageModel.creating
    readonly property bool signedOut: !pageModel.signedIn
    Component.onCompleted: page.focusForm()
    onVisibleChanged: page.focusForm()
    onCreatingFormChanged: page.focusForm()
    onSignedOutChanged: page.focusForm()

    // ---- signed out ----
    Flickable {
        id: signedOutView
        objectName: "account-signed-out"
        anchors.fill: parent
        visible: !pageModel.signedIn
        clip: true
        contentHeight: Math.max(height, card.implicitHeight + 48)
        ColumnLayout {
            id: card
            objectName: "account-card"
            width: Math.min(pageModel.cardWidth, page.width - 32)
            x: (page.width - width) / 2
            y: Math.max(24, (signedOutView.height - implicitHeight) / 2)
            spacing: 12

            Rectangle {
                objectName: pageModel.notice
                visible: pageModel.notice !== ""
                Layout.fillWidth: true
                implicitHeight: noticeLabel.implicitHeight + 24
                radius: 12
                color: card.Look.raised
                Row {
                    x: 12
                    y: 12
                    spacing: 8
                    Text {
                        text: Icons.info
                        font.family: Icons.family
                        color: card.Look.ink
                        font.pointSize: 14
                    }
                    Label {
                        id: noticeLabel
                        width: card.width - 48
                        wrapMode: Text.Wrap
                        textFormat: Text.PlainText
                        text: pageModel.noticeText
                    }
                }
            }

            RowLayout {
                objectName: "account-form"
                Layout.fillWidth: true
                spacing: 0
                Repeater {
                    model: [false, true]
                    delegate: Button {
                        required property bool modelData
                        objectName: modelData ? "account-form-create" : "account-form-sign-in"
                        Layout.fillWidth: true
                        implicitHeight: page.phone ? 44 : 32
                        focusPolicy: Qt.TabFocus
                        checkable: true
                        checked: pageModel.creating === modelData
                        text: modelData ? texts.accountCreate : texts.accountSignIn
                        onClicked: pageModel.choose(modelData)
                    }
                }
            }

            Field {
                id: emailField
                objectName: "account-email"
                label: texts.accountEmail
                error: pageModel.emailError
                errorLines: 3
                input.text: pageModel.email
                input.inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                input.onTextEdited: pageModel.email = emailField.input.text
            }
            Field {
                id: passwordField
                objectName: "account-password"
                label: texts.accountPassword
                error: pageModel.passwordError
                input.text: pageModel.password
                input.echoMode: TextInput.Password
                input.inputMethodHints: Qt.ImhHiddenText | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
                input.onTextEdited: pageModel.password = passwordField.input.text
                input.onAccepted: pageModel.submit()
            }
            Field {
                id: inviteField
                objectName: "account-invite"
                visible: pageModel.creating
                label: texts.accountInvite
                help: texts.accountInviteHelp
                error: pageModel.inviteError
                input.text: pageModel.invite
                input.placeholderText: texts.accountInviteHint
                input.inputMethodHints: Qt.ImhPreferUppercase | Qt.ImhNoPredictiveText
                input.onTextEdited: pageModel.invite = inviteField.input.text
                input.onAccepted: pageModel.submit()
            }

            Label {
                objectName: "account-failure"
                visible: pageModel.failure !== ""
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                textFormat: Text.PlainText
                color: card.Look.danger
                text: pageModel.failure
            }

            Button {
                objectName: "account-submit"
                Layout.fillWidth: true
                focusPolicy: Qt.TabFocus
                enabled: !pageModel.busy
                text: pageModel.submitLabel
                onClicked: pageModel.submit()
            }

            Repeater {
                model: [texts.accountWhatFor, texts.accountProgressSent, texts.accountNoRecovery]
                delegate: Label {
                    required property string modelData
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    font.pointSize: 10
                    color: card.Look.faint
                    textFormat: Text.PlainText
                    text: modelData
                }
            }
        }
    }

    // ---- signed in ----
    ColumnLayout {
        id: column
        objectName: "account-column"
        visible: pageModel.signedIn
        width: Math.min(pageModel.columnWidth, page.width - 32)
        x: (page.width - width) / 2
        y: 24
        spacing: 12

        Label {
            objectName: "account-address"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pointSize: 16
            font.weight: Font.DemiBold
            text: pageModel.addressLine
        }

        SwitchDelegate {
            objectName: "sync-progress"
            focusPolicy: Qt.TabFocus
            Layout.fillWidth: true
            text: texts.accountSyncProgress
            checked: pageModel.syncProgress
            onToggled: pageModel.setSyncProgress(checked)
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            wrapMode: Text.Wrap
            color: column.Look.faint
            text: pageModel.syncSubtitle
        }
        Label {
            objectName: "sync-state"
            visible: pageModel.syncProgress
            Layout.fillWidth: true
            Layout.leftMargin: 12
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            font.pointSize: 10
            color: column.Look.faint
            text: pageModel.syncState
        }
        Button {
            objectName: "erase-server-progress"
            focusPolicy: Qt.TabFocus
            text: texts.accountEraseServerProgress
            onClicked: {
                const dialog = GlassRules.showDialog(page, eraseDialog, true);
                if (dialog !== null)
                    dialog.finished.connect(value => {
                        if (value === true)
                            pageModel.eraseServerProgress();
                    });
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            Button {
                objectName: "account-delete"
                focusPolicy: Qt.TabFocus
                flat: true
                enabled: !pageModel.busy
                text: texts.accountDelete
                palette.buttonText: column.Look.danger
                onClicked: {
                    const dialog = GlassRules.showDialog(page, deleteDialog, true);
                    if (dialog !== null)
                        dialog.finished.connect(value => {
                            if (typeof value === "string" && value !== "")
                                pageModel.deleteAccount(value);
                        });
                }
            }
            Button {
                objectName: "account-sign-out"
                focusPolicy: Qt.TabFocus
                enabled: !pageModel.busy
                text: texts.accountSignOut
                onClicked: pageModel.signOut()
            }
        }

        Label {
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            font.pointSize: 10
            color: column.Look.faint
            text: texts.accountNoRecovery
        }
    }

    // The short message of the erase and delete actions.
    Label {
        id: toldText
        objectName: "account-told"
        visible: toldTimer.running
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        width: Math.min(implicitWidth, page.width - 32)
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        padding: 12
        background: Rectangle {
            radius: 8
            color: toldText.Look.raised
        }
    }
    Timer {
        id: toldTimer
        interval: 4000
    }

    Component {
        id: eraseDialog
        ColumnLayout {
            id: eraseContent
            width: Math.min(pageModel.dialogWidth, page.width - 32)
            spacing: 16
            Label {
                Layout.fillWidth: true
                Layout.margins: 20
                wrapMode: Text.Wrap
                text: texts.accountEraseServerProgressBody
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                Layout.margins: 12
                Button {
                    objectName: "erase-server-cancel"
                    flat: true
                    focusPolicy: Qt.TabFocus
                    text: texts.cancel
                    onClicked: eraseContent.parent.dialog.done(false)
                }
                Button {
                    objectName: "erase-server-confirm"
                    focusPolicy: Qt.TabFocus
                    text: texts.accountEraseServerProgressConfirm
                    palette.button: eraseContent.Look.danger
                    onClicked: eraseContent.parent.dialog.done(true)
                }
            }
        }
    }

    Component {
        id: deleteDialog
        Flickable {
            id: deleteContent
            objectName: "delete-dialog"
            width: Math.min(pageModel.dialogWidth, page.width - 32)
            height: Math.min(deleteColumn.implicitHeight, page.height - 32)
            contentHeight: deleteColumn.implicitHeight
            clip: true
            ColumnLayout {
                id: deleteColumn
                width: deleteContent.width
                spacing: 12
                Label {
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    font.pointSize: 16
                    text: texts.accountDeleteTitle
                }
                Label {
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    wrapMode: Text.Wrap
                    text: texts.accountDeleteBody
                }
                // Takes the keyboard as the dialog opens; Enter deletes once the box is ticked.
                TextField {
                    id: deletePassword
                    objectName: "delete-password"
                    Layout.fillWidth: true
                    Layout.leftMargin: 20
                    Layout.rightMargin: 20
                    focus: true
                    echoMode: TextInput.Password
                    placeholderText: texts.accountPassword
                    onAccepted: {
                        if (deleteConfirm.enabled)
                            deleteContent.parent.dialog.done(deletePassword.text);
                    }
                }
                CheckBox {
                    id: deleteSure
                    objectName: "delete-sure"
                    Layout.fillWidth: true
                    Layout.leftMargin: 12
                    focusPolicy: Qt.TabFocus
                    text: texts.accountDeleteSure
                }
                RowLayout {
                    Layout.alignment: Qt.AlignRight
                    Layout.margins: 12
                    Button {
                        objectName: "delete-cancel"
                        flat: true
                        focusPolicy: Qt.TabFocus
                        text: texts.cancel
                        onClicked: deleteContent.parent.dialog.done(undefined)
                    }
                    Button {
                        id: deleteConfirm
                        objectName: "delete-confirm"
                        focusPolicy: Qt.TabFocus
                        enabled: pageModel.deleteAllowed(deleteSure.checked, deletePassword.text)
                        text: texts.accountDeleteConfirm
                        palette.button: deleteContent.Look.danger
                        onClicked: deleteContent.parent.dialog.done(deletePassword.text)
                    }
                }
            }
        }
    }

    // A labelled text field with its help and error lines.
    component Field: ColumnLayout {
        id: field
        property string label
        property string help
        property string error
        property int errorLines: 2
        property alias input: textInput
        Layout.fillWidth: true
        spacing: 4
        Label {
            text: field.label
            font.pointSize: 10
            color: field.Look.faint
        }
        TextField {
            id: textInput
            objectName: field.objectName + "-input"
            Layout.fillWidth: true
        }
        Label {
            visible: field.help !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pointSize: 10
            color: field.Look.faint
            text: field.help
        }
        Label {
            objectName: field.objectName + "-error"
            visible: field.error !== ""
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            maximumLineCount: field.errorLines
            elide: Text.ElideRight
            textFormat: Text.PlainText
            font.pointSize: 10
            color: field.Look.danger
            text: field.error
        }
    }
}
