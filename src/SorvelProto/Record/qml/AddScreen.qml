import QtQuick

// The add-material page over the root state and the import queue; replaced by the add screen.
Placeholder {
    objectName: "addScreen"
    name: "AddScreen"
}
