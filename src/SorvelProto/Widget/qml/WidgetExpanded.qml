import QtQuick
import Sorvel.Proto

// The tray popover's content: the compact strip above the assistant's panel.
Column {
    spacing: 0

    WidgetCompact {
        objectName: "widget.expanded.compact"
        width: parent.width
        wide: true
        togglesPanel: false
    }
    WidgetExtra {
        above: false
    }
}
