import QtQuick
import QtQuick.Controls.Basic

// A menu of the menu bar, as wide as its longest row.
Menu {
    id: menu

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
