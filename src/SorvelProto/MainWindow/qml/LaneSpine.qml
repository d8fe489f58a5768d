import QtQuick
import Sorvel.Proto.Design

// The thin strip standing for the hidden lane; replaced by the main window views.
Rectangle {
    id: spine

    property bool peeking
    signal tap
    signal hover(bool hovering)

    objectName: "laneSpine"
    implicitWidth: hoverHandler.hovered ? 12 : 8
    color: Qt.alpha(Proto.ink, hoverHandler.hovered || peeking ? 0.14 : 0.07)

    HoverHandler {
        id: hoverHandler
        onHoveredChanged: spine.hover(hovered)
    }
    TapHandler {
        onTapped: spine.tap()
    }
}
