import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Design

// A capsule switch with a knob; a press flips `checked` only while enabled. The caller plays the
// switch's sound on toggled().
AbstractButton {
    id: control

    checkable: true
    hoverEnabled: true
    implicitWidth: 38
    implicitHeight: 22
    padding: 0
    Accessible.role: Accessible.CheckBox
    Accessible.description: checked ? "Включено" : "Выключено"
    opacity: enabled ? 1 : 0.4

    contentItem: Item {
        id: capsule

        // 0 off, 1 on: only the flip animates, never a change of the switch's own size.
        property real position: control.checked ? 1 : 0

        scale: control.pressed ? 0.94 : 1
        Behavior on position {
            NumberAnimation {
                duration: 160
                easing.type: Easing.OutCubic
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.checked ? Proto.trim : Qt.alpha(Proto.ink, 0.14)
        }
        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 3
            x: 3 + capsule.position * (parent.width - width - 6)
            color: control.checked ? "white" : Proto.ink2
        }
    }
    background: null
}
