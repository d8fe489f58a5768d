import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The calendars' settings: access to the computer's calendars and which of them are read, where
// tasks go as events, the reminder lead. Every button calls one owner's operation.
Column {
    id: page

    readonly property bool granted: CalendarSettings.access === "granted"

    objectName: "calendarSettings"
    width: parent ? parent.width : 820

    Component.onCompleted: CalendarSettings.shown()

    Item {
        width: parent.width
        height: intro.implicitHeight + 36
        Text {
            id: intro
            x: 28
            y: 18
            width: parent.width - 56
            text: "Встречи из календаря появляются в «Задачах» рядом с записями: видно, что предстоит, и что из этого уже записано. А задачи, которые ты ставишь из разбора встречи, уходят обратно в календарь событием на полчаса."
            wrapMode: Text.Wrap
            lineHeightMode: Text.FixedHeight
            lineHeight: 17 + 4
            font: Proto.sans(13, Font.Normal)
            color: Proto.ink2
        }
        Hair {
            anchors.bottom: parent.bottom
            width: parent.width
            color: Qt.alpha(Proto.hair, 0.5)
        }
    }

    SettingGroup {
        title: "Календарь компьютера"
    }
    SettingRow {
        objectName: "calendars.system"
        title: "Календарь компьютера"
        detail: CalendarSettings.detail

        Text {
            objectName: "calendars.writesTo"
            visible: page.granted
            text: CalendarSettings.writesTo
            textFormat: Text.PlainText
            font: Proto.sans(12, Font.Normal)
            color: Proto.ink3
        }
        SettingButton {
            objectName: "calendars.allow"
            visible: !page.granted
            title: "Разрешить"
            kind: "strong"
            enabled: CalendarSettings.access !== "restricted"
            onClicked: CalendarSettings.requestAccess()
        }
    }
    SettingRow {
        objectName: "calendars.pick"
        visible: page.granted && CalendarSettings.accounts.length > 0
        title: "Какие календари читать"
        detail: "Дни рождения и подписки обычно ни к чему."

        Column {
            objectName: "calendars.picker"
            width: 420
            spacing: 8
            Repeater {
                model: CalendarSettings.accounts
                Column {
                    required property var modelData
                    spacing: 5
                    Text {
                        text: modelData.title.toUpperCase()
                        textFormat: Text.PlainText
                        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.4)
                        color: Proto.ink3
                    }
                    FlowLayout {
                        width: 420
                        spacing: 6
                        Repeater {
                            model: modelData.calendars
                            CalendarChip {
                                required property var modelData
                                objectName: "calendarChip:" + modelData.id
                                title: modelData.title
                                on: modelData.on
                                onClicked: CalendarSettings.toggle(modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }

    SettingGroup {
        title: "Куда записывать задачи"
    }
    SettingRow {
        objectName: "calendars.writeSystem"
        title: "В Календарь компьютера"
        detail: "Задача встанет событием на полчаса в календарь по умолчанию. Если папку календарей синхронизирует другая программа, событие уедет на сервер и на телефон само."
        disabledReason: page.granted ? "" : "Сначала разреши доступ к Календарю компьютера"

        ProtoSwitch {
            objectName: "calendars.writeSystem.switch"
            enabled: page.granted
            checked: CalendarWriter.toSystem
            onToggled: {
                const wanted = checked;
                checked = Qt.binding(() => CalendarWriter.toSystem);
                Sounds.tap("tap_click");
                CalendarWriter.toSystem = wanted;
            }
        }
    }
    SettingRow {
        objectName: "calendars.writeYandex"
        title: "В Яндекс напрямую"
        detail: "Тем же паролем приложения, которым читаем. Нужно, только если аккаунта Яндекса нет в Календаре компьютера: иначе встреча придёт двумя путями и задвоится."
        // Yandex is not connected from this page yet.
        disabledReason: "Сначала подключи Яндекс выше"

        ProtoSwitch {
            objectName: "calendars.writeYandex.switch"
            enabled: false
            checked: CalendarWriter.toYandex
        }
    }
    SettingRow {
        objectName: "calendars.failure"
        visible: CalendarWriter.failure !== ""
        title: "Последняя задача не уехала"
        detail: CalendarWriter.failure

        SettingButton {
            objectName: "calendars.failure.ok"
            title: "Понятно"
            onClicked: CalendarWriter.clearFailure()
        }
    }

    SettingGroup {
        title: "Перед встречей"
    }
    SettingRow {
        title: "Напомнить о записи"
        detail: "Уведомление со встречей и кнопкой «Записать»"

        SettingSegments {
            objectName: "calendars.remind"
            options: ["за 5 минут", "за 15 минут", "не напоминать"]
            selection: CalendarsState.remind
            onChosen: option => CalendarsState.remind = option
        }
    }
}
