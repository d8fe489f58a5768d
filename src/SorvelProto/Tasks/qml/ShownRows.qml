import QtQuick

// Rows of one height inside a page that scrolls, made only for the part of them the page shows:
// a folder of files imported at once dates hundreds of records today, and a row made for each
// of them stays drawn off the view, in the batches the window never gives back.
Item {
    id: rows

    property alias model: view.model
    property Component delegate
    property real rowHeight
    property real spacing: 0
    // The page that scrolls, and where these rows begin in its content.
    property Flickable page
    property real startsAt

    readonly property int count: view.count

    implicitHeight: count > 0 ? count * rowHeight + (count - 1) * spacing : 0

    ListView {
        id: view
        // The part of the rows the page shows, in their own coordinates.
        readonly property real shownTop: rows.page ? Math.max(0, Math.min(rows.height, rows.page.contentY - rows.startsAt)) : 0
        readonly property real shownBottom: rows.page ? Math.max(0, Math.min(rows.height, rows.page.contentY + rows.page.height - rows.startsAt)) : 0

        y: shownTop
        width: rows.width
        height: Math.max(1, shownBottom - shownTop)
        contentY: originY + shownTop
        spacing: rows.spacing
        delegate: rows.delegate
        interactive: false
        // No current row: a view keeps its current delegate made wherever it lies, and makes the
        // first one current again with each new list.
        currentIndex: -1
        onCurrentIndexChanged: if (currentIndex !== -1) currentIndex = -1
    }
}
