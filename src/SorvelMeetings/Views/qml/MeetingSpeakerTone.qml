import QtQuick
import Sorvel.DesignSystem

// A speaker's colours by the palette index the model gives it.
QtObject {
    property int index: 1
    readonly property color text: [SorvelDesign.accent2, SorvelDesign.accent, SorvelDesign.accent3, SorvelDesign.ink2][index]
    readonly property color soft: index === 3 ? SorvelDesign.bg2 : Qt.alpha(text, index === 0 ? 0.16 : 0.14)
    readonly property color line: index === 3 ? SorvelDesign.line : Qt.alpha(text, 0.28)
}
