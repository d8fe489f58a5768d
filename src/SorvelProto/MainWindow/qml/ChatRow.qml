import QtQuick
import QtQuick.Layouts
import Sorvel.Proto.Design

// One chat of the list: title and time, the message count, the records its answers used. A
// selected row is drawn inverted.
ProtoButton {
    id: row

    property var item
    property bool isSelected: false

    signal activated

    readonly property color fg: isSelected ? Proto.onLight : Proto.ink

    implicitHeight: lines.implicitHeight + 26
    Accessible.name: item ? item.title : ""
    Accessible.selected: isSelected
    onClicked: row.activated()

    Rectangle {
        anchors.fill: parent
        color: row.isSelected ? Proto.ink : row.hovered ? Qt.alpha(Proto.ink, 0.05) : "transparent"
    }
    ColumnLayout {
        id: lines
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        spacing: 5

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Text {
                objectName: row.objectName + ".title"
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignBaseline
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: row.item ? row.item.titleShort : ""
                color: row.fg
                font: Proto.sans(14, Font.Medium)
            }
            Text {
                Layout.leftMargin: 6
                Layout.alignment: Qt.AlignBaseline
                textFormat: Text.PlainText
                text: row.item ? row.item.when : ""
                color: Qt.alpha(row.fg, 0.85)
                font: Proto.sans(13, Font.Medium)
            }
        }
        Text {
            Layout.fillWidth: true
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: row.item ? row.item.last : ""
            color: Qt.alpha(row.fg, 0.6)
            font: Proto.sans(12)
        }
        Text {
            objectName: row.objectName + ".sources"
            Layout.fillWidth: true
            text: row.item ? row.item.sourcesLine : ""
            color: Qt.alpha(row.fg, 0.55)
            font: Proto.sans(11)
        }
    }
}
