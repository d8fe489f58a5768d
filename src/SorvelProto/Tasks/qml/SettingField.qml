import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Design

// A one-line field with its prompt inside and no label of its own.
TextField {
    id: field

    property bool secure: false

    implicitWidth: 210
    implicitHeight: 30
    leftPadding: 11
    rightPadding: 11
    echoMode: secure ? TextInput.Password : TextInput.Normal
    font: Proto.sans(12, Font.Normal)
    color: Proto.ink
    placeholderTextColor: Proto.ink3
    selectByMouse: true
    background: Rectangle {
        radius: 4
        color: Qt.alpha(Proto.ink, 0.07)
        border.width: 1
        border.color: Proto.hair
    }
}
