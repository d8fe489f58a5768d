import QtQuick
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem

// The surface behind floating bars: filled, outlined and shadowed (the system glass has no
// counterpart here, so this is always the fallback look). Lay it under the content.
Item {
    id: surface

    property real radius: height / 2

    // A sibling of the fill, so a renderer without shader effects loses only the shadow.
    DropShadow {
        cached: true
        anchors.fill: fill
        source: fill
        transparentBorder: true
        color: Qt.rgba(0, 0, 0, 0.16)
        radius: 14
        samples: 29
        verticalOffset: 5
    }
    Rectangle {
        id: fill
        anchors.fill: parent
        radius: surface.radius
        color: SorvelDesign.surface
        border.width: 1
        border.color: SorvelDesign.line
    }
}
