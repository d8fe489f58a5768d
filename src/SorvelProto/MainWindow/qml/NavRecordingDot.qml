import QtQuick
import Sorvel.Proto.Design

// The running recording's dot: the accent, pulsing while active; still, in the paused colour,
// while paused.
Rectangle {
    id: dot

    property bool active: true
    property color pausedColor: Proto.ink2

    implicitWidth: 7
    implicitHeight: 7
    radius: width / 2
    color: active ? Proto.trim : pausedColor

    SequentialAnimation on opacity {
        running: dot.active && dot.visible
        loops: Animation.Infinite
        alwaysRunToEnd: false
        NumberAnimation { from: 1; to: 0.35; duration: 700; easing.type: Easing.InOutSine }
        NumberAnimation { from: 0.35; to: 1; duration: 700; easing.type: Easing.InOutSine }
    }
    onActiveChanged: if (!active)
        opacity = 1
}
