import QtQuick

// The library's detail with nothing selected: the task board.
TaskBoard {
    objectName: "emptyScreen"
}
