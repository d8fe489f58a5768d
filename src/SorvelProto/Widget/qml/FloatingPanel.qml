import QtQuick
import QtQuick.Window
import Sorvel.Proto

// The floating form's panel: the transparent canvas of the floating widget.
Window {
    objectName: "widget.floatingPanel"
    title: "Виджет записи"
    color: "transparent"
    // The tip shown in the panel, in its coordinates: the mask lets it be seen while it shows.
    property rect shownTip

    FloatingWidget {
        anchors.fill: parent
    }
}
