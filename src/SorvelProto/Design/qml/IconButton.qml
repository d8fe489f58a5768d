import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A square icon button with an optional hover tip; the hint is also its accessible name.
// The shortcut is only shown in the tip, never bound to a key here.
ProtoButton {
    id: button

    property string name
    property string hint
    property string shortcut
    readonly property bool pressedDown: tracker.pressed
    readonly property alias tip: tipItem

    pressScale: 0.97
    width: 34
    height: 34
    implicitWidth: 34
    implicitHeight: 34
    Accessible.name: hint

    background: Rectangle {
        radius: 4
        color: button.pressedDown ? Qt.alpha(Proto.ink, 0.2) : button.hovered ? Qt.alpha(Proto.ink, 0.1) : "transparent"
    }
    PressTracker {
        id: tracker
    }
    Tip {
        id: tipItem
        enabled: button.hint !== ""
        visible: enabled
        text: button.hint
        shortcut: button.shortcut
        edge: "bottom"
    }

    Item {
        width: 34
        height: 34
        SymbolImage {
            anchors.centerIn: parent
            name: button.name
            pointSize: 14
            weight: Font.Light
            color: button.pressedDown || button.hovered ? Proto.ink : Proto.ink2
        }
    }
}
