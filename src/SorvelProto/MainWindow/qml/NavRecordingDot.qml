import QtQuick
import Sorvel.DesignSystem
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

    // From 1 to 0.35 and back every 1.4 s, easing in and out, on the frame tick: nothing here asks
    // for a frame of its own.
    SorvelFrameTick {
        objectName: "navRecordingDot.breath"
        running: dot.active && dot.visible
        onTicked: dot.opacity = 0.675 + 0.325 * Math.cos(Math.PI * elapsed / 0.7)
    }
    onActiveChanged: if (!active)
        opacity = 1
}
