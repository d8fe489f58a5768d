import QtQuick
import Sorvel.DesignSystem

// A shimmering placeholder bar. The phase comes from the clock alone, so every bar on screen
// shows the same sweep whenever it appeared.
Rectangle {
    id: bar

    // A fixed width; without it the bar fills what it is given.
    property var fixedWidth: undefined
    // Seconds since 1 January 2001, the reference date the phase is counted from.
    property real now: Date.now() / 1000 - 978307200
    readonly property real phase: (now % 1.4) / 1.4

    // The gradient runs from phase − 1 to phase + 1 of the bar's width: bg2, surface at the
    // phase, bg2. Only its part over the bar is drawn, so the ends are mixes.
    function mix(a, b, t) {
        return Qt.rgba(a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1);
    }

    implicitHeight: 14
    implicitWidth: fixedWidth !== undefined ? fixedWidth : 100
    width: fixedWidth !== undefined ? fixedWidth : implicitWidth
    radius: 8
    Accessible.ignored: true
    gradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: 0; color: bar.mix(SorvelDesign.bg2, SorvelDesign.surface, 1 - bar.phase) }
        GradientStop { position: bar.phase; color: SorvelDesign.surface }
        GradientStop { position: 1; color: bar.mix(SorvelDesign.surface, SorvelDesign.bg2, 1 - bar.phase) }
    }

    SorvelFrameTick {
        running: bar.visible
        onTicked: bar.now = Date.now() / 1000 - 978307200
    }
}
