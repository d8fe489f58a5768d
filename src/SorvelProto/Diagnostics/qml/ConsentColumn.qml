import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// One column of the consent screen: a heading and its lines, each behind a symbol in the tint.
Column {
    id: column

    property string heading
    property string symbol
    property color tint
    property var lines: []

    width: 240
    spacing: 9

    Text {
        bottomPadding: 2
        text: column.heading.toUpperCase()
        font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 1.6)
        color: Proto.ink3
    }
    Repeater {
        model: column.lines

        Row {
            required property string modelData

            spacing: 8

            Item {
                width: mark.implicitWidth
                height: mark.implicitHeight + 4

                SymbolImage {
                    id: mark
                    y: 4
                    name: column.symbol
                    color: column.tint
                    pointSize: 9
                    weight: Font.DemiBold
                }
            }
            Text {
                width: 240 - 8 - mark.implicitWidth
                text: modelData
                font: Proto.sans(13)
                color: Proto.ink2
                wrapMode: Text.Wrap
            }
        }
    }
}
