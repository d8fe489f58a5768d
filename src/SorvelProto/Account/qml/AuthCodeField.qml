import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto.Design

// The six-digit code entry of the code and deletion steps. It takes whatever is typed: the account
// state decides what a code is.
TextField {
    id: field

    implicitHeight: 36 + 28
    placeholderText: "······"
    placeholderTextColor: Proto.ink3
    color: Proto.ink
    font.family: "monospace"
    font.pixelSize: 30
    font.weight: Font.DemiBold
    font.letterSpacing: 10
    horizontalAlignment: TextInput.AlignHCenter
    topPadding: 14
    bottomPadding: 14
    inputMethodHints: Qt.ImhNoPredictiveText

    background: Rectangle {
        radius: 8
        color: Qt.alpha(Proto.ink, 0.06)
        border.width: 1
        border.color: Qt.alpha(Proto.ink, 0.22)
    }
}
