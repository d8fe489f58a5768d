import QtQuick
import QtQuick.Window
import Sorvel.Proto

// The notch form's panel, 404 × 574, with the strip hanging from its top edge.
Window {
    objectName: "widget.notchPanel"
    title: "Виджет записи"
    color: "transparent"
    // The tip shown in the panel, in its coordinates: the mask lets it be seen while it shows.
    property rect shownTip

    NotchWidget {
        anchors.top: parent.top
        anchors.horizontalCenter: parent.horizontalCenter
    }
}
