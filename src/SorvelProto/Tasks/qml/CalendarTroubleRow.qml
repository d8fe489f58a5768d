import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The warning that a calendar cannot be read; a click anywhere on it opens the calendar settings.
Item {
    id: row

    property string text
    signal settings

    width: parent ? parent.width : 340
    implicitHeight: line.implicitHeight + 24

    SymbolImage {
        x: 20
        y: 12 + 2
        name: "exclamationmark.triangle"
        pointSize: 11
        weight: Font.Medium
        color: Proto.trim
    }
    Text {
        id: line
        objectName: "troubleText"
        x: 20 + 11 + 9
        y: 12
        width: row.width - x - 20 - 8
        text: row.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeightMode: Text.FixedHeight
        lineHeight: 15 + 3
        font: Proto.sans(12, Font.Normal)
        color: Proto.ink2
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.PointingHandCursor
        onClicked: row.settings()
    }
}
