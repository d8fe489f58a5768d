import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem

// One entry of a meeting's menu: a symbol and a label; destructive ones in the accent colour.
AbstractButton {
    id: entry
    property string label
    property string symbol
    property bool isChecked: false
    property bool isDestructive: false

    Layout.fillWidth: true
    implicitWidth: Math.max(220, row.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 30
    leftPadding: 10
    rightPadding: 10
    opacity: enabled ? 1 : 0.45
    HoverHandler {
        id: hover
    }
    background: Rectangle {
        radius: 6
        color: hover.hovered && entry.enabled ? SorvelDesign.bg2 : "transparent"
    }
    contentItem: RowLayout {
        id: row
        spacing: 8
        SymbolImage {
            visible: entry.symbol !== ""
            name: entry.symbol
            pointSize: 13
            color: entry.isDestructive ? SorvelDesign.accent : SorvelDesign.ink2
        }
        Text {
            Layout.fillWidth: true
            text: entry.label
            textFormat: Text.PlainText
            font: SorvelDesign.body(13)
            color: entry.isDestructive ? SorvelDesign.accent : SorvelDesign.ink
            elide: Text.ElideRight
        }
        SymbolImage {
            visible: entry.isChecked
            name: "checkmark"
            pointSize: 12
            color: SorvelDesign.ink
        }
    }
}
