import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// One selectable choice of the share sheet: the title on a small rounded chip, filled while it is
// the current choice.
ProtoButton {
    id: chip

    property string title
    property bool active
    readonly property bool hovering: hovered

    pressScale: 0.97
    leftPadding: 12
    rightPadding: 12
    implicitHeight: 30
    Accessible.name: title

    background: Rectangle {
        radius: 4
        color: chip.active ? Proto.ink : Qt.alpha(Proto.ink, chip.hovering ? 0.14 : 0.06)
    }

    Text {
        id: label
        anchors.centerIn: parent
        text: chip.title
        textFormat: Text.PlainText
        font: Proto.sans(12, Font.Medium)
        color: chip.active ? Proto.onLight : chip.hovering ? Proto.ink : Proto.ink2
    }
}
