import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// The tasks route's detail area: the ribbon or the month grid, by the mode, then a divider and
// the day panel of the selected day. Everything follows AppState's selected day and mode.
Rectangle {
    id: screen

    property date selected: AppState.taskDay
    property string mode: AppState.calendarMode

    objectName: "calendarScreen"
    color: Proto.read

    function select(day) {
        AppState.taskDay = day;
    }

    Loader {
        id: area
        objectName: "calendarArea"
        width: screen.width - 1 - dayPanel.width
        height: screen.height
        sourceComponent: screen.mode === "grid" ? gridComponent : streamComponent
    }
    Rectangle {
        x: area.width
        width: 1
        height: screen.height
        color: Proto.hair
    }
    DayPanel {
        id: dayPanel
        x: screen.width - width
        height: screen.height
        date: screen.selected
    }

    Component {
        id: streamComponent
        DayStream {
            selected: screen.selected
            onSelect: day => screen.select(day)
        }
    }
    Component {
        id: gridComponent
        MonthGrid {
            selected: screen.selected
            onSelect: day => screen.select(day)
        }
    }
}
