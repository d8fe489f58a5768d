import QtQuick
import Sorvel.DesignSystem

SorvelLogo {
    size: 22
    color: SorvelDesign.ink
    markOnly: false
    Accessible.role: Accessible.StaticText
    Accessible.name: "SORVEL"
}
