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
    property real horizontalPadding: 14

    readonly property color tone: tint.a > 0 ? tint
                                             : item && item.destructive ? Proto.trim
                                                                        : hovered ? Proto.ink : Proto.ink2

    pressScale: 1
    implicitHeight: 34
    implicitWidth: content.implicitWidth + 2 * horizontalPadding
    leftPadding: horizontalPadding
    rightPadding: horizontalPadding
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

    Row {
        id: content
        width: row.availableWidth
        height: row.availableHeight
        spacing: 10

        Item {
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
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, content.width - ends.width - 8 - (row.item && row.item.icon !== "" ? 24 : 0) - 10)
            text: row.item ? row.item.title : ""
            font: Proto.sans(13, Font.Normal)
            color: row.tone
            maximumLineCount: 1
            elide: Text.ElideRight
        }
        Item {
            width: Math.max(8, content.width - x - ends.width - (ends.visible ? content.spacing : 0))
            height: 1
        }
        Row {
            id: ends
            anchors.verticalCenter: parent.verticalCenter
            visible: check.visible || shortcutText.visible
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
