import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem

// Saved text in a card, selectable, as tall as its text.
Rectangle {
    id: panel
    property string text
    implicitHeight: body.implicitHeight + 32
    radius: 12
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line
    TextEdit {
        id: body
        objectName: "savedText"
        x: 16
        y: 16
        width: panel.width - 32
        text: panel.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font: SorvelDesign.body(14)
        color: SorvelDesign.ink
    }
}
