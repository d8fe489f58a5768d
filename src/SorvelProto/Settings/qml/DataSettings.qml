import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Journal
import Sorvel.Proto.Playback

// Where things lie on this computer, the memory, the watched import folder and, folded, the
// support area: the journal settings, the demonstration records and the orphans' clean-up.
Column {
    id: page

    readonly property var watch: SettingsPages.watchedFolder

    objectName: "settingsPage.data"
    width: parent ? parent.width : 820

    // The sizes are measured off the main thread; the page shows at once and the size follows.
    Component.onCompleted: SettingsPages.dataShown()

    SettingGroup {
        title: "На этом компьютере"
    }
    SettingRow {
        objectName: "data.notes"
        title: "Папка SORVEL"
        detail: SettingsPages.notesLine

        Row {
            spacing: 8

            SettingButton {
                title: "Изменить…"
                onClicked: NotesState.chooseRoot()
            }
            SettingButton {
                title: "Файловый менеджер"
                onClicked: NotesState.revealItem("")
            }
        }
    }
    SettingRow {
        objectName: "data.recordings"
        title: "Записи"
        detail: SettingsPages.recordingsLine

        SettingButton {
            title: "Файловый менеджер"
            onClicked: SettingsPages.revealRecordings()
        }
    }
    MemorySettings {}
    SettingGroup {
        title: "Слежение"
    }
    SettingRow {
        objectName: "data.watch"
        title: "Следить за папкой"
        detail: page.watch.detail

        Row {
            spacing: 10

            SettingStatus {
                objectName: "data.watch.status"
                anchors.verticalCenter: parent.verticalCenter
                text: page.watch.status
                tone: page.watch.tone
            }
            Repeater {
                model: page.watch.buttons

                SettingButton {
                    objectName: "data.watch." + index
                    anchors.verticalCenter: parent.verticalCenter
                    title: modelData
                    kind: modelData === "Не следить" ? "danger" : "quiet"
                    onClicked: SettingsPages.watchAction(modelData)
                }
            }
        }
    }
    SettingRow {
        objectName: "settingsSupport"
        title: "Для поддержки"
        detail: "Диагностика, обслуживание и демонстрационные записи."

        SettingButton {
            objectName: "data.support.toggle"
            title: SettingsState.supportExpanded ? "Скрыть" : "Показать"
            Accessible.description: SettingsState.supportExpanded ? "Развёрнуто" : "Свёрнуто"
            onClicked: SettingsState.supportExpanded = !SettingsState.supportExpanded
        }
    }
    Column {
        objectName: "data.support"
        width: parent.width
        visible: SettingsState.supportExpanded

        DiagnosticsBody {
            objectName: "settingsDetail.journal"
            width: parent.width
        }
        SettingGroup {
            title: "Показ интерфейса"
        }
        SettingRow {
            title: "Демонстрационные записи"
            detail: "Набор для проверки интерфейса под нагрузкой: длинные названия, записи без голосов, ошибки расшифровки. К твоим записям отношения не имеет."

            ProtoSwitch {
                objectName: "data.demo"
                checked: SettingsPages.demo
                onToggled: {
                    SettingsPages.demo = checked;
                    Sounds.tap("tap_click");
                }
            }
        }
        SettingGroup {
            title: "Обслуживание"
        }
        SettingRow {
            title: "Убрать записи без расшифровки"
            detail: "Аудио сессий, которые не дошли до расшифровки. Готовые записи и заметки не тронет."

            SettingButton {
                title: "Убрать"
                onClicked: UnfinishedSessions.cleanOrphans()
            }
        }
    }
}
