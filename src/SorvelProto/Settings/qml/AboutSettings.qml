import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// The application's version and the guided tour; updates come with the updater.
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
    }
    Column {
        width: parent.width
        visible: typeof Tour.start === "function"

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
