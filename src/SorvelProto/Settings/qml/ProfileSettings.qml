import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Design

// Who is signed in on this computer, or that there is no account, with the account's actions and
// its data below.
Column {
    id: page

    objectName: "settingsPage.profile"
    width: parent ? parent.width : 820

    Item {
        width: parent.width
        height: header.height + 36

        Row {
            id: header
            x: 28
            y: 18
            width: parent.width - 56
            spacing: 14

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 46
                height: 46
                radius: 23
                color: Proto.laneBackground

                Text {
                    anchors.centerIn: parent
                    text: SettingsPages.profile.letter
                    font: Proto.sans(18, Font.DemiBold)
                    color: Proto.laneText
                }
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 46 - 14 - 14 - action.width
                spacing: 3

                Text {
                    objectName: "profile.title"
                    width: parent.width
                    text: SettingsPages.profile.title
                    font: Proto.sans(15, Font.Medium)
                    color: Proto.ink
                    elide: Text.ElideRight
                }
                Text {
                    width: parent.width
                    text: SettingsPages.profile.detail
                    font: Proto.sans(12)
                    color: Proto.ink3
                    elide: Text.ElideRight
                }
            }
            SettingButton {
                id: action
                objectName: "profile.action"
                anchors.verticalCenter: parent.verticalCenter
                title: AuthState.localOnly ? "Войти" : "Сменить имя"
                onClicked: AuthState.localOnly ? SettingsPages.signIn() : AccountActions.openPage("")
            }
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Qt.alpha(Proto.hair, 0.5 * Proto.hair.a)
        }
    }
    Column {
        width: parent.width
        visible: !AuthState.localOnly

        SettingGroup {
            title: "Аккаунт"
        }
        SettingRow {
            objectName: "profile.signOutRow"
            title: "Вход на этом компьютере"
            detail: "Записи останутся на компьютере после выхода. Их вместе с заметками, задачами и голосами увидит тот, кто войдёт здесь следующим."

            SettingButton {
                objectName: "profile.signOut"
                title: "Выйти"
                onClicked: AuthState.signOut()
            }
        }
        SettingRow {
            title: "Пароль"
            detail: "После смены придётся войти заново на всех устройствах."

            SettingButton {
                title: "Сменить"
                onClicked: AccountActions.openPage("")
            }
        }
    }
    AccountDataSettings {}
}
