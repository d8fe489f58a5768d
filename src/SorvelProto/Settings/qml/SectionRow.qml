import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// One section of the settings column: its symbol, title and one-line subtitle, dark while shown.
ProtoButton {
    id: row

    // {name, title, subtitle, icon}.
    property var section: ({})
    property bool active: false

    pressScale: 0.995
    leftPadding: 20
    rightPadding: 20
    topPadding: 12
    bottomPadding: 12
    Accessible.name: section.title || ""
    Accessible.selected: active

    background: Rectangle {
        color: row.active ? Proto.ink : tracker.pressed ? Proto.laneCard : row.hovered ? Proto.laneHover : "transparent"

        PressTracker {
            id: tracker
        }
    }

    Row {
        width: row.availableWidth
        spacing: 13

        Item {
            anchors.verticalCenter: parent.verticalCenter
            width: 16
            height: symbol.height

            SymbolImage {
                id: symbol
                anchors.horizontalCenter: parent.horizontalCenter
                name: row.section.icon || ""
                pointSize: 13
                weight: Font.Light
                color: row.active ? Proto.laneBackground : Proto.onLane2
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 16 - 13
            spacing: 2

            Text {
                width: parent.width
                text: row.section.title || ""
                font: Proto.sans(15, Font.Medium)
                color: row.active ? Proto.onLight : Proto.laneText
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: row.section.subtitle || ""
                font: Proto.sans(11)
                color: row.active ? Proto.laneBackground : Proto.onLane3
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
