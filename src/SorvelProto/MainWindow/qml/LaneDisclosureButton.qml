import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The chevron that opens and closes a row's action area; the caller owns `open` and flips it in
// clicked().
ProtoButton {
    id: button

    property bool open: false
    property color tint: Proto.laneText
    property string hint

    pressScale: 0.97
    implicitWidth: 22
    implicitHeight: 22
    Accessible.name: open ? "Свернуть" : hint
    Accessible.description: open ? "Раскрыто" : "Свёрнуто"

    background: Rectangle {
        radius: 4
        color: Qt.alpha(button.tint, button.hovered ? 0.22 : 0.12)
    }

    SymbolImage {
        anchors.centerIn: parent
        name: button.open ? "chevron.up" : "chevron.down"
        pointSize: 8
        weight: Font.DemiBold
        color: button.tint
    }
    Tip {
        text: button.open ? "Свернуть" : button.hint
        edge: "bottom"
    }
}
