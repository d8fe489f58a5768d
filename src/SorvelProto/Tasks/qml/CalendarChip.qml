import QtQuick
import Sorvel.Proto.Design

// One calendar switched on or off by a press.
ProtoButton {
    id: chip

    property string title
    property bool on

    pressScale: 0.97
    leftPadding: 12
    rightPadding: 12
    implicitHeight: 28
    Accessible.name: title
    Accessible.checked: on
    background: Rectangle {
        radius: 4
        color: chip.on ? Proto.ink : Qt.alpha(Proto.ink, chip.hovered ? 0.14 : 0.07)
    }
    Text {
        anchors.centerIn: parent
        text: chip.title
        textFormat: Text.PlainText
        maximumLineCount: 1
        font: Proto.sans(12, Font.Medium)
        color: chip.on ? Proto.onLight : (chip.hovered ? Proto.ink : Proto.ink2)
    }
}
