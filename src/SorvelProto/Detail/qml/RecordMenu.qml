import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The header's "Ещё" button and the record actions it opens (twelve at most); the entries and what they do
// are DetailState's.
ProtoMenu {
    id: menu

    required property DetailState detail

    objectName: "detail.menu"

    width: 34
    height: 34
    Accessible.name: "Ещё"

    // Inline components see no ids of this file: each entry is handed the state.
    component Entry: MenuItem {
        id: entryItem
        required property int index
        required property DetailState source
        // The state leaves out the actions whose owners are not built: the last entries go unshown.
        readonly property var entry: index < source.menu.length ? source.menu[index] : null
        shown: entry !== null
        objectName: entry ? "detail.menu." + entry.action : ""
        title: entry ? entry.title : ""
        icon: entry ? entry.icon : ""
        shortcut: entry ? entry.shortcut : ""
        destructive: entry ? entry.destructive : false
        checked: entry ? entry.checked : false
        action: function () {
            if (entryItem.entry)
                entryItem.source.choose(entryItem.entry.action);
        }
    }

    items: [
        Entry { index: 0; source: menu.detail },
        Entry { index: 1; source: menu.detail },
        Entry { index: 2; source: menu.detail },
        Entry { index: 3; source: menu.detail },
        Entry { index: 4; source: menu.detail },
        Entry { index: 5; source: menu.detail },
        Entry { index: 6; source: menu.detail },
        Entry { index: 7; source: menu.detail },
        Entry { index: 8; source: menu.detail },
        Entry { index: 9; source: menu.detail },
        Entry { index: 10; source: menu.detail },
        Entry { index: 11; source: menu.detail }
    ]

    Item {
        width: 34
        height: 34
        SymbolImage {
            anchors.centerIn: parent
            name: "ellipsis"
            pointSize: 14
            weight: Font.Light
            color: Proto.ink2
        }
    }
    Tip {
        text: "Ещё"
        edge: "bottom"
    }
}
