import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Design

// What the account keeps in the AI memory, each source removable, and the open public links,
// each copyable and revocable. The lists and their requests are MemoryList's; the page observes.
Column {
    id: page

    readonly property bool signedIn: !AuthState.localOnly && AuthState.phaseCase === "working"

    objectName: "settingsPage.memory"
    width: parent ? parent.width : 820

    // Asked once each time the page comes on screen; the list ignores it while a load runs.
    Component.onCompleted: MemoryList.load()
    onVisibleChanged: if (visible) MemoryList.load()

    SettingGroup {
        title: "В памяти"
    }
    SettingRow {
        objectName: "memory.signedOut"
        visible: !page.signedIn
        title: "Память живёт в аккаунте"
        detail: "Войди - и здесь появится то, что ты положил в память."
    }
    SettingRow {
        objectName: "memory.failure"
        visible: page.signedIn && MemoryList.failure !== ""
        title: "Сервер не ответил"
        detail: MemoryList.failure

        SettingButton {
            title: "Повторить"
            onClicked: MemoryList.load()
        }
    }
    Repeater {
        model: page.signedIn && MemoryList.failure === "" ? MemoryList.items : []

        SettingRow {
            required property var modelData
            required property int index
            objectName: "memory.source." + index
            title: modelData.title !== "" ? modelData.title : "Без названия"
            detail: SettingsPages.memorySourceLine(modelData.day, modelData.traces)

            SettingButton {
                objectName: "memory.source." + index + ".forget"
                title: "Убрать"
                onClicked: MemoryList.forgetSource(modelData.sourceID)
            }
        }
    }
    SettingRow {
        objectName: "memory.empty"
        visible: page.signedIn && MemoryList.failure === "" && MemoryList.items.length === 0 && MemoryList.loaded
        title: "Память пуста"
        detail: "Положить запись или заметку в память - кнопка «Запомнить» на ней. В ответы идёт только то, что ты положил сам."
    }
    SettingRow {
        objectName: "memory.asking"
        visible: page.signedIn && MemoryList.failure === "" && MemoryList.items.length === 0 && !MemoryList.loaded
        title: "Спрашиваю сервер"
        detail: "Список того, что в памяти, хранит сервер."

        BusyIndicator {
            width: 18
            height: 18
            running: parent.visible
        }
    }

    SettingGroup {
        title: "Публичные ссылки"
    }
    Repeater {
        model: MemoryList.shares

        SettingRow {
            required property var modelData
            required property int index
            objectName: "memory.link." + index
            title: modelData.title !== "" ? modelData.title : "Запись"
            detail: SettingsPages.publicLinkLine(modelData.url, modelData.views)

            Row {
                spacing: 8

                SettingButton {
                    objectName: "memory.link." + index + ".copy"
                    title: "Скопировать"
                    onClicked: MemoryList.copyLink(modelData.url)
                }
                SettingButton {
                    objectName: "memory.link." + index + ".revoke"
                    title: "Отозвать"
                    kind: "danger"
                    onClicked: MemoryList.revokeLink(modelData.slug)
                }
            }
        }
    }
    SettingRow {
        objectName: "memory.noLinks"
        visible: MemoryList.shares.length === 0
        title: "Открытых ссылок нет"
        detail: "Создаются в листе «Поделиться» на записи. Отозвать можно там же или здесь."
    }
}
