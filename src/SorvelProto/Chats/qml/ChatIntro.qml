import QtQuick
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// The empty conversation: what the chat does and three example questions that fill the field
// without sending.
ColumnLayout {
    id: intro

    objectName: "chat.intro"
    spacing: 14

    Text {
        Layout.topMargin: 28
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        text: "Найди нужное в своих материалах"
        color: Proto.ink
        font: Proto.sans(20, Font.Medium)
    }
    Text {
        Layout.leftMargin: 28
        Layout.rightMargin: 28
        Layout.maximumWidth: 480
        Layout.fillWidth: true
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: 19
        text: "Открой запись или заметку и нажми «В память AI». Здесь можно спросить по добавленным материалам. AI покажет найденные источники, чтобы проверить детали."
        color: Proto.ink2
        font: Proto.sans(14)
    }
    SectionLabel {
        Layout.leftMargin: 28
        Layout.topMargin: 8
        text: "Попробуй спросить"
    }
    ColumnLayout {
        Layout.leftMargin: 28
        spacing: 8

        Repeater {
            model: ["Какие решения мы приняли?", "Кто что обещал и к какому сроку?", "Что обсуждали по проекту?"]
            SettingButton {
                required property string modelData
                required property int index
                objectName: "chat.example." + index
                title: modelData
                kind: "quiet"
                Accessible.description: "Подставить пример в поле ввода. Вопрос не отправится"
                onClicked: ChatState.draft = modelData
            }
        }
    }
    Text {
        Layout.leftMargin: 28
        Layout.bottomMargin: 28
        text: "Пример появится в поле ввода. Отправь его, когда будешь готов."
        color: Proto.ink3
        font: Proto.sans(12)
    }
}
