import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem

// The card of a dialog: never wider than maxWidth; presenting and dismissing are the host's.
Pane {
    id: surface

    property real maxWidth: 480

    padding: 28
    implicitWidth: Math.min(maxWidth, implicitContentWidth + leftPadding + rightPadding)
    width: parent ? Math.min(maxWidth, parent.width) : implicitWidth
    background: Item {
        DropShadow {
            cached: true
            anchors.fill: plate
            source: plate
            transparentBorder: true
            color: Qt.rgba(0, 0, 0, 0.25)
            radius: 40
            samples: 64
            verticalOffset: 30
        }
        Rectangle {
            id: plate
            anchors.fill: parent
            radius: 20
            color: SorvelDesign.surface
            border.width: 1
            border.color: SorvelDesign.line
        }
    }
}
