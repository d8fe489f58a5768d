import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem

// The module's own button look: four variants, three sizes; it reads only the pressed state.
Button {
    id: button

    // primary, ghost, danger, subtle
    property string variant: "primary"
    // small, medium, large
    property string size: "medium"

    readonly property var metrics: ({
            "small": [12, 12, 6],
            "medium": [14, 16, 10],
            "large": [15, 20, 12]
        })[size]
    readonly property color foreground: variant === "primary" ? SorvelDesign.bg
                                                              : variant === "danger" ? "white" : SorvelDesign.ink

    leftPadding: metrics[1]
    rightPadding: metrics[1]
    topPadding: metrics[2]
    bottomPadding: metrics[2]
    leftInset: 0
    rightInset: 0
    topInset: 0
    bottomInset: 0
    font: SorvelDesign.body(metrics[0], Font.Medium)

    contentItem: Text {
        text: button.text
        font: button.font
        color: button.foreground
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: 12
        border.width: button.variant === "ghost" ? 1 : 0
        border.color: SorvelDesign.line
        color: {
            switch (button.variant) {
            case "ghost":
                return button.down ? SorvelDesign.bg2 : "transparent";
            case "danger":
                return Qt.alpha(SorvelDesign.accent, button.down ? 0.82 : 1);
            case "subtle":
                return Qt.alpha(SorvelDesign.bg2, button.down ? 0.82 : 1);
            default:
                return Qt.alpha(SorvelDesign.ink, button.down ? 0.82 : 1);
            }
        }
        Behavior on color {
            ColorAnimation {
                duration: 150
                easing.type: Easing.OutQuad
            }
        }
    }
}
