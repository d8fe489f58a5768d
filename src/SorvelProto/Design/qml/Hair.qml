import QtQuick

// A full-width line one point high.
Rectangle {
    width: parent ? parent.width : 0
    height: 1
    color: "transparent"
}
