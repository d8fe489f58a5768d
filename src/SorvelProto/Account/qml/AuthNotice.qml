import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A boxed line with a symbol: the failure box (in the accent) or the deletion notice.
Rectangle {
    id: notice

    property string symbol
    property color symbolColor: Proto.ink2
    property string text
    property color tint: Proto.ink
    property real tintOpacity: 0.06

    implicitHeight: row.implicitHeight + 22
    radius: 5
    color: Qt.alpha(tint, tintOpacity)

    Row {
        id: row
        x: 11
        y: 11
        width: parent.width - 22
        spacing: 9

        SymbolImage {
            id: mark
            y: 1
            name: notice.symbol
            pointSize: 11
            weight: Font.Medium
            color: notice.symbolColor
        }
        Text {
            objectName: notice.objectName !== "" ? notice.objectName + ".text" : ""
            width: row.width - mark.width - row.spacing
            text: notice.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Proto.sans(12)
            color: Proto.ink
        }
    }
}
