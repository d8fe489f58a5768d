import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// The application's version, the state of self-update with the one action that fits it, and the
// guided tour.
Column {
    id: page

    objectName: "settingsPage.about"
    width: parent ? parent.width : 820

    SettingGroup {
        title: "Версия"
    }
    SettingRow {
        objectName: "about.version"
        title: "SORVEL для Linux"
        detail: SettingsPages.versionLine

        SettingButton {
            objectName: "about.whatsNew"
            visible: !UpdateRow.manual
            title: "Что нового"
            onClicked: Updates.startRevealNotes()
        }
    }
    SettingRow {
        objectName: "about.updates"
        title: "Обновления"
        detail: UpdateRow.detail

        Row {
            spacing: 8

            SettingButton {
                objectName: "about.updateOffer"
                anchors.verticalCenter: parent.verticalCenter
                visible: UpdateRow.offerShown
                title: UpdateRow.offerTitle
                kind: UpdateRow.offerKind
                enabled: UpdateRow.offerEnabled
                onClicked: UpdateRow.pressOffer()
            }
            SettingButton {
                objectName: "about.check"
                anchors.verticalCenter: parent.verticalCenter
                visible: !UpdateRow.manual
                title: UpdateRow.checking ? "Проверяю…" : "Проверить"
                enabled: !UpdateRow.checking
                onClicked: Updates.startCheck()
            }
        }
    }
    Column {
        objectName: "about.tour"
        width: parent.width

        SettingGroup {
            title: "Как пользоваться"
        }
        SettingRow {
            title: "Экскурсия по приложению"
            detail: "Три шага: запись, результат и настройки. Выйти можно на любом шаге."

            SettingButton {
                objectName: "about.tour"
                title: "Пройти"
                kind: "strong"
                onClicked: Tour.start()
            }
        }
    }
}
