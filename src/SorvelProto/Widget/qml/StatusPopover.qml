import QtQuick
import QtQuick.Window
import Sorvel.Proto
import Sorvel.Proto.Design

// The tray item's popover: the expanded strip on a dark ground; Escape closes it.
Window {
    id: popover

    objectName: "widget.popover"
    title: "Виджет записи"
    color: "transparent"

    Rectangle {
        anchors.fill: parent
        radius: 12
        color: Qt.alpha(Proto.nav, 0.7)
        border.color: Qt.rgba(1, 1, 1, 0.1)
        border.width: 1
    }
    WidgetExpanded {
        width: 380
    }
    Shortcut {
        sequence: "Escape"
        onActivated: popover.hide()
    }
}
