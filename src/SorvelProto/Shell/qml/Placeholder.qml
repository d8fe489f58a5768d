import QtQuick
import Sorvel.Proto.Design

// A view that later work replaces, standing where it will stand: its name in a faint frame.
Rectangle {
    id: placeholder

    property string name

    color: "transparent"
    border.width: 1
    border.color: Qt.alpha(Proto.ink, 0.08)
    implicitWidth: 240
    implicitHeight: 120

    Text {
        anchors.centerIn: parent
        width: parent.width - 24
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        text: placeholder.name
        color: Proto.ink3
        font: Proto.sans(11, Font.DemiBold)
    }
}
