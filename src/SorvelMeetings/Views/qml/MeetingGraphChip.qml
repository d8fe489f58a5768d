import QtQuick
import Sorvel.DesignSystem

// A memory graph as a small square of its initials in the graph's colour.
Rectangle {
    id: chip
    property string initials: "G"
    // A design colour role: accent, accent2 … accent5, ink3
    property string colorRole: "accent"
    property real size: 18
    property bool isActive: false
    readonly property color chipColor: SorvelDesign[colorRole]

    width: size
    height: size
    radius: Math.max(0.22 * size, 4)
    color: isActive ? chipColor : Qt.alpha(chipColor, 0.12)
    border.width: 1
    border.color: Qt.alpha(chipColor, 0.28)

    Text {
        anchors.centerIn: parent
        text: chip.initials
        textFormat: Text.PlainText
        font: SorvelDesign.body(Math.max(0.46 * chip.size, 9), Font.Medium)
        color: chip.isActive ? SorvelDesign.bg : chip.chipColor
    }
}
