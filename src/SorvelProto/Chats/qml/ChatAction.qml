import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A small button of an answer's actions row: a symbol and, when given, a title.
ProtoButton {
    id: action

    property string symbol
    property string title
    property bool active: false

    readonly property color fg: active ? Proto.trim : hovered ? Proto.ink : Proto.ink3

    implicitWidth: face.implicitWidth + (title !== "" ? 20 : 16)
    implicitHeight: 26
    Accessible.name: title !== "" ? title : symbol

    Rectangle {
        anchors.fill: parent
        radius: 4
        color: Qt.alpha(Proto.ink, action.hovered ? 0.12 : 0.05)
    }
    Row {
        id: face
        anchors.centerIn: parent
        spacing: 5

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            width: 11
            height: 11
            name: action.symbol
            pointSize: 10
            weight: Font.Medium
            color: action.fg
        }
        Text {
            visible: action.title !== ""
            anchors.verticalCenter: parent.verticalCenter
            text: action.title
            color: action.fg
            font: Proto.sans(11)
        }
    }
}
