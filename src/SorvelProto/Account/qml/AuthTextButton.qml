import QtQuick
import Sorvel.Proto.Design

// A plain text button of the sign-in steps.
ProtoButton {
    id: button

    property string title
    property color color: Proto.ink3
    property int weight: Font.Normal

    pressScale: 0.97
    focusPolicy: Qt.NoFocus
    Accessible.name: title

    Text {
        text: button.title
        font: Proto.sans(12, button.weight)
        color: button.color
    }
}
