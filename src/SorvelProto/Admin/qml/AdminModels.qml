import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Design

// The provider choice (the console's own, never sent), the key field that keeps nothing, and the
// models each kind of work uses.
Column {
    id: screen

    objectName: "adminModels"
    width: parent ? parent.width : implicitWidth

    component ModelRow: SettingRow {
        id: modelRow
        property string model

        Text {
            text: modelRow.model
            font: Proto.sans(13, Font.Medium)
            color: Proto.ink
        }
    }

    SettingGroup {
        title: "Провайдер"
    }
    SettingRow {
        title: "Кто отвечает"
        detail: "Через него идут саммари и чат"

        SettingSegments {
            objectName: "adminModels.provider"
            options: ["OpenRouter", "OpenAI", "Yandex"]
            selection: AdminState.provider
            onChosen: option => AdminState.provider = option
        }
    }
    SettingRow {
        title: "Ключ доступа"
        detail: "Сохранённый ключ не показывается. Пустое поле его не стирает."

        TextField {
            objectName: "adminModels.key"
            width: 220
            height: 30
            // Bound to nothing: a key typed here is neither kept nor sent.
            text: ""
            echoMode: TextInput.Password
            placeholderText: "Новый ключ"
            placeholderTextColor: Proto.ink3
            font: Proto.sans(13)
            color: Proto.ink
            leftPadding: 11
            rightPadding: 11
            verticalAlignment: TextInput.AlignVCenter
            background: Rectangle {
                radius: 4
                color: Qt.alpha(Proto.ink, 0.06)
                border.width: 1
                border.color: Proto.hair
            }
            onEditingFinished: clear()
        }
    }
    SettingGroup {
        title: "Что чем считается"
    }
    ModelRow {
        title: "Чат по записям"
        model: AdminState.chatModel
    }
    ModelRow {
        title: "Саммари встречи"
        model: AdminState.summaryModel
    }
    ModelRow {
        title: "Публичная ссылка"
        model: "claude-haiku-4.5"
    }
    SettingGroup {
        title: "Расшифровка"
    }
    SettingRow {
        title: "Модель распознавания"
        detail: "Закреплена решением: на устройстве, менять нельзя"

        Text {
            text: "large-v3 turbo"
            font: Proto.sans(13, Font.Medium)
            color: Proto.ink2
        }
    }
}
