import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The thinking dot: its opacity follows the clock alone, 0.4 to 1 and back every 2.6 s.
Item {
    id: dot

    property real t: Date.now() / 1000

    implicitWidth: 7
    implicitHeight: 7

    SorvelFrameTick {
        running: dot.visible
        onTicked: dot.t = Date.now() / 1000
    }
    Rectangle {
        objectName: "pulseDot"
        anchors.fill: parent
        radius: 3.5
        color: Proto.trim
        opacity: 0.4 + 0.6 * (0.5 + 0.5 * Math.sin(2.4 * dot.t))
    }
}
