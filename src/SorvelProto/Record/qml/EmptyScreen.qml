import QtQuick

// The library's detail with nothing selected (the task board); replaced by the record screens.
Placeholder {
    objectName: "emptyScreen"
    name: "EmptyScreen"
}
