import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A search line over a list: every change filters at once; Return does nothing more.
Item {
    id: line

    property string text
    property string placeholder
    signal edited(string text)

    width: parent ? parent.width : implicitWidth
    implicitHeight: 46

    Row {
        x: 28
        width: line.width - 56
        anchors.verticalCenter: parent.verticalCenter
        spacing: 9

        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: "magnifyingglass"
            pointSize: 12
            weight: Font.Medium
            color: Proto.ink3
        }
        TextField {
            id: field
            objectName: line.objectName !== "" ? line.objectName + ".field" : ""
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - 21
            text: line.text
            placeholderText: line.placeholder
            placeholderTextColor: Proto.ink3
            font: Proto.sans(14)
            color: Proto.ink
            background: null
            leftPadding: 0
            rightPadding: 0
            onTextEdited: line.edited(text)
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.alpha(Proto.hair, 0.5 * Proto.hair.a)
    }
}
