import QtQuick
import Sorvel.Proto.Design

// The fill behind a row or button: `tint` at 20 % while pressed, 10 % while hovered, else `base`.
Rectangle {
    property bool hovering: false
    property bool pressed: false
    property color base: "transparent"
    property color tint: Proto.ink

    color: Proto.fill(hovering, pressed, base, tint)
}
