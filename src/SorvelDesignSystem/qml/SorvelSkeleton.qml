import QtQuick
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem

// A shimmering placeholder bar. The phase comes from the clock alone, so every bar on screen
// shows the same sweep whenever it appeared.
Item {
    id: bar

    property real radius: 8
    // A fixed width; without it the bar fills what it is given.
    property var fixedWidth: undefined
    // Seconds since 1 January 2001, the reference date the phase is counted from.
    property real now: Date.now() / 1000 - 978307200
    readonly property real phase: (now % 1.4) / 1.4

    implicitHeight: 14
    implicitWidth: fixedWidth !== undefined ? fixedWidth : 100
    width: fixedWidth !== undefined ? fixedWidth : implicitWidth
    Accessible.ignored: true

    FrameAnimation {
        running: bar.visible
        onTriggered: bar.now = Date.now() / 1000 - 978307200
    }
    LinearGradient {
        anchors.fill: parent
        start: Qt.point((bar.phase - 1) * width, height / 2)
        end: Qt.point((bar.phase + 1) * width, height / 2)
        gradient: Gradient {
            GradientStop { position: 0; color: SorvelDesign.bg2 }
            GradientStop { position: 0.5; color: SorvelDesign.surface }
            GradientStop { position: 1; color: SorvelDesign.bg2 }
        }
        source: Rectangle {
            width: bar.width
            height: bar.height
            radius: bar.radius
        }
    }
}
