import QtQuick
import Sorvel.DesignSystem

// One task line of a meeting.
Rectangle {
    id: row
    property string text
    implicitHeight: Math.max(line.implicitHeight, 16) + 20
    radius: 12
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line
    SorvelIcon {
        id: icon
        x: 12
        y: 12
        name: "tasks"
        size: 14
        strokeWidth: 1.5
        color: SorvelDesign.accent2
    }
    Text {
        id: line
        x: 36
        y: 10
        width: row.width - 48
        text: row.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        lineHeight: 1.3
        font: SorvelDesign.body(13)
        color: SorvelDesign.ink
    }
}
