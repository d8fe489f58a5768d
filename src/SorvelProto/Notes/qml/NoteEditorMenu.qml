import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The note editor's "Ещё" button and its ten actions; which can run, and what each does, is the
// editor state's.
ProtoMenu {
    id: menu

    required property NoteEditorState noteEditorState

    objectName: "noteEditor.menu"
    width: 34
    height: 34
    Accessible.name: "Ещё"

    component Entry: MenuItem {
        id: entryItem
        required property int index
        required property NoteEditorState source
        readonly property var entry: index < source.menu.length ? source.menu[index] : null
        objectName: entry ? "noteEditor.menu." + entry.action : ""
        title: entry ? entry.title : ""
        icon: entry ? entry.icon : ""
        shortcut: entry ? entry.shortcut : ""
        destructive: entry ? entry.destructive : false
        enabled: entry ? entry.enabled : false
        action: function () {
            if (entryItem.entry)
                entryItem.source.choose(entryItem.entry.action);
        }
    }

    items: [
        Entry { index: 0; source: menu.noteEditorState },
        Entry { index: 1; source: menu.noteEditorState },
        Entry { index: 2; source: menu.noteEditorState },
        Entry { index: 3; source: menu.noteEditorState },
        Entry { index: 4; source: menu.noteEditorState },
        Entry { index: 5; source: menu.noteEditorState },
        Entry { index: 6; source: menu.noteEditorState },
        Entry { index: 7; source: menu.noteEditorState },
        Entry { index: 8; source: menu.noteEditorState },
        Entry { index: 9; source: menu.noteEditorState }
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
