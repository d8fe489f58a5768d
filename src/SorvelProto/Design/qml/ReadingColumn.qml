import QtQuick

// The column every reading surface sets its text in: at most `columnWidth` wide, centred in the
// width offered, the whole width in a narrower pane. Children lay out inside `column` from its
// leading edge; the column is as tall as the item.
Item {
    id: reading

    property real columnWidth: 820
    default property alias content: column.data
    readonly property alias column: column

    implicitHeight: column.implicitHeight
    implicitWidth: columnWidth

    Item {
        id: column
        width: Math.min(reading.width, reading.columnWidth)
        height: reading.height
        x: Math.round((reading.width - width) / 2)
        implicitHeight: childrenRect.height
    }
}
