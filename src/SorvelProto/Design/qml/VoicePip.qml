import QtQuick

// One speaker as a capsule 5 points wide.
Rectangle {
    implicitWidth: 5
    implicitHeight: 13
    radius: width / 2
}
