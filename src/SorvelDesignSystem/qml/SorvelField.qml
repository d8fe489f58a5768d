import QtQuick
import Sorvel.DesignSystem

// A labelled field: the label above in capitals, the hint below; a row is absent only when its
// text is (an empty text still makes its row).
Column {
    id: field

    property var label: undefined
    property var hint: undefined
    default property alias content: holder.data

    spacing: 0

    Text {
        visible: field.label !== undefined && field.label !== null
        text: visible ? String(field.label).toUpperCase() : ""
        font: SorvelDesign.tracked(SorvelDesign.label(12, Font.Medium), 0.72)
        color: SorvelDesign.ink3
        bottomPadding: 6
    }
    Item {
        id: holder
        width: childrenRect.width
        height: childrenRect.height
    }
    Text {
        visible: field.hint !== undefined && field.hint !== null
        text: visible ? String(field.hint) : ""
        font: SorvelDesign.body(12, Font.Normal)
        color: SorvelDesign.ink3
        topPadding: 6
    }
}
