import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// What each plan opens. The switches are the screen's own: nothing is stored or sent, and every
// one is on again when the section is shown anew.
Column {
    id: screen

    objectName: "adminPlans"
    width: parent ? parent.width : implicitWidth

    component ToggleRow: SettingRow {
        id: toggle
        property bool on: true

        ProtoSwitch {
            checked: toggle.on
            onToggled: {
                toggle.on = checked;
                Sounds.tap("tap_click");
            }
        }
    }

    Item {
        width: screen.width
        height: intro.implicitHeight + 36

        Text {
            id: intro
            x: 28
            y: 18
            width: screen.width - 56
            text: "Тариф описывает, что открыто, а не сколько стоит: оплата живёт на сайте. Здесь только границы."
            font: Proto.sans(13)
            color: Proto.ink2
            wrapMode: Text.Wrap
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Qt.alpha(Proto.hair, 0.5 * Proto.hair.a)
        }
    }
    SettingGroup {
        title: "Free"
    }
    ToggleRow {
        title: "Запись и расшифровка"
    }
    ToggleRow {
        title: "Имена голосов и поиск"
    }
    ToggleRow {
        title: "Экспорт и публичная ссылка"
    }
    SettingGroup {
        title: "Pro"
    }
    ToggleRow {
        title: "Саммари, решения, задачи"
    }
    ToggleRow {
        title: "Календарь задач"
    }
    ToggleRow {
        title: "Вопросы по записям"
    }
    ToggleRow {
        title: "Заметки"
    }
    SettingGroup {
        title: "Пробный доступ"
    }
    SettingRow {
        title: "Первое саммари бесплатно"
        detail: "Одна запись разбирается целиком без подписки"

        Text {
            text: "на аккаунт"
            font: Proto.sans(13, Font.Medium)
            color: Proto.ink
        }
    }
    SettingRow {
        title: "Бесплатных вопросов"
        detail: "Дальше - подписка"

        Text {
            text: "10"
            font: Proto.sans(15, Font.Medium)
            color: Proto.ink
        }
    }
}
