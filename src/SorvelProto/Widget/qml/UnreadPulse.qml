import QtQuick
import Sorvel.Proto.Design

// A badge with the number of the assistant's unseen cards, pulsing gently.
Rectangle {
    id: pulse

    property int count: 0

    implicitWidth: Math.max(18, number.implicitWidth + 10)
    implicitHeight: 18
    radius: 9
    color: Proto.trim

    Text {
        id: number
        anchors.centerIn: parent
        text: pulse.count
        font: Proto.sans(10, Font.DemiBold)
        color: "white"
    }
    SequentialAnimation on opacity {
        running: pulse.visible
        loops: Animation.Infinite
        NumberAnimation {
            to: 0.6
            duration: 800
            easing.type: Easing.InOutSine
        }
        NumberAnimation {
            to: 1
            duration: 800
            easing.type: Easing.InOutSine
        }
    }
}
