import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// The user's own question on the right of the feed.
Item {
    id: bubble

    property string text

    implicitHeight: shape.height
    implicitWidth: 300

    Rectangle {
        id: shape
        anchors.right: parent.right
        width: Math.min(bubble.width - 48, label.implicitWidth + 26)
        height: label.implicitHeight + 18
        radius: 14
        color: Qt.alpha(Proto.trim, 0.22)

        TextEdit {
            id: label
            x: 13
            y: 9
            width: Math.min(bubble.width - 48 - 26, implicitWidthProbe.implicitWidth)
            text: bubble.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font: Proto.sans(15)
            color: Proto.ink
        }
        Text {
            id: implicitWidthProbe
            visible: false
            text: bubble.text
            textFormat: Text.PlainText
            font: Proto.sans(15)
        }
    }
}
