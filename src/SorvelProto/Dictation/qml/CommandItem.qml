import QtQuick
import QtQuick.Controls.Basic

// A menu row: the title, and at the right the keys of its shortcut as Linux menus write them.
MenuItem {
    id: row

    readonly property string keysLabel: action && action.keysLabel !== undefined ? action.keysLabel : ""

    objectName: action && action.objectName !== "" ? action.objectName + ".row" : ""
    // A submenu's row follows the submenu.
    enabled: subMenu ? subMenu.enabled : action ? action.enabled : true
    contentItem: Item {
        implicitWidth: title.x + title.implicitWidth + (keys.text !== "" ? 32 + keys.implicitWidth : 0)
        implicitHeight: Math.max(title.implicitHeight, keys.implicitHeight)
        opacity: row.enabled ? 1 : 0.35

        Text {
            id: title
            anchors.left: parent.left
            // A row with a check mark leaves it room.
            anchors.leftMargin: row.checkable ? row.indicator.width + row.spacing : 0
            anchors.verticalCenter: parent.verticalCenter
            text: row.text
            font: row.font
            color: row.palette.windowText
        }
        Text {
            id: keys
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: row.keysLabel
            font: row.font
            color: row.palette.windowText
            opacity: 0.6
        }
    }
}
