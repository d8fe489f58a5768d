import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The meeting model's state with its preparation or check, the transcription language and audio
// keeping (processing drops a record's tracks once filed when it is off). A choice recognition
// does not honour yet is shown disabled with the reason.
Column {
    id: page

    readonly property var model: SettingsPages.meetingModel

    objectName: "settingsPage.recognition"
    width: parent ? parent.width : 820

    Component.onCompleted: SettingsPages.meetingModelShown()

    SettingGroup {
        title: "Модель"
    }
    SettingRow {
        objectName: "recognition.model"
        title: "Локальная модель"
        detail: page.model.detail

        Row {
            spacing: 10

            SettingStatus {
                objectName: "recognition.model.status"
                anchors.verticalCenter: parent.verticalCenter
                text: page.model.status
                tone: page.model.tone
            }
            SettingButton {
                objectName: "recognition.model.button"
                anchors.verticalCenter: parent.verticalCenter
                title: page.model.button
                enabled: page.model.buttonEnabled
                onClicked: SettingsPages.meetingModelAction()
            }
        }
    }
    SettingRow {
        objectName: "recognition.language"
        title: "Язык расшифровки"
        detail: "Выбери язык записи или оставь автоматическое определение."

        SettingSegments {
            objectName: "recognition.language.segments"
            options: ["Определять сам", "Русский", "Английский"]
            selection: SettingsState.language
            onChosen: option => SettingsState.language = option
        }
    }
    SettingGroup {
        title: "Аудио"
    }
    SettingRow {
        objectName: "recognition.keepAudio"
        title: "Хранить аудио после расшифровки"
        detail: "Без записи нельзя переслушать голос и расшифровать заново."

        ProtoSwitch {
            objectName: "recognition.keepAudio.switch"
            checked: SettingsState.keepAudio
            onToggled: {
                SettingsState.keepAudio = checked;
                Sounds.tap("tap_click");
            }
        }
    }
}
