import QtQuick

// The tasks-and-calendar page; replaced by the task calendar.
Placeholder {
    objectName: "calendarScreen"
    name: "CalendarScreen"
}
