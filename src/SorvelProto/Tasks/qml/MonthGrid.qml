import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design
import Sorvel.Proto.Playback

// The month of the selected day as six weeks of seven cells of at least 74 points; picking a day
// of the month selects it.
Item {
    id: grid

    property date selected
    signal select(date day)

    readonly property var cells: ProtoDates.cells(selected)
    readonly property real cellHeight: Math.max((body.height - 1) / 6, 74)

    objectName: "monthGrid"
    clip: true

    Column {
        anchors.fill: parent
        Item {
            width: parent.width
            height: 32
            z: 1
            RaisedBar {
                anchors.fill: parent
                edge: "bottom"
            }
            Row {
                anchors.fill: parent
                Repeater {
                    model: ProtoDates.weekdayLetters
                    Text {
                        required property string modelData
                        width: parent.width / 7
                        height: 32
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        text: modelData
                        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
                        color: Proto.ink2
                    }
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Proto.hair
        }
        Item {
            id: body
            width: parent.width
            height: parent.height - 33
            Grid {
                columns: 7
                width: parent.width
                Repeater {
                    model: grid.cells
                    GridCell {
                        required property var modelData
                        required property int index
                        objectName: "cell:" + index
                        width: body.width / 7
                        date: modelData
                        cellHeight: grid.cellHeight
                        inMonth: CalendarData.sameMonth(modelData, grid.selected)
                        selected: CalendarData.sameDay(modelData, grid.selected)
                        content: Reread.after(CalendarData.revision, CalendarData.gridEntries(modelData))
                        onPick: {
                            grid.select(CalendarData.startOfDay(modelData));
                            Sounds.tap("swipe_right");
                        }
                    }
                }
            }
        }
    }
}
