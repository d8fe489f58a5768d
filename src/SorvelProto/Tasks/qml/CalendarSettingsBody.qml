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
    readonly property bool yandexConnected: YandexCalendar.connected
    property string loginDraft: ""
    property string passwordDraft: ""
    property bool showPassword: false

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
        title: "Google"
    }
    SettingRow {
        objectName: "calendars.google"
        title: GoogleCalendar.connected ? (GoogleCalendar.email !== "" ? GoogleCalendar.email : "Подключён") : "Google Календарь"
        detail: {
            if (GoogleCalendar.connected)
                return GoogleCalendar.failure !== "" ? GoogleCalendar.failure : "Читаем выбранные календари этого аккаунта.";
            if (!GoogleCalendar.hasClient)
                return "Ключ приложения ещё не вшит в сборку - вход не откроется.";
            return GoogleCalendar.failure !== "" ? GoogleCalendar.failure : "Откроется браузер: входишь под своим аккаунтом и разрешаешь читать календарь.";
        }

        SettingButton {
            objectName: "calendars.google.disconnect"
            visible: GoogleCalendar.connected
            title: "Отключить"
            kind: "danger"
            onClicked: GoogleCalendar.disconnect()
        }
        SettingButton {
            objectName: "calendars.google.connect"
            visible: !GoogleCalendar.connected
            title: GoogleCalendar.connecting ? "Жду браузер" : "Войти через Google"
            kind: "strong"
            enabled: !GoogleCalendar.connecting && GoogleCalendar.hasClient
            onClicked: GoogleCalendar.connect()
        }
    }
    SettingRow {
        objectName: "calendars.google.pick"
        visible: GoogleCalendar.connected && GoogleCalendar.calendars.length > 0
        title: "Какие календари читать"
        detail: "Дни рождения и подписки обычно ни к чему."

        FlowLayout {
            width: 420
            spacing: 6
            Repeater {
                model: GoogleCalendar.calendars
                CalendarChip {
                    required property var modelData
                    objectName: "googleChip:" + modelData.title
                    title: modelData.title
                    on: modelData.on
                    onClicked: GoogleCalendar.toggle(modelData.id)
                }
            }
        }
    }

    SettingGroup {
        title: "Яндекс"
    }
    SettingRow {
        objectName: "calendars.yandex"
        visible: page.yandexConnected
        title: YandexCalendar.login
        detail: YandexCalendar.failure !== "" ? YandexCalendar.failure : "Читаем выбранные календари этого аккаунта."

        SettingButton {
            objectName: "calendars.yandex.disconnect"
            title: "Отключить"
            kind: "danger"
            onClicked: YandexCalendar.disconnect()
        }
    }
    SettingRow {
        objectName: "calendars.yandex.pick"
        visible: page.yandexConnected && YandexCalendar.calendars.length > 0
        title: "Какие календари читать"
        detail: "Рядом с «Моими встречами» обычно лежат общие календари команды."

        FlowLayout {
            width: 420
            spacing: 6
            Repeater {
                model: YandexCalendar.calendars
                CalendarChip {
                    required property var modelData
                    objectName: "yandexChip:" + modelData.title
                    title: modelData.title
                    on: modelData.on
                    onClicked: YandexCalendar.toggle(modelData.id)
                }
            }
        }
    }
    SettingRow {
        objectName: "calendars.yandexAccount"
        visible: !page.yandexConnected
        title: "Яндекс Календарь"
        detail: YandexCalendar.failure !== "" ? YandexCalendar.failure : "Календарь Яндекса отдаётся по CalDAV, а туда пускают только по паролю приложения - входа через браузер они для календаря не дают."

        SettingButton {
            objectName: "calendars.yandex.password"
            title: "Создать пароль"
            kind: "strong"
            onClicked: {
                YandexCalendar.openPasswordPage();
                page.showPassword = true;
            }
        }
    }
    SettingRow {
        objectName: "calendars.yandex.fields"
        visible: !page.yandexConnected && page.showPassword
        title: "Логин и пароль приложения"
        detail: "На открывшейся странице выбери «Календарь CalDAV», скопируй пароль и вставь сюда. Он уедет в хранилище паролей системы и обратно не читается."

        Row {
            spacing: 10
            Item {
                width: 130
                height: loginField.implicitHeight
                anchors.verticalCenter: parent.verticalCenter
                SettingField {
                    id: loginField
                    objectName: "calendars.yandex.login"
                    width: parent.width
                    placeholderText: "логин"
                    text: page.loginDraft
                    onTextEdited: page.loginDraft = text
                }
            }
            SettingSecureField {
                objectName: "calendars.yandex.secret"
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: "пароль приложения"
                text: page.passwordDraft
                onTextEdited: page.passwordDraft = text
            }
            SettingButton {
                objectName: "calendars.yandex.connect"
                anchors.verticalCenter: parent.verticalCenter
                title: YandexCalendar.connecting ? "Проверяю" : "Подключить"
                enabled: !YandexCalendar.connecting
                onClicked: {
                    YandexCalendar.login = page.loginDraft;
                    YandexCalendar.connect(page.passwordDraft);
                    page.passwordDraft = "";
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
        disabledReason: page.yandexConnected ? "" : "Сначала подключи Яндекс выше"

        ProtoSwitch {
            objectName: "calendars.writeYandex.switch"
            enabled: page.yandexConnected
            checked: CalendarWriter.toYandex
            onToggled: {
                const wanted = checked;
                checked = Qt.binding(() => CalendarWriter.toYandex);
                Sounds.tap("tap_click");
                CalendarWriter.toYandex = wanted;
            }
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
