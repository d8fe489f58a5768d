import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A small text button of the summary tab: a symbol and a title on a faint plate.
ProtoButton {
    id: button

    property string title
    property string symbol

    pressScale: 0.97
    leftPadding: 11
    rightPadding: 11
    implicitHeight: 28

    background: Rectangle {
        radius: 4
        color: Qt.alpha(Proto.ink, button.hovered ? 0.14 : 0.06)
    }
    Row {
        anchors.centerIn: parent
        spacing: 6
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            pointSize: 10
            weight: Font.Medium
            color: button.hovered ? Proto.ink : Proto.ink2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            font: Proto.sans(11, Font.Medium)
            color: button.hovered ? Proto.ink : Proto.ink2
        }
    }
}
