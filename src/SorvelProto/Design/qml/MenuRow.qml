import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// One row of a menu or a menu-like list: icon, title, then a check mark and a shortcut at the end.
// Choosing it emits clicked(); what that means is the caller's.
ProtoButton {
    id: row

    property var item
    // Overrides the text colour when set.
    property color tint: "transparent"

    readonly property color tone: tint.a > 0 ? tint
                                             : item && item.destructive ? Proto.trim
                                                                        : hovered ? Proto.ink : Proto.ink2

    pressScale: 1
    opacity: enabled ? 1 : 0.4
    implicitHeight: 34
    implicitWidth: content.implicitWidth + 2 * horizontalPadding
    horizontalPadding: 14
    Accessible.name: item ? item.title : ""

    background: FillState {
        hovering: row.hovered
        pressed: tracker.pressed
        base: "transparent"
        tint: Proto.ink
    }
    PressTracker {
        id: tracker
    }

    Item {
        id: content
        anchors.fill: parent
        implicitWidth: (icon.visible ? 24 : 0) + title.implicitWidth + 8 + (ends.visible ? ends.implicitWidth + 10 : 0)
        implicitHeight: 34

        Item {
            id: icon
            visible: !!row.item && row.item.icon !== ""
            width: 14
            height: parent.height
            SymbolImage {
                anchors.centerIn: parent
                name: row.item ? row.item.icon : ""
                pointSize: 11
                weight: Font.Light
                color: row.tone
            }
        }
        Text {
            id: title
            anchors.left: icon.visible ? icon.right : parent.left
            anchors.leftMargin: icon.visible ? 10 : 0
            anchors.verticalCenter: parent.verticalCenter
            // At least 8 points stay free before the check mark and the shortcut.
            width: Math.min(implicitWidth, (ends.visible ? ends.x - 10 : content.width) - 8 - x)
            text: row.item ? row.item.title : ""
            font: Proto.sans(13, Font.Normal)
            color: row.tone
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Row {
            id: ends
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: !!row.item && (row.item.checked || row.item.shortcut !== "")
            spacing: 10

            SymbolImage {
                id: check
                anchors.verticalCenter: parent.verticalCenter
                visible: !!row.item && row.item.checked
                name: "checkmark"
                pointSize: 9
                weight: Font.DemiBold
                color: row.tone
            }
            Text {
                id: shortcutText
                anchors.verticalCenter: parent.verticalCenter
                visible: !!row.item && row.item.shortcut !== ""
                text: row.item ? row.item.shortcut : ""
                font: Proto.sans(11, Font.Normal)
                color: Proto.ink3
            }
        }
    }
}
