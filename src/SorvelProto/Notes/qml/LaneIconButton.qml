import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A square icon button of the notes tree's title row and footer: the icon brightens on hover over
// a faint plate; the tip shows the hint and, when given, the shortcut (shown only, never bound).
ProtoButton {
    id: button

    property string symbol
    property string hint
    property string shortcut
    // Icon and plate colour; the lane's own when unset.
    property color tint: "transparent"
    readonly property bool tinted: tint.a > 0
    readonly property alias tip: tipItem

    pressScale: 0.97
    implicitWidth: 26
    implicitHeight: 26
    Accessible.name: hint

    background: Rectangle {
        radius: 4
        color: Qt.alpha(button.tinted ? button.tint : "white", button.hovered ? 0.14 : 0)
    }
    Item {
        width: 26
        height: 26
        SymbolImage {
            anchors.centerIn: parent
            name: button.symbol
            pointSize: 12
            weight: Font.Medium
            color: button.tinted ? button.tint : button.hovered ? Proto.laneText : Proto.onLane3
        }
    }
    Tip {
        id: tipItem
        text: button.hint
        shortcut: button.shortcut
        edge: "bottom"
    }
}
