import QtQuick
import Sorvel.Proto.Design

// Stand-in for SpeakerAvatar until people's pictures land: the name's initials on the neutral
// circle, `name`, `size` and `tint` as SpeakerAvatar takes them.
Rectangle {
    id: avatar

    property string name
    property real size: 22
    property color tint: "transparent"

    width: size
    height: size
    radius: size / 2
    color: tint.a > 0 ? tint : Qt.alpha(Proto.ink, 0.14)

    Text {
        anchors.centerIn: parent
        text: avatar.name.split(" ").filter(w => w.length > 0).slice(0, 2).map(w => w[0]).join("").toUpperCase()
        font: Proto.sans(avatar.size * 0.4, Font.DemiBold)
        color: Proto.ink
    }
}
