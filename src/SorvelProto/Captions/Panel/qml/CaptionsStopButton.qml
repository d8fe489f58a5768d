import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The panel's round stop button: the stop symbol on a filled ink circle, which is also its hit
// shape; it shrinks to 0.9 while pressed.
ProtoButton {
    id: button

    property real size: 26

    pressScale: 0.9
    width: size
    height: size
    implicitWidth: size
    implicitHeight: size
    Accessible.name: "Остановить субтитры"
    containmentMask: QtObject {
        function contains(point: point): bool {
            const r = button.size / 2;
            return Math.pow(point.x - r, 2) + Math.pow(point.y - r, 2) <= r * r;
        }
    }
    background: Rectangle {
        radius: button.size / 2
        color: Proto.ink
    }

    Item {
        width: button.size
        height: button.size
        SymbolImage {
            anchors.centerIn: parent
            name: "stop.fill"
            pointSize: 11
            weight: Font.DemiBold
            color: Proto.onLight
        }
    }
}
