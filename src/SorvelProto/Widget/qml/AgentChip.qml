import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A card's small button: a title, with a check while it is on.
ProtoButton {
    id: chip

    property string title
    property bool on: false
    property bool accent: false

    pressScale: 0.95
    implicitWidth: row.implicitWidth + 22
    implicitHeight: 27
    Accessible.name: title
    opacity: enabled ? 1 : 0.5
    scale: hovered ? 1.03 : 1

    Behavior on scale {
        WidgetSpring {
            response: 0.25
            dampingFraction: 0.7
        }
    }
    background: Rectangle {
        radius: 7
        color: chip.on ? (chip.accent ? Proto.trim : Proto.ink) : Qt.alpha(Proto.ink, chip.hovered ? 0.18 : 0.1)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        SymbolImage {
            visible: chip.on
            anchors.verticalCenter: parent.verticalCenter
            name: "checkmark"
            pointSize: 9
            color: Proto.onLight
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.title
            textFormat: Text.PlainText
            font: Proto.sans(12, Font.Medium)
            color: chip.on ? Proto.onLight : (chip.hovered ? Proto.ink : Proto.ink2)
        }
    }
}
