import QtQuick
import QtQuick.Controls.Basic
import Sorvel.Proto
import Sorvel.Proto.Journal

// The selected settings page; replaced by the settings. The journal's group, which the data
// page shows first in its support area, stands here until then.
Item {
    id: page

    objectName: "settingsDetail"

    Flickable {
        anchors.fill: parent
        contentHeight: blocks.height
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: blocks
            x: 28
            width: parent.width - 56
            topPadding: 28
            spacing: 24

            Placeholder {
                width: parent.width
                height: 120
                name: "SettingsDetail"
            }
            DiagnosticsBody {
                objectName: "settingsDetail.journal"
                width: parent.width
            }
        }
    }
}
