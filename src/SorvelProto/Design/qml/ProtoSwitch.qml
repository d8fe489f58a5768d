import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Design

// A capsule switch with a knob; a press flips `checked` only while enabled.
AbstractButton {
    id: control

    checkable: true
    hoverEnabled: true
    implicitWidth: 34
    implicitHeight: 20
    padding: 0
    Accessible.role: Accessible.CheckBox
    Accessible.description: checked ? "Включено" : "Выключено"
    opacity: enabled ? 1 : 0.45

    contentItem: Item {
        scale: control.pressed ? 0.94 : 1

        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.checked ? Proto.trim : Qt.alpha(Proto.ink, 0.16)
            Behavior on color {
                ColorAnimation {
                    duration: 160
                }
            }
        }
        Rectangle {
            width: parent.height - 4
            height: width
            radius: width / 2
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: Proto.ink
            Behavior on x {
                NumberAnimation {
                    duration: 160
                    easing.type: Easing.OutCubic
                }
            }
        }
    }
    background: null
}
