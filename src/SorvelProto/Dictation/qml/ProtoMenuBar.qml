import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto

// The main window's menu bar: the application's commands in the application, File, Edit and
// View menus, then the player, recording, window and help menus. Items bound to an application
// action carry the user's shortcut from the shortcut store.
MenuBar {
    id: bar

    // The live-captions item's title and toggle; none until the captions offer it.
    property QtObject captions: null
    // The item that had the focus before a menu took it: the standard editing items act on it.
    property Item field: null
    signal minimize
    signal quit

    readonly property bool fieldEditable: field !== null && field.cut !== undefined && !field.readOnly
    readonly property bool fieldSelectable: field !== null && field.selectAll !== undefined

    // Triggering a check item toggles its mark: the mark follows the stored choice again.
    function chooseLanguage(item) {
        ProtoPlaybackCommands.setLanguage(item.text);
        item.checked = Qt.binding(() => SettingsState.language === item.text);
    }

    function edit(operation) {
        if (bar.field && typeof bar.field[operation] === "function")
            bar.field[operation]();
    }

    // The menus' rows are made at the first press on the bar, before it opens a menu: none of
    // them is in the window's first frame.
    function fillMenus() {
        for (let i = 0; i < count; ++i)
            menuAt(i).fill();
    }
    delegate: MenuBarItem {
        onPressedChanged: if (pressed)
            bar.fillMenus()
    }

    Component.onCompleted: {
        const names = ["app", "file", "edit", "view", "player", "record", "window", "help"];
        for (let i = 0; i < count && i < names.length; ++i)
            itemAt(i).objectName = "menuBar." + names[i];
    }

    CommandMenu {
        title: "SORVEL"
        CommandAction {
            objectName: "menu.settings"
            text: "Настройки…"
            hotkey: "settings"
            onTriggered: AppState.show("settings")
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.quit"
            text: "Выйти"
            fixedKeys: "Ctrl+Q"
            fixedLabel: "Ctrl+Q"
            onTriggered: bar.quit()
        }
    }
    CommandMenu {
        title: "Файл"
        CommandAction {
            objectName: "menu.newNote"
            text: "Новая заметка"
            hotkey: "newNote"
            onTriggered: AppState.newNote()
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.openFiles"
            text: "Открыть файлы и папки…"
            hotkey: "openFiles"
            onTriggered: ProtoCommands.openFiles()
        }
        CommandAction {
            objectName: "menu.pasteLink"
            text: "Вставить ссылку…"
            onTriggered: AppState.focusAddInput()
        }
        CommandAction {
            objectName: "menu.pasteText"
            text: "Вставить текст из буфера"
            hotkey: "pasteText"
            onTriggered: ProtoCommands.pasteAsNote()
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.queue"
            text: "Очередь обработки"
            onTriggered: AppState.show("add")
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.exportAll"
            text: "Экспортировать все расшифровки…"
            onTriggered: ProtoCommands.exportAll()
        }
    }
    CommandMenu {
        title: "Правка"
        CommandAction {
            objectName: "menu.undo"
            text: ProtoCommands.undoTitle
            hotkey: "undo"
            enabled: ProtoCommands.canUndo
            onTriggered: AppState.undo()
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.cut"
            text: "Вырезать"
            fixedLabel: "Ctrl+X"
            enabled: bar.fieldEditable
            onTriggered: bar.edit("cut")
        }
        CommandAction {
            objectName: "menu.copy"
            text: "Копировать"
            fixedLabel: "Ctrl+C"
            enabled: bar.fieldSelectable
            onTriggered: bar.edit("copy")
        }
        CommandAction {
            objectName: "menu.paste"
            text: "Вставить"
            fixedLabel: "Ctrl+V"
            enabled: bar.fieldEditable
            onTriggered: bar.edit("paste")
        }
        CommandAction {
            objectName: "menu.selectAll"
            text: "Выделить всё"
            fixedLabel: "Ctrl+A"
            enabled: bar.fieldSelectable
            onTriggered: bar.edit("selectAll")
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.findEverywhere"
            text: "Найти везде"
            hotkey: "findEverywhere"
            onTriggered: SearchState.show()
        }
        CommandAction {
            objectName: "menu.findInList"
            text: "Найти в списке"
            hotkey: "findInList"
            onTriggered: AppState.focusSearch()
        }
        CommandAction {
            objectName: "menu.findReplace"
            text: "Найти и заменить"
            hotkey: "findReplace"
            enabled: ProtoCommands.recordingInView || ProtoCommands.noteInView
            onTriggered: ProtoCommands.findReplace()
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.rename"
            text: "Переименовать"
            hotkey: "rename"
            enabled: ProtoCommands.recordInView
            onTriggered: AppState.startRename()
        }
        CommandAction {
            objectName: "menu.remove"
            text: "Удалить…"
            hotkey: "remove"
            enabled: ProtoCommands.recordInView
            onTriggered: ProtoCommands.remove()
        }
    }
    CommandMenu {
        title: "Вид"
        CommandAction {
            objectName: "menu.toggleLane"
            text: ProtoCommands.laneTitle
            hotkey: "toggleLane"
            enabled: ProtoCommands.laneEnabled
            onTriggered: AppState.toggleLane()
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.tabSummary"
            text: "Саммари"
            hotkey: "tabSummary"
            enabled: ProtoCommands.recordingInView
            onTriggered: AppState.openTab("summary")
        }
        CommandAction {
            objectName: "menu.tabTranscript"
            text: "Расшифровка"
            hotkey: "tabTranscript"
            enabled: ProtoCommands.recordingInView
            onTriggered: AppState.openTab("transcript")
        }
        CommandAction {
            objectName: "menu.tabNote"
            text: "Заметка"
            hotkey: "tabNote"
            enabled: ProtoCommands.recordInView
            onTriggered: AppState.openTab("note")
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.calendarStream"
            text: "Календарь лентой"
            enabled: ProtoCommands.onTasks
            onTriggered: AppState.calendarMode = "stream"
        }
        CommandAction {
            objectName: "menu.calendarGrid"
            text: "Календарь сеткой"
            enabled: ProtoCommands.onTasks
            onTriggered: AppState.calendarMode = "grid"
        }
    }
    CommandMenu {
        title: "Плеер"
        CommandAction {
            objectName: "menu.play"
            text: ProtoPlaybackCommands.playTitle(AppState.playing)
            hotkey: "play"
            enabled: ProtoCommands.recordingInView
            onTriggered: AppState.togglePlay()
        }
        CommandAction {
            objectName: "menu.back5"
            text: "Назад 5 секунд"
            hotkey: "back5"
            enabled: ProtoCommands.recordingInView
            onTriggered: AppState.seek(-5)
        }
        CommandAction {
            objectName: "menu.forward5"
            text: "Вперёд 5 секунд"
            hotkey: "forward5"
            enabled: ProtoCommands.recordingInView
            onTriggered: AppState.seek(5)
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.previousRecord"
            text: "Предыдущая запись"
            hotkey: "previousRecord"
            onTriggered: AppState.step(-1)
        }
        CommandAction {
            objectName: "menu.nextRecord"
            text: "Следующая запись"
            hotkey: "nextRecord"
            onTriggered: AppState.step(1)
        }
    }
    CommandMenu {
        title: "Запись"
        CommandAction {
            objectName: "menu.record"
            text: "Записать созвон"
            hotkey: "record"
            enabled: !RecordingState.isRecording
            onTriggered: AppState.recordEverything()
        }
        CommandAction {
            objectName: "menu.recordApp"
            text: "Записать звук приложения…"
            enabled: !RecordingState.isRecording
            onTriggered: AppState.openRecording()
        }
        CommandAction {
            objectName: "menu.stopRecord"
            text: "Остановить запись"
            hotkey: "stopRecord"
            enabled: RecordingState.isRecording
            onTriggered: AppState.stopRecording()
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.captions"
            text: bar.captions ? bar.captions.title : "Живые субтитры"
            onTriggered: if (bar.captions)
                bar.captions.toggle()
        }
        MenuSeparator {}
        CommandMenu {
            objectName: "menu.widget"
            title: "Виджет"
            CommandAction {
                objectName: "menu.widget.0"
                text: "У выреза"
                onTriggered: AppState.showWidget(text)
            }
            CommandAction {
                objectName: "menu.widget.1"
                text: "Плавающий"
                onTriggered: AppState.showWidget(text)
            }
            CommandAction {
                objectName: "menu.widget.2"
                text: "В строке меню"
                onTriggered: AppState.showWidget(text)
            }
            MenuSeparator {}
            CommandAction {
                objectName: "menu.widget.off"
                text: "Выключить"
                onTriggered: AppState.showWidget("")
            }
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.retranscribe"
            text: "Расшифровать заново"
            enabled: ProtoCommands.recordingInView
            onTriggered: ProtoPlaybackCommands.retranscribe()
        }
        CommandMenu {
            objectName: "menu.language"
            title: "Язык расшифровки"
            enabled: ProtoCommands.recordingInView
            CommandAction {
                objectName: "menu.language.0"
                text: "Определять сам"
                checkable: true
                checked: SettingsState.language === text
                onTriggered: bar.chooseLanguage(this)
            }
            CommandAction {
                objectName: "menu.language.1"
                text: "Русский"
                checkable: true
                checked: SettingsState.language === text
                onTriggered: bar.chooseLanguage(this)
            }
            CommandAction {
                objectName: "menu.language.2"
                text: "Английский"
                checkable: true
                checked: SettingsState.language === text
                onTriggered: bar.chooseLanguage(this)
            }
        }
    }
    CommandMenu {
        title: "Окно"
        CommandAction {
            objectName: "menu.minimize"
            text: "Свернуть"
            onTriggered: bar.minimize()
        }
        // Only for an account the server let into the console; its keys do nothing otherwise.
        MenuSeparator {
            visible: AdminState.isAdmin
            height: visible ? implicitHeight : 0
        }
        CommandItem {
            visible: AdminState.isAdmin
            height: visible ? implicitHeight : 0
            action: CommandAction {
                objectName: "menu.admin"
                text: "Админка"
                enabled: AdminState.isAdmin
                fixedKeys: "Ctrl+Alt+Shift+A"
                fixedLabel: "Ctrl+Alt+Shift+A"
                onTriggered: AppState.show("admin")
            }
        }
    }
    CommandMenu {
        title: "Справка"
        CommandAction {
            objectName: "menu.hotkeys"
            text: "Горячие клавиши"
            enabled: !Tour.active
            onTriggered: AppState.hotkeysOpen = true
        }
        CommandAction {
            objectName: "menu.tour"
            text: "Экскурсия по SORVEL"
            enabled: !Tour.active
            onTriggered: Tour.start()
        }
        MenuSeparator {}
        CommandAction {
            objectName: "menu.whatsNew"
            text: "Что нового"
            onTriggered: ProtoPlaybackCommands.whatsNew()
        }
        CommandAction {
            objectName: "menu.diagnostics"
            text: "Диагностика"
            onTriggered: ProtoPlaybackCommands.diagnostics()
        }
    }
}
