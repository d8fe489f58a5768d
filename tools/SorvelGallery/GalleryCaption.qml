import QtQuick
import Sorvel.DesignSystem

// The small grey line naming what a gallery page shows.
Text {
    font: SorvelDesign.label(11, Font.Medium)
    color: SorvelDesign.ink3
}
