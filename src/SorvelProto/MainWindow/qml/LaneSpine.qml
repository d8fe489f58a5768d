import QtQuick
import Sorvel.Proto.Design

// The thin strip standing for the hidden lane: a click brings the lane back, hovering lets the
// root show it for a moment.
ProtoButton {
    id: spine

    property bool peeking
    signal tap
    signal hover(bool hovering)

    objectName: "laneSpine"
    pressScale: 1
    implicitWidth: hovered ? 12 : 8
    Accessible.name: "Показать список"
    onClicked: tap()
    onHoveredChanged: hover(hovered)

    Behavior on implicitWidth { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

    background: Rectangle {
        color: spine.hovered ? Proto.laneHover : Proto.laneBackground
        Behavior on color { ColorAnimation { duration: 180 } }
    }
}
