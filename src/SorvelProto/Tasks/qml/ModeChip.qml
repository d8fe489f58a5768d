import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// One button of the calendar-mode switch: the grid or the ribbon symbol, its word as a tip.
ProtoButton {
    id: chip

    // "stream" or "grid"
    property string mode
    property bool active: false
    readonly property string word: mode === "grid" ? "Сеткой" : "Лентой"

    objectName: "mode:" + mode
    implicitWidth: 38
    implicitHeight: 28
    Accessible.name: word
    background: Rectangle {
        radius: 5
        color: chip.active ? Proto.ink : chip.hovered ? Qt.rgba(1, 1, 1, 0.12) : "transparent"
    }
    Tip {
        text: chip.word
        edge: "bottom"
    }
    Item {
        implicitWidth: 38
        implicitHeight: 28
        SymbolImage {
            anchors.centerIn: parent
            name: chip.mode === "grid" ? "square.grid.3x3" : "rectangle.split.2x1"
            pointSize: 13
            weight: Font.Medium
            color: chip.active ? Proto.onLight : chip.hovered ? Proto.laneText : Proto.onLane2
        }
    }
}
