import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The colour theme with the way to the theme bar, interface sounds and the launch intro.
Column {
    id: page

    objectName: "settingsPage.appearanceTheme"
    width: parent ? parent.width : 820

    SettingGroup {
        title: "Тон"
    }
    SettingRow {
        title: "Основной цвет"
        detail: "Из него выводится вся шкала: лента, шапки, тени."

        Row {
            spacing: 8

            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 22
                height: 22
                radius: 11
                color: Proto.bg
                border.width: 0.5
                border.color: Qt.alpha(Proto.ink, 0.25)
            }
            Text {
                objectName: "appearance.themeName"
                anchors.verticalCenter: parent.verticalCenter
                text: Proto.themeName
                font: Proto.sans(12)
                color: Proto.ink2
            }
            SettingButton {
                objectName: "appearance.pick"
                anchors.verticalCenter: parent.verticalCenter
                title: "Выбрать"
                onClicked: AppState.themeBarOpen = true
            }
        }
    }
    SettingGroup {
        title: "Звук"
    }
    SettingRow {
        title: "Звуки интерфейса"
        detail: "Отмечают смену состояния: запись началась, расшифровка готова."

        ProtoSwitch {
            objectName: "appearance.sounds"
            checked: SettingsState.soundsOn
            onToggled: {
                SettingsState.soundsOn = checked;
                Sounds.tap("tap_click");
            }
        }
    }
    SettingGroup {
        title: "Запуск"
    }
    SettingRow {
        title: "Заставка при запуске"
        detail: "Знак SORVEL со звуком в первые две секунды. Клик или Esc пропускают её."

        ProtoSwitch {
            objectName: "appearance.launchIntro"
            checked: SettingsState.launchIntroOn
            onToggled: {
                SettingsState.launchIntroOn = checked;
                Sounds.tap("tap_click");
            }
        }
    }
}
