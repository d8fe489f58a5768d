import QtQuick
import Sorvel.Proto.Design

// Stand-in for the meeting task row until meeting tasks land: the task's text, its owner as one of
// the record's voices (name and colour) and its due text; no tick, owner menu or chips, since
// nothing would store them.
Item {
    id: row

    property string text
    property string ownerName
    property color ownerColor: Proto.ink2
    property string dueText

    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(taskText.implicitHeight, 20) + 20

    Text {
        id: taskText
        y: 10
        width: row.width - meta.width - 16
        text: row.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Proto.sans(15)
        color: Proto.ink
    }
    Row {
        id: meta
        anchors.right: parent.right
        y: 12
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: row.ownerColor
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.ownerName
            textFormat: Text.PlainText
            font: Proto.sans(12, Font.Medium)
            color: Proto.ink2
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            visible: row.dueText !== ""
            text: row.dueText
            textFormat: Text.PlainText
            font: Proto.sans(12)
            color: Proto.ink3
        }
    }
    Hair {
        anchors.bottom: parent.bottom
        width: parent.width
        color: Qt.alpha(Proto.hair, 0.5)
    }
}
