import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto
import Sorvel.Proto.Records
import Sorvel.Proto.People
import Sorvel.Meetings.Views
import Sorvel.Meetings.Recording

// Every icon of the design system, named.
Rectangle {
    width: 760
    height: grid.implicitHeight + 32
    color: SorvelDesign.surface

    Grid {
        id: grid
        x: 16
        y: 16
        columns: 9
        spacing: 6
        Repeater {
            model: ["chat", "feed", "plus", "map", "mic", "tasks", "share", "settings", "bell", "more",
                "moreVertical", "download", "trash", "copy", "folder", "page", "spark", "alarm", "chain",
                "user", "bulb", "check2", "card", "cloud", "undo", "record", "pause", "arrowUp", "play",
                "search", "x", "check", "info", "dot"]
            delegate: Column {
                required property string modelData
                width: 76
                spacing: 4
                SorvelIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: parent.modelData
                    size: 32
                    strokeWidth: 1.5
                    color: SorvelDesign.ink
                }
                GalleryCaption { anchors.horizontalCenter: parent.horizontalCenter; text: parent.modelData }
            }
        }
    }
}
