import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A text chip: a light pill with dark text when active, a faint pill otherwise.
ProtoButton {
    id: chip

    property string title
    property bool active: false

    implicitWidth: label.implicitWidth + 22
    implicitHeight: 30
    background: Rectangle {
        radius: 4
        color: chip.active ? Proto.ink : Qt.alpha(Proto.ink, chip.hovered ? 0.14 : 0.06)
    }
    Item {
        implicitWidth: label.implicitWidth + 22
        implicitHeight: 30
        Text {
            id: label
            anchors.centerIn: parent
            text: chip.title
            font: Proto.sans(12, Font.Medium)
            color: chip.active ? Proto.onLight : chip.hovered ? Proto.ink : Proto.ink2
        }
    }
}
