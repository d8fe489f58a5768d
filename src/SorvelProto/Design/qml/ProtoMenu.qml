import QtQuick
import Sorvel.Proto.Design

// A trigger that opens a dark sheet of rows under itself. Children make the trigger's label;
// `items` are MenuItems. Choosing a row closes the menu, then runs the item's action.
ProtoButton {
    id: menu

    property list<QtObject> items
    property bool open: false
    readonly property alias panel: panel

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
        panelWidth: 264
        onCloseRequested: menu.open = false

        Rectangle {
            id: sheet
            width: 264
            implicitHeight: rows.implicitHeight
            height: implicitHeight
            radius: 14
            color: Proto.nav
            clip: true

            Column {
                id: rows
                width: parent.width

                Repeater {
                    model: menu.items
                    delegate: Column {
                        id: entry
                        required property var modelData
                        width: rows.width
                        visible: modelData.shown

                        MenuRow {
                            objectName: entry.modelData.objectName
                            width: parent.width
                            item: entry.modelData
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
