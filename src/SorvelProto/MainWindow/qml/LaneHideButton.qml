import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// Hides the middle list column, or pins it open again while it only peeks.
ProtoButton {
    id: button

    property bool peeking: false
    readonly property string hint: peeking ? "Оставить открытым" : "Убрать список"

    objectName: "laneHideButton"
    pressScale: 0.97
    implicitWidth: 26
    implicitHeight: 26
    Accessible.name: hint

    background: Rectangle {
        color: tracker.pressed ? Qt.rgba(1, 1, 1, 0.2) : button.hovered ? Qt.rgba(1, 1, 1, 0.1) : "transparent"
    }
    PressTracker {
        id: tracker
    }

    SymbolImage {
        anchors.centerIn: parent
        name: button.peeking ? "pin.fill" : "chevron.left.2"
        pointSize: 11
        weight: Font.Medium
        color: button.hovered ? Proto.laneText : Proto.onLane3
    }
    Tip {
        text: button.hint
        shortcut: "Ctrl+Alt+S"
        edge: "bottom"
    }
}
