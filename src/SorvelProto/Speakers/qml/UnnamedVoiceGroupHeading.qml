import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One record's line above its unnamed voices: its title, what was heard, and the way to open it.
Item {
    id: heading

    property var library
    // {title, line, item} of the group.
    property var group

    implicitHeight: 16 + 22 + 6

    RowLayout {
        x: 28
        width: heading.width - 56
        height: 16 + 22 + 6
        spacing: 8
        Text {
            Layout.topMargin: 10
            text: heading.group.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: Proto.sans(13, Font.Medium)
            color: Proto.ink2
        }
        Text {
            Layout.topMargin: 10
            text: heading.group.line
            font: Proto.sans(12)
            color: Proto.ink3
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        ProtoButton {
            Layout.topMargin: 10
            pressScale: 0.97
            implicitWidth: openText.implicitWidth
            implicitHeight: openText.implicitHeight
            Text {
                id: openText
                text: "<u>Открыть запись</u>"
                textFormat: Text.StyledText
                font: Proto.sans(11)
                color: Proto.ink3
            }
            onClicked: heading.library.openRecord(heading.group.item)
        }
    }
}
