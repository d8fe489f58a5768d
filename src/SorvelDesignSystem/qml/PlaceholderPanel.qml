import QtQuick
import Sorvel.DesignSystem

// The empty state of a section: one card at the top with a tinted icon tile, a title and a
// short explanation.
Rectangle {
    id: panel

    property string systemImageName
    property string title
    property string subtitle

    color: SorvelDesign.bg

    SorvelCard {
        id: card
        // At most 640 wide, in a column centred in the area inside the 24-point margins.
        width: Math.max(0, Math.min(640, panel.width - 48))
        x: 24 + Math.max(0, (panel.width - 48 - width) / 2)
        y: 24
        padding: 24

        Column {
            width: card.availableWidth
            spacing: 14

            Rectangle {
                width: 44
                height: 44
                radius: 12
                color: Qt.alpha(SorvelDesign.accent, 0.1)

                SymbolImage {
                    anchors.centerIn: parent
                    name: panel.systemImageName
                    pointSize: 24
                    weight: Font.DemiBold
                    color: SorvelDesign.accent
                }
            }
            Column {
                width: parent.width
                spacing: 8

                Text {
                    width: parent.width
                    text: panel.title
                    font: SorvelDesign.display(30, Font.Normal)
                    color: SorvelDesign.ink
                    wrapMode: Text.Wrap
                }
                Text {
                    width: Math.min(560, parent.width)
                    text: panel.subtitle
                    font: SorvelDesign.body(15, Font.Normal)
                    color: SorvelDesign.ink2
                    lineHeightMode: Text.FixedHeight
                    lineHeight: fontMetrics.height + 3
                    wrapMode: Text.Wrap
                    maximumLineCount: 4
                    elide: Text.ElideRight

                    FontMetrics {
                        id: fontMetrics
                        font: SorvelDesign.body(15, Font.Normal)
                    }
                }
            }
        }
    }
}
