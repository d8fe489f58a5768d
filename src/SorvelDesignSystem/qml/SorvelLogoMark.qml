import QtQuick
import Sorvel.DesignSystem

SorvelLogo {
    markOnly: true
    Accessible.role: Accessible.StaticText
    Accessible.name: "Sorvel"
}
