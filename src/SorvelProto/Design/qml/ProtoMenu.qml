import QtQuick
import Sorvel.Proto.Design

// A trigger that opens a dark sheet of rows under itself. Children make the trigger's label;
// `items` are MenuItems. Choosing a row closes the menu, then runs the item's action.
ProtoButton {
    id: menu

    property list<QtObject> items
    property bool open: false
    readonly property alias panel: panel
    // The sheet is as wide as its longest row, never narrower than this, never wider than the
    // window allows.
    property real minimumPanelWidth: 264
    readonly property real panelWidth: {
        let widest = minimumPanelWidth;
        for (let i = 0; i < entries.count; ++i) {
            const entry = entries.itemAt(i);
            if (entry)
                widest = Math.max(widest, Math.ceil(entry.wantedWidth));
        }
        const window = menu.Window.window;
        return window ? Math.min(widest, window.width - 16) : widest;
    }

    // The last row shown draws no hair under it.
    readonly property string lastShownId: {
        for (let i = items.length - 1; i >= 0; --i)
            if (items[i].shown)
                return items[i].itemId;
        return "";
    }

    pressScale: 0.97
    onClicked: open = !open

    MenuPanel {
        id: panel
        parent: menu
        open: menu.open
        panelWidth: menu.panelWidth
        onCloseRequested: menu.open = false

        Rectangle {
            id: sheet
            width: menu.panelWidth
            implicitHeight: rows.implicitHeight
            height: implicitHeight
            radius: 14
            color: Proto.nav
            clip: true

            Column {
                id: rows
                width: parent.width

                Repeater {
                    id: entries
                    model: menu.items
                    delegate: Column {
                        id: entry
                        required property var modelData
                        readonly property real wantedWidth: row.implicitWidth
                        width: rows.width
                        visible: modelData.shown

                        MenuRow {
                            id: row
                            objectName: entry.modelData.objectName
                            width: parent.width
                            item: entry.modelData
                            enabled: entry.modelData.enabled !== false
                            horizontalPadding: 14
                            onClicked: {
                                const action = entry.modelData.action;
                                menu.open = false;
                                if (action)
                                    action();
                            }
                        }
                        Hair {
                            width: parent.width
                            visible: entry.modelData.itemId !== menu.lastShownId
                            color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
                        }
                    }
                }
            }
            Rectangle {
                anchors.fill: parent
                radius: 14
                color: "transparent"
                border.width: 1
                border.color: Qt.alpha(Proto.ink, 0.16)
            }
        }
    }
}
