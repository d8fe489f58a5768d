import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Design

// A menu item's action bound to one of the application actions. Its keys are read from the
// shortcut store each time it changes; they act in every window of the application (a widget
// panel with the focus included) and not while the item is disabled, nor while the app lock is
// closed: nothing behind the lock is reached by its keys. An action whose shortcut was taken
// away has none.
Action {
    id: command

    // The action's case name in the shortcut store; empty for an item without a shortcut.
    property string hotkey
    // A fixed shortcut of an item the store does not hold.
    property string fixedKeys
    property string fixedLabel

    readonly property string keys: hotkey !== "" ? Reread.after(Hotkeys.revision, Hotkeys.sequence(hotkey)) : fixedKeys
    readonly property string keysLabel: hotkey !== "" ? (keys !== "" ? Hotkeys.label(hotkey) : "") : fixedLabel

    property Shortcut binding: Shortcut {
        sequence: command.keys
        context: Qt.ApplicationShortcut
        enabled: !AppLock.locked && command.enabled && command.keys !== ""
                 && (command.hotkey === "" || Reread.after(Hotkeys.revision, Hotkeys.answersKeys(command.hotkey)))
        onActivated: command.trigger()
    }
}
