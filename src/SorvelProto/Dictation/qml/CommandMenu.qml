import QtQuick
import QtQuick.Controls.Basic

// A menu of the menu bar, as wide as its longest row. Its actions, and so their keys, exist from
// the start; its rows and its submenus' are made by fill(), before the menu first opens.
Menu {
    id: menu

    // The menu's actions, separators, rows and submenus, in order.
    default property list<QtObject> commands
    property bool filled: false

    function fill() {
        if (filled)
            return;
        filled = true;
        for (let i = 0; i < commands.length; ++i) {
            const command = commands[i];
            // A submenu, an action (the one kind without a size), or a row or separator.
            if (command.addAction !== undefined) {
                command.fill();
                addMenu(command);
            }
            else if (command.width === undefined)
                addAction(command);
            else
                addItem(command);
        }
    }

    delegate: CommandItem {}
    width: {
        let widest = implicitWidth - leftPadding - rightPadding;
        for (let i = 0; i < count; ++i) {
            const row = itemAt(i);
            if (row)
                widest = Math.max(widest, row.implicitWidth);
        }
        return widest + leftPadding + rightPadding;
    }
}
