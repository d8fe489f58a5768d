import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Design

// A signed-in account's deletion, asked with the account's password. The password lives only in
// the field while the panel is open.
Column {
    id: page

    readonly property bool signedIn: !AuthState.localOnly && AuthState.phaseCase === "working"

    objectName: "settingsPage.accountData"
    width: parent ? parent.width : 820
    visible: signedIn

    AccountDeletion {
        id: deletion
        onOpenChanged: if (!open) password.text = ""
        onPasswordSpent: password.text = ""
    }

    SettingGroup {
        title: "Данные аккаунта"
    }
    SettingRow {
        visible: SettingsPages.memoryReady
        title: "Выгрузить память"
        detail: "Текстовый файл со всеми фактами и цитатами - память всегда можно забрать."

        SettingButton {
            title: "Сохранить файл"
            onClicked: SettingsPages.exportMemory()
        }
    }
    SettingRow {
        title: "Удалить аккаунт"
        detail: deletion.open ? "Через 7 дней сервер удалит аккаунт, память, чаты и публичные ссылки. Передумаешь - войди в приложение и введи код из письма."
                              : "Аккаунт и память на сервере удалятся через 7 дней. Файлы на этом компьютере останутся."

        SettingButton {
            objectName: "accountData.delete"
            visible: !deletion.open
            title: "Удалить"
            kind: "danger"
            onClicked: deletion.open = true
        }
    }
    Rectangle {
        objectName: "accountData.panel"
        visible: deletion.open
        width: parent.width
        height: visible ? panel.height + 30 : 0
        color: Qt.alpha(Proto.hair, 0.5 * Proto.hair.a)

        Column {
            id: panel
            x: 28
            y: 15
            width: parent.width - 56
            spacing: 12

            Text {
                width: parent.width
                text: "Записи, расшифровки, заметки и модели останутся на этом компьютере. Удалить их можно вручную:"
                font: Proto.sans(12)
                color: Proto.ink2
                wrapMode: Text.Wrap
            }
            Row {
                spacing: 8

                SettingButton {
                    title: "Данные приложения"
                    onClicked: SettingsPages.revealDataFolder()
                }
                SettingButton {
                    title: "Заметки"
                    onClicked: NotesState.revealItem("")
                }
                SettingButton {
                    title: "Модели речи"
                    onClicked: SettingsPages.revealSpeechModels()
                }
            }
            Row {
                spacing: 8

                TextField {
                    id: password
                    objectName: "accountData.password"
                    width: 160
                    echoMode: TextInput.Password
                    placeholderText: "Пароль"
                    font: Proto.sans(12)
                    leftPadding: 8
                    rightPadding: 8
                    topPadding: 5
                    bottomPadding: 5
                    enabled: !deletion.busy
                    color: Proto.ink
                    // Never offered to an input method's memory.
                    inputMethodHints: Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
                    background: Rectangle {
                        radius: 6
                        color: Qt.alpha(Proto.ink, 0.06)
                    }
                    onAccepted: deletion.submit(text)
                }
                SettingButton {
                    objectName: "accountData.submit"
                    anchors.verticalCenter: parent.verticalCenter
                    title: deletion.busy ? "Удаляем…" : "Удалить аккаунт"
                    kind: "danger"
                    enabled: !deletion.busy && password.text !== ""
                    onClicked: deletion.submit(password.text)
                }
                SettingButton {
                    objectName: "accountData.keep"
                    anchors.verticalCenter: parent.verticalCenter
                    title: "Оставить"
                    enabled: !deletion.busy
                    onClicked: deletion.open = false
                }
            }
            Text {
                objectName: "accountData.failure"
                visible: deletion.failure !== ""
                width: parent.width
                text: deletion.failure
                font: Proto.sans(12)
                color: Proto.trim
                wrapMode: Text.Wrap
            }
        }
    }
}
