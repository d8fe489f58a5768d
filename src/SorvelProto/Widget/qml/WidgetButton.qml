import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The widget's round symbol button: an accent fill, a light fill or a faint one that brightens
// on hover; the symbol white, dark or in the ink to match.
ProtoButton {
    id: button

    property string symbol
    property bool filled: false
    property bool accent: false
    property real size: 26
    property string tip: ""
    property string tipEdge: "bottom"

    pressScale: 0.9
    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    opacity: enabled ? 1 : 0.4

    background: Rectangle {
        radius: width / 2
        color: button.accent ? Qt.alpha(Proto.trim, button.hovered ? 1 : 0.88)
                             : button.filled ? Proto.ink : Qt.alpha(Proto.ink, button.hovered ? 0.22 : 0.12)
    }
    Tip {
        enabled: button.tip !== ""
        visible: enabled
        text: button.tip
        edge: button.tipEdge
    }

    Item {
        width: button.size
        height: button.size
        SymbolImage {
            anchors.centerIn: parent
            name: button.symbol
            pointSize: 11
            weight: Font.DemiBold
            color: button.accent ? "white" : button.filled ? Proto.onLight : Proto.ink
        }
    }
}
