import QtQuick
import QtQuick.Window
import Sorvel.Proto

// The notch form's panel, 404 × 574, with the strip hanging from its top edge.
Window {
    objectName: "widget.notchPanel"
    title: "Виджет записи"
    color: "transparent"

    NotchWidget {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
