import QtQuick
import QtQuick.Window
import Sorvel.Proto

// The floating form's panel: the transparent canvas of the floating widget.
Window {
    objectName: "widget.floatingPanel"
    title: "Виджет записи"
    color: "transparent"

    FloatingWidget {
        anchors.fill: parent
    }
}
