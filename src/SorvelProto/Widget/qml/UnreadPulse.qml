import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The assistant's unseen cards: an accent dot whose halo grows and fades every 1.1 s, and their
// number. With reduce motion the halo stands still.
Row {
    id: pulse

    property int count: 0

    spacing: 5

    Item {
        anchors.verticalCenter: parent.verticalCenter
        width: 16
        height: 16

        Rectangle {
            id: halo
            objectName: "pulse.halo"
            anchors.centerIn: parent
            width: 16
            height: 16
            radius: 8
            color: Qt.alpha(Proto.trim, 0.35)
            scale: 0.8
            opacity: 0.9
        }
        Rectangle {
            id: dot
            anchors.centerIn: parent
            width: 8
            height: 8
            radius: 4
            color: Proto.trim
        }
    }
    Text {
        objectName: "pulse.count"
        anchors.verticalCenter: parent.verticalCenter
        text: String(pulse.count)
        font: Proto.sans(11, Font.DemiBold)
        color: Proto.trim
    }

    // Each cycle runs from rest to swollen and starts again from rest, never shrinking back.
    ParallelAnimation {
        objectName: "pulse.motion"
        running: pulse.visible && !SorvelDesign.reduceMotion
        loops: Animation.Infinite
        NumberAnimation { target: halo; property: "scale"; from: 0.8; to: 1.5; duration: 1100; easing.type: Easing.OutQuad }
        NumberAnimation { target: halo; property: "opacity"; from: 0.9; to: 0; duration: 1100; easing.type: Easing.OutQuad }
        NumberAnimation { target: dot; property: "scale"; from: 1; to: 1.15; duration: 1100; easing.type: Easing.OutQuad }
    }
}
