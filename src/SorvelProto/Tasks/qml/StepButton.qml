import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// One arrow of the time stepper.
ProtoButton {
    id: button

    property string symbol

    width: 22
    height: 14
    implicitWidth: 22
    implicitHeight: 14
    background: Rectangle {
        color: Qt.alpha(Proto.ink, button.hovered ? 0.16 : 0.08)
    }
    Item {
        implicitWidth: 22
        implicitHeight: 14
        SymbolImage {
            anchors.centerIn: parent
            name: button.symbol
            pointSize: 7
            weight: Font.Bold
            color: button.hovered ? Proto.ink : Proto.ink2
        }
    }
}
