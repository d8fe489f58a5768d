import QtQuick

// The month panel of the tasks route; replaced by the task calendar.
Placeholder {
    objectName: "monthPanel"
    name: "MonthPanel"

    signal today
}
