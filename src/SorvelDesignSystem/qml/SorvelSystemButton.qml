import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem

// The platform-style button the design system maps its variants onto: primary and danger are
// the prominent (highlighted) button tinted with the accent, ghost the plain bordered one,
// subtle the borderless (flat) one; the size sets the control size only.
Button {
    id: button

    // primary, ghost, danger, subtle
    property string variant: "ghost"
    // small, medium, large
    property string size: "medium"

    highlighted: variant === "primary" || variant === "danger"
    flat: variant === "subtle"
    font.pixelSize: ({ "small": 11, "medium": 13, "large": 15 })[size]
    palette.highlight: SorvelDesign.accent
    palette.dark: SorvelDesign.accent
    palette.brightText: "white"
    palette.buttonText: SorvelDesign.ink
}
