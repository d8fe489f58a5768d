import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The widget's plain text button, with a symbol before or after the title.
ProtoButton {
    id: button

    property string title
    property string symbol: ""
    property bool trailingIcon: false

    pressScale: 0.97
    implicitHeight: Math.max(28, row.implicitHeight)
    Accessible.name: title
    opacity: enabled ? 1 : 0.4

    Row {
        id: row
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5
        layoutDirection: button.trailingIcon ? Qt.RightToLeft : Qt.LeftToRight

        SymbolImage {
            visible: button.symbol !== ""
            anchors.verticalCenter: parent.verticalCenter
            name: button.symbol
            pointSize: 11
            color: Proto.ink2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: button.title
            font: Proto.sans(11)
            color: button.hovered ? Proto.ink : Proto.ink2
            maximumLineCount: 1
        }
    }
}
