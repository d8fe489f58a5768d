import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// What stands in for missing data: the console's phase in a title and a hint.
Column {
    id: block

    objectName: "adminEmpty"
    width: parent ? parent.width : implicitWidth
    leftPadding: 28
    rightPadding: 28
    topPadding: 22
    bottomPadding: 22
    spacing: 6

    Text {
        objectName: "adminEmpty.title"
        width: block.width - 56
        text: AdminState.emptyTitle
        font: Proto.sans(14, Font.Medium)
        color: Proto.ink
        wrapMode: Text.Wrap
    }
    Text {
        objectName: "adminEmpty.hint"
        width: block.width - 56
        // A failure's text comes from the server client: never markup.
        text: AdminState.emptyHint
        textFormat: Text.PlainText
        font: Proto.sans(12)
        color: Proto.ink3
        wrapMode: Text.Wrap
    }
}
