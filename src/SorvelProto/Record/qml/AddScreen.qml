import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Records

// The add-material page over the root state and the import queue: the record feed at its foot
// stands in place; the blocks above it come with the add screen.
Item {
    id: screen

    objectName: "addScreen"

    Flickable {
        anchors.fill: parent
        contentHeight: blocks.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: blocks
            width: parent.width

            Placeholder {
                width: parent.width
                height: 220
                name: "AddScreen"
            }
            FeedSection {
                objectName: "addScreen.feed"
                width: parent.width
                title: "Последние записи"
                library: AppState.library
            }
        }
    }
}
