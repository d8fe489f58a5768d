import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// A note row's context menu at the pointer: "Перенести в" with every top-level folder and
// "Без папки" (the folder that directly holds the note disabled), then reveal and delete.
Item {
    id: menu

    property string url
    property bool deleting: false
    property bool open: false
    // {title, folder, enabled}, read when the menu opens.
    property var targets: []

    function openAt(item, x, y) {
        const at = item.mapToItem(menu.parent, x, y);
        spot.x = at.x;
        spot.y = at.y;
        menu.targets = NotesState.moveTargets(menu.url);
        menu.open = true;
    }
    function run(action) {
        menu.open = false;
        action();
    }

    anchors.fill: parent

    Item {
        id: spot
        width: 1
        height: 1

        MenuPanel {
            open: menu.open
            panelWidth: 264
            onCloseRequested: menu.open = false

            Rectangle {
                width: 264
                implicitHeight: rows.implicitHeight
                height: implicitHeight
                radius: 14
                color: Proto.nav
                clip: true

                Column {
                    id: rows
                    width: parent.width

                    Text {
                        x: 14
                        height: 28
                        verticalAlignment: Text.AlignVCenter
                        objectName: menu.objectName + ".moveTitle"
                        text: "Перенести в"
                        font: Proto.sans(11, Font.Medium)
                        color: Proto.ink3
                    }
                    Repeater {
                        model: menu.targets
                        delegate: MenuRow {
                            required property var modelData
                            required property int index
                            objectName: menu.objectName + ".move." + index
                            width: rows.width
                            enabled: modelData.enabled
                            item: MenuItem {
                                title: modelData.title
                                icon: modelData.folder === "" ? "" : "folder"
                            }
                            onClicked: {
                                const folder = modelData.folder;
                                menu.run(() => NotesState.moveItem(menu.url, folder));
                            }
                        }
                    }
                    Hair {
                        width: parent.width
                        color: Qt.alpha(Proto.ink, 0.16)
                    }
                    MenuRow {
                        objectName: menu.objectName + ".reveal"
                        width: rows.width
                        item: MenuItem {
                            title: "Показать в файловом менеджере"
                            icon: "folder"
                        }
                        onClicked: menu.run(() => NotesState.revealItem(menu.url))
                    }
                    MenuRow {
                        objectName: menu.objectName + ".delete"
                        width: rows.width
                        enabled: !menu.deleting
                        item: MenuItem {
                            title: "Удалить"
                            icon: "trash"
                            destructive: true
                        }
                        onClicked: menu.run(() => NotesState.trash(menu.url))
                    }
                }
            }
        }
    }
}
