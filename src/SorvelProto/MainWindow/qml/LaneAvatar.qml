import QtQuick
import Sorvel.Proto.Design

// SpeakerAvatar(name:person:size:tint:) of the people's screens goes here; until then, the
// name's initial in a circle of the tint.
Rectangle {
    property string name
    property var person: null
    property real size: 20
    property color tint: Proto.laneText

    implicitWidth: size
    implicitHeight: size
    radius: size / 2
    color: Qt.alpha(tint, 0.18)

    Text {
        anchors.centerIn: parent
        text: parent.name.length > 0 ? parent.name.charAt(0).toUpperCase() : ""
        color: parent.tint
        font: Proto.sans(parent.size * 0.5, Font.DemiBold)
    }
}
