import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The status line's indeterminate progress: a short capsule gliding to and fro over a faint
// track, eased at both ends, one sweep per pass.
Item {
    id: line

    property real thickness: 2
    property real shuttle: 44
    property real pass: 1.15
    property bool running: true

    implicitWidth: 148
    implicitHeight: thickness

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Proto.ink
        opacity: 0.1
    }
    Rectangle {
        id: bar
        width: line.shuttle
        height: line.thickness
        radius: height / 2
        color: SorvelDesign.accent
        opacity: 0.85
        property real phase: 0
        x: (line.width - line.shuttle) * (0.5 - 0.5 * Math.cos(Math.PI * phase))

        // p runs 0 → 1 → 0 over two passes; the cosine eases each end.
        SequentialAnimation on phase {
            running: line.running && line.visible
            loops: Animation.Infinite
            NumberAnimation {
                from: 0
                to: 1
                duration: line.pass * 1000
            }
            NumberAnimation {
                from: 1
                to: 0
                duration: line.pass * 1000
            }
        }
    }
}
