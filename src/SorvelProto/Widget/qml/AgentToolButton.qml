import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The state row's recording tool: a symbol and a title on a quiet or accented pill.
ProtoButton {
    id: tool

    property string title
    property string symbol
    property bool accent: false

    pressScale: 0.95
    implicitWidth: row.implicitWidth + 20
    implicitHeight: 26
    Accessible.name: title
    opacity: enabled ? 1 : 0.5

    background: Rectangle {
        radius: 13
        color: tool.accent ? Qt.alpha(Proto.trim, tool.hovered ? 0.3 : 0.22) : Qt.alpha(Proto.ink, tool.hovered ? 0.14 : 0.08)
    }
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 5

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: tool.symbol
            pointSize: 11
            color: tool.accent ? Proto.trim : Proto.ink2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: tool.title
            font: Proto.sans(12, Font.Medium)
            color: Proto.ink
        }
    }
}
