import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Design

// A button whose label shrinks to `pressScale` about its centre while pressed (0.97 for most,
// 1 for menu rows). Children make the label.
AbstractButton {
    id: button

    property real pressScale: 0.97
    default property alias label: holder.data

    hoverEnabled: true
    // A click leaves the keyboard focus where it was: Space still plays and pauses rather than
    // pressing the last button clicked again. Tab still reaches the button.
    focusPolicy: Qt.TabFocus
    padding: 0
    implicitWidth: holder.implicitWidth + leftPadding + rightPadding
    implicitHeight: holder.implicitHeight + topPadding + bottomPadding

    contentItem: Item {
        id: holder
        // The label's own size: children usually centre themselves in the holder.
        implicitWidth: children.length > 0 ? children[0].implicitWidth : 0
        implicitHeight: children.length > 0 ? children[0].implicitHeight : 0
        scale: button.pressed ? button.pressScale : 1

        // A critically damped spring of 0.12 s response, both ways.
        Behavior on scale {
            NumberAnimation {
                duration: 120
                easing.type: Easing.OutCubic
            }
        }
    }
}
