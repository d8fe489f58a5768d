import QtQuick
import Sorvel.Proto.Design

// A thin bar with a runner travelling again and again across it while the lane refreshes.
Rectangle {
    id: bar

    objectName: "laneRefreshBar"
    implicitHeight: 2
    color: Proto.laneRule
    clip: true

    Rectangle {
        id: runner
        width: bar.width * 0.3
        height: bar.height
        color: Qt.alpha(Proto.laneText, 0.7)

        NumberAnimation on x {
            running: bar.visible && bar.width > 0
            loops: Animation.Infinite
            from: -bar.width * 0.3
            to: bar.width * 0.7
            duration: 1100
            easing.type: Easing.InOutQuad
        }
    }
}
