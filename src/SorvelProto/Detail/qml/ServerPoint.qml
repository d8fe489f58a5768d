import QtQuick
import Sorvel.Proto.Design

// One bullet point of a server summary: a small dot beside the first line of the text.
Item {
    id: point

    property string text

    width: parent ? parent.width : implicitWidth
    implicitHeight: body.implicitHeight + 14

    Rectangle {
        x: 0
        y: 7 + 8
        width: 4
        height: 4
        radius: 2
        color: Proto.ink3
    }
    Text {
        id: body
        x: 4 + 12
        y: 7
        width: point.width - x
        text: point.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Proto.sans(15)
        lineHeightMode: Text.FixedHeight
        lineHeight: 20 + 5
        color: Proto.ink
    }
}
