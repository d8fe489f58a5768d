import QtQuick
import QtQuick.Controls.Basic
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem

// A bordered card; children go into its padded content, clipped to the rounded corners.
Pane {
    id: card

    padding: 0
    background: Rectangle {
        color: SorvelDesign.surface
        radius: 16
        border.width: 1
        border.color: SorvelDesign.line
    }
    layer.enabled: true
    layer.effect: OpacityMask {
        maskSource: Rectangle {
            width: card.width
            height: card.height
            radius: 16
        }
    }
}
