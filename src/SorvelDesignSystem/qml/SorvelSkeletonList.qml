import QtQuick
import Sorvel.DesignSystem

// Rows of placeholder bars filling the width; a negative count shows none.
Column {
    id: list

    property int rows: 3
    property real gap: 8
    property real rowHeight: 14
    property real radius: 8

    spacing: gap

    Repeater {
        model: Math.max(0, list.rows)
        delegate: SorvelSkeleton {
            width: list.width
            height: list.rowHeight
            radius: list.radius
        }
    }
}
