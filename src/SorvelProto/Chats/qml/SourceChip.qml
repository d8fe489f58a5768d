import QtQuick
import Sorvel.Proto.Design

// One place that backs an answer: its label, the record and the day; a click opens the record
// at the quote, the tip says whether the record is on this computer.
ProtoButton {
    id: chip

    property var source
    signal opened

    implicitWidth: face.implicitWidth + 20
    implicitHeight: 26
    Accessible.name: source ? source.record : ""
    onClicked: chip.opened()

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: Qt.alpha(Proto.ink, chip.hovered ? 0.14 : 0.06)
    }
    Row {
        id: face
        anchors.centerIn: parent
        spacing: 7

        Text {
            visible: text !== ""
            text: chip.source ? chip.source.time : ""
            textFormat: Text.PlainText
            color: Proto.trim
            font: Proto.sans(11, Font.DemiBold)
        }
        Text {
            text: chip.source ? chip.source.record : ""
            textFormat: Text.PlainText
            color: Proto.ink
            font: Proto.sans(11)
        }
        Text {
            visible: text !== ""
            text: chip.source ? chip.source.day : ""
            textFormat: Text.PlainText
            color: Proto.ink3
            font: Proto.sans(11)
        }
    }
    Tip {
        text: chip.source ? chip.source.hint : ""
    }
}
