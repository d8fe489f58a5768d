import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem

// A bordered card; children go into its padded content.
Pane {
    id: card

    padding: 0
    background: Rectangle {
        color: SorvelDesign.surface
        radius: 16
        border.width: 1
        border.color: SorvelDesign.line
    }
}
