import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The one-line hint while little AI volume is left; nothing at all otherwise.
Item {
    id: hint

    objectName: "limitHint"
    readonly property string text: UsageViews.hint

    visible: text !== ""
    implicitWidth: 360
    implicitHeight: visible ? row.implicitHeight + 20 : 0

    Row {
        id: row
        x: 28
        y: 10
        width: hint.width - 56
        spacing: 10

        SymbolImage {
            id: gauge
            anchors.verticalCenter: parent.verticalCenter
            name: "gauge.with.dots.needle.33percent"
            pointSize: 12
            weight: Font.Light
            color: Proto.ink2
        }
        Text {
            objectName: "limitHint.text"
            anchors.verticalCenter: parent.verticalCenter
            width: row.width - gauge.width - row.spacing
            text: hint.text
            font: Proto.sans(12)
            color: Proto.ink2
            wrapMode: Text.Wrap
        }
    }
}
