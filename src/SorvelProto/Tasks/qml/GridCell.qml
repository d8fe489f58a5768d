import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One day of the month grid: its number at the top right, the first three entries and "ещё N".
// A day outside the month is dark, shows no number and does nothing when pressed.
ProtoButton {
    id: cell

    property date date
    property bool inMonth: true
    property bool selected: false
    property real cellHeight: 74
    // {entries: [{text, dimmed}], more}
    property var content: ({entries: [], more: 0})
    readonly property bool isToday: date.getTime() === CalendarData.today.getTime()
    signal pick

    pressScale: 1
    implicitHeight: cellHeight
    height: cellHeight
    onClicked: if (inMonth) cell.pick()

    background: Rectangle {
        color: !cell.inMonth ? Qt.rgba(0, 0, 0, 0.35) : cell.selected ? Qt.alpha(Proto.ink, 0.10)
                             : cell.hovered ? Qt.alpha(Proto.ink, 0.05) : "transparent"
        Rectangle {
            anchors.right: parent.right
            width: 1
            height: parent.height
            color: Qt.alpha(Proto.hair, 0.5)
        }
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 1
            color: Qt.alpha(Proto.hair, 0.5)
        }
        Rectangle {
            visible: cell.selected && cell.inMonth
            anchors.fill: parent
            color: "transparent"
            border.color: Proto.trim
            border.width: 1.5
        }
    }

    Item {
        anchors.fill: parent
        implicitWidth: 10
        implicitHeight: cell.cellHeight
        Column {
            x: 8
            y: 6
            width: parent.width - 16
            spacing: 3
            Item {
                width: parent.width
                height: 22
                Rectangle {
                    anchors.right: parent.right
                    width: 22
                    height: 22
                    radius: 11
                    visible: cell.isToday
                    color: Proto.ink
                }
                Text {
                    objectName: "cellNumber"
                    anchors.right: parent.right
                    width: 22
                    height: 22
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    text: cell.inMonth ? String(cell.date.getDate()) : ""
                    font: Proto.sans(13, cell.isToday ? Font.DemiBold : Font.Normal)
                    color: cell.isToday ? Proto.onLight : Proto.ink2
                }
            }
            Repeater {
                model: cell.content.entries
                Row {
                    required property var modelData
                    width: parent.width
                    spacing: 5
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 3
                        height: 11
                        radius: 1.5
                        color: modelData.dimmed ? Proto.ink3 : Proto.trim
                    }
                    Text {
                        width: parent.width - 8
                        text: modelData.text
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Proto.struck(Proto.sans(11, Font.Normal), modelData.dimmed)
                        color: modelData.dimmed ? Proto.ink3 : Proto.ink
                    }
                }
            }
            Text {
                objectName: "cellMore"
                visible: cell.content.more > 0
                leftPadding: 8
                text: "ещё " + cell.content.more
                font: Proto.sans(10, Font.Normal)
                color: Proto.ink3
            }
        }
    }
}
