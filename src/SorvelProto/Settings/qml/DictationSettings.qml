import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// What dictation and reading aloud need: the dictation model, the key combination, typing into
// every program (an X11 session), dictating into the application's own fields, and the voice.
Column {
    id: page

    readonly property var dictation: SettingsPages.dictationModel
    readonly property var everywhere: SettingsPages.everyProgram
    readonly property var voice: SettingsPages.voiceModel

    objectName: "settingsPage.dictation"
    width: parent ? parent.width : 820

    Component.onCompleted: SettingsPages.voiceModelShown()

    SettingGroup {
        title: "Диктовка"
    }
    SettingRow {
        objectName: "dictation.model"
        title: "Модель диктовки"
        detail: page.dictation.detail

        Row {
            spacing: 10

            SettingStatus {
                objectName: "dictation.model.status"
                anchors.verticalCenter: parent.verticalCenter
                text: page.dictation.status
                tone: page.dictation.tone
            }
            SettingButton {
                anchors.verticalCenter: parent.verticalCenter
                visible: page.dictation.button !== ""
                title: page.dictation.button
                enabled: page.dictation.buttonEnabled
                onClicked: SettingsPages.dictationModelAction()
            }
        }
    }
    SettingRow {
        objectName: "dictation.hotkey"
        title: "Горячая клавиша"
        detail: "Зажми сочетание и говори. Отпусти, чтобы вставить текст в место курсора. Для нового сочетания используй Ctrl, Super, Alt или Shift."

        HotkeyRecorder {
            objectName: "dictation.hotkey.recorder"
        }
    }
    SettingRow {
        objectName: "dictation.everyProgram"
        title: "Работать во всех программах"
        detail: page.everywhere.detail

        Row {
            spacing: 10

            SettingStatus {
                objectName: "dictation.everyProgram.status"
                anchors.verticalCenter: parent.verticalCenter
                text: page.everywhere.status
                tone: page.everywhere.tone
            }
            SettingButton {
                anchors.verticalCenter: parent.verticalCenter
                visible: page.everywhere.button !== ""
                title: page.everywhere.button
                onClicked: SettingsPages.everyProgramAction()
            }
        }
    }
    SettingRow {
        title: "Диктовать в любое поле"
        detail: "Микрофон появляется в поле по наведению - в поиске, в названии заметки, в имени спикера."
    }
    SettingGroup {
        title: "Голос"
    }
    SettingRow {
        objectName: "dictation.voice"
        title: "Читать текст вслух"
        detail: page.voice.detail

        Row {
            spacing: 10

            SettingStatus {
                anchors.verticalCenter: parent.verticalCenter
                text: page.voice.status
                tone: page.voice.tone
            }
            SettingButton {
                anchors.verticalCenter: parent.verticalCenter
                visible: page.voice.button !== ""
                title: page.voice.button
                onClicked: SettingsPages.voiceModelAction()
            }
        }
    }
}
