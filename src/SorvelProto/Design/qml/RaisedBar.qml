import QtQuick
import Qt5Compat.GraphicalEffects
import Sorvel.Proto.Design

// The look of a bar at the edge of an area: dark fill, a highlight on the far edge, a hairline
// and a shadow on `edge` ("top" or "bottom"). Lay it under the bar's content.
Item {
    id: bar

    property string edge: "bottom"

    DropShadow {
        cached: true
        anchors.fill: fill
        source: fill
        transparentBorder: true
        color: Qt.rgba(0, 0, 0, 0.5)
        radius: 12
        samples: 25
        verticalOffset: bar.edge === "bottom" ? 4 : -4
    }
    Rectangle {
        id: fill
        anchors.fill: parent
        color: Proto.read
    }
    Hair {
        width: bar.width
        y: bar.edge === "bottom" ? 0 : bar.height - 1
        color: Qt.alpha(Proto.ink, 0.1)
    }
    Hair {
        width: bar.width
        y: bar.edge === "bottom" ? bar.height - 1 : 0
        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.6)
    }
}
